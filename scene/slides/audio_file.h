#pragma once
// ZQ_AudioFile: a sound the scene carries, kept in the root's audio list.
// The blob's name is where the playlist and the sound objects find the file
// once its bytes have been written out.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "document/class_registry.h"
#include "document/named_blob.h"

class ZQ_AudioFile : public ZQ_IOF_Item {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_AudioFile";
  static constexpr uint32_t kVersion = 1;

  ZQ_AudioFile() = default;
  ZQ_AudioFile(tpx_string fileName, NamedBlob data) : file_name_(std::move(fileName)), data_(std::move(data)) {}
  // The file written for it goes with it.
  ~ZQ_AudioFile() override;
  ZQ_AudioFile(const ZQ_AudioFile&) = delete;
  ZQ_AudioFile& operator=(const ZQ_AudioFile&) = delete;

  void SaveRecord(ArchiveHolder& ar) const;
  // Class name and version are read and not used.
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // Writes the bytes to a new file in the program's private audio folder;
  // the blob is then renamed to its path and holds no bytes, so a second
  // call does nothing. The document's name only names the file, it is never
  // used as a path. On failure the bytes stay and stderr gets one line.
  // True when there is a file of its own afterwards.
  bool WriteToTempFolder();
  // The file written for it; empty when none.
  const std::filesystem::path& WrittenFile() const { return written_; }

  // Kept with the document, not used in playing.
  const tpx_string& FileName() const { return file_name_; }
  void SetFileName(tpx_string name) { file_name_ = std::move(name); }
  NamedBlob& Data() { return data_; }
  const NamedBlob& Data() const { return data_; }

 private:
  tpx_string file_name_;
  NamedBlob data_;
  std::filesystem::path written_;
};
