#pragma once
// The value of a font parameter.
#include <cstdint>

#include "document/doc_types.h"
#include "scene/params/media_param.h"

class ArchiveHolder;

struct FontData {
  int32_t size = 32;
  int32_t weight = 700;
  int32_t flag = 0;
  tpx_string face = u"Arial";

  bool operator==(const FontData&) const = default;
};

// The font of the text objects, which store it in their own records.
class FontMediaParam : public MediaParamT<FontData> {
 public:
  using MediaParamT<FontData>::MediaParamT;
  using MediaParamT<FontData>::operator=;
};

// Size (Int), weight (UInt), flag (Int), face name (WString), as the text
// objects store them; read straight into the value.
void ReadFontData(ArchiveHolder& ar, FontData& font);
void WriteFontData(ArchiveHolder& ar, const FontData& font);
