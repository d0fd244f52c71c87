/*
 * Reads and writes a font record in one fixed field order; the weight is signed in memory but
 * stored unsigned, hence the casts.
 */
#include "scene/params/font_data.h"

#include "document/archive_holder.h"

void ReadFontData(ArchiveHolder& ar, FontData& font) {
  uint32_t weight = 0;
  ar->ReadInt(font.size);
  ar->ReadUInt(weight);
  font.weight = static_cast<int32_t>(weight);
  ar->ReadInt(font.flag);
  ar->ReadWString(font.face);
}

void WriteFontData(ArchiveHolder& ar, const FontData& font) {
  ar->WriteInt(font.size);
  ar->WriteUInt(static_cast<uint32_t>(font.weight));
  ar->WriteInt(font.flag);
  ar->WriteWString(font.face);
}
