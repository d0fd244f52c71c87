#include "scene/slides/audio_file.h"

void ZQ_AudioFile::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteWString(file_name_);
  ar->WriteBlob(data_);
}

void ZQ_AudioFile::LoadFields(ArchiveHolder& ar, uint32_t) {
  ar->ReadWString(file_name_);
  ar->ReadBlob(data_);
}
