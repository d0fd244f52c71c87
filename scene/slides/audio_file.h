#pragma once
// ZQ_AudioFile: a sound the scene carries, kept in the root's audio list.
// The blob's name is where the playlist and the sound objects find the file
// once its bytes have been written out.
#include <cstdint>
#include <string_view>

#include "document/class_registry.h"
#include "document/named_blob.h"

class ZQ_AudioFile : public ZQ_IOF_Item {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_AudioFile";
  static constexpr uint32_t kVersion = 1;

  ZQ_AudioFile() = default;
  ZQ_AudioFile(tpx_string fileName, NamedBlob data) : file_name_(std::move(fileName)), data_(std::move(data)) {}

  void SaveRecord(ArchiveHolder& ar) const;
  // Class name and version are read and not used.
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // Kept with the document, not used in playing.
  const tpx_string& FileName() const { return file_name_; }
  void SetFileName(tpx_string name) { file_name_ = std::move(name); }
  NamedBlob& Data() { return data_; }
  const NamedBlob& Data() const { return data_; }

 private:
  tpx_string file_name_;
  NamedBlob data_;
};
