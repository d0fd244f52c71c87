/*
 * Stores a sound in the document and can move its bytes out to a temporary file, which this object
 * then owns through written_ and removes when destroyed.
 */
#include "scene/slides/audio_file.h"

#include <cstdio>
#include <string>

#include "platform/sys/audio_temp_dir.h"
#include "platform/text.h"

ZQ_AudioFile::~ZQ_AudioFile() {
  if (!written_.empty()) sys::AudioTempDir().Remove(written_);
}

void ZQ_AudioFile::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteWString(file_name_);
  ar->WriteBlob(data_);
}

void ZQ_AudioFile::LoadFields(ArchiveHolder& ar, uint32_t) {
  ar->ReadWString(file_name_);
  ar->ReadBlob(data_);
}

bool ZQ_AudioFile::WriteToTempFolder() {
  // Without bytes there is nothing to write; the answer is true only if an earlier call left a
  // file.
  if (data_.Size() == 0) return !written_.empty();
  const std::string name = plat::ToUtf8(data_.Name());
  std::string why;
  std::optional<std::filesystem::path> path = sys::AudioTempDir().CreateFile(name, data_.Bytes(), &why);
  if (!path) {
    // The document's name as a file name: no control characters reach the log.
    std::fprintf(stderr, "driftpane: the sound %s stays unplayed: %s\n", sys::AudioFileBaseName(name).c_str(),
                 why.c_str());
    std::fflush(stderr);
    return false;
  }
  // The earlier file is removed only once the new one exists, so a failed write leaves it in
  // place.
  if (!written_.empty()) sys::AudioTempDir().Remove(written_);
  written_ = std::move(*path);
  data_.SetName(plat::FromUtf8(written_.string()));
  data_.ClearData();
  return true;
}
