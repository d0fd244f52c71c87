/*
 * Builds the shared record pieces, such as headers, keys and counted containers, out of the
 * archive's typed calls. Each container is a 32-bit count followed by its elements, and reading
 * passes that count through ReadCount before looping. The holder owns its archive, while the
 * archive only points at the caller's buffer.
 */
#include "document/archive_holder.h"

#include "document/load_stop.h"
#include "document/zq_error.h"

uint32_t ArchiveHolder::ReadCount(uint32_t minElementBytes) {
  uint32_t count = 0;
  archive_->ReadULong(count);
  // Ten resource records at a minimum of 16 bytes each need 160 bytes left, or the count is
  // refused before the loop starts. Elements may still prove longer, and then their own reads
  // throw.
  if (uint64_t{count} * minElementBytes > archive_->BytesLeft()) ThrowWrongFormat();
  return count;
}

uint32_t ArchiveHolder::ReadRecordHeader() {
  // Gives a load that was called off a place to stop before the next record is begun.
  LoadCheckpoint();
  tpx_string name;
  uint32_t version = 0;
  archive_->ReadWString(name);
  archive_->ReadULong(version);
  return version;
}

void ArchiveHolder::WriteRecordHeader(std::u16string_view className, uint32_t version) {
  archive_->WriteWString(tpx_string(className));
  archive_->WriteULong(version);
}

void ArchiveHolder::ReadGuid(plat::Guid& g) {
  tpx_string text;
  archive_->ReadWString(text);
  // Text that is not a GUID reads as the null GUID.
  g = plat::Guid::Parse(text).value_or(plat::Guid{});
}

void ArchiveHolder::WriteGuid(const plat::Guid& g) { archive_->WriteWString(g.ToString()); }

void ArchiveHolder::ReadFileLinkKey(FileLinkKey& key) {
  archive_->ReadWString(key.name);
  archive_->ReadInt64(key.id);
}

void ArchiveHolder::WriteFileLinkKey(const FileLinkKey& key) {
  archive_->WriteWString(key.name);
  archive_->WriteInt64(key.id);
}

// Appends to the list without clearing it; a throw midway leaves the records already read in
// place.
void ArchiveHolder::ReadResourceRecordList(std::list<ResourceRecord>& records) {
  uint32_t count = ReadCount(kMinResourceBlobBytes);
  for (uint32_t i = 0; i < count; ++i) {
    ResourceRecord r;
    archive_->ReadResourceBlob(r);
    records.push_back(std::move(r));
  }
}

void ArchiveHolder::WriteResourceRecordList(const std::list<ResourceRecord>& records) {
  archive_->WriteULong(static_cast<uint32_t>(records.size()));
  for (const ResourceRecord& r : records) archive_->WriteResourceBlob(r);
}

void ArchiveHolder::ReadGlyphLinkMap(std::map<uint16_t, FileLinkKey>& glyphs) {
  uint32_t count = ReadCount(2 + kMinFileLinkKeyBytes);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t code = 0;
    archive_->ReadUShort(code);
    FileLinkKey key;
    ReadFileLinkKey(key);
    // A repeated code's key has still been read in full, which keeps the stream in step.
    glyphs.emplace(code, std::move(key));  // keeps the first
  }
}

void ArchiveHolder::WriteGlyphLinkMap(const std::map<uint16_t, FileLinkKey>& glyphs) {
  archive_->WriteULong(static_cast<uint32_t>(glyphs.size()));
  for (const auto& [code, key] : glyphs) {
    archive_->WriteUShort(code);
    WriteFileLinkKey(key);
  }
}

// The buffer must outlive the returned holder, since the reader keeps only its address.
ArchiveHolder MakeReadingArchive(ResourceBuffer& buffer) {
  return ArchiveHolder(std::make_unique<DocReader>(&buffer));
}

ArchiveHolder MakeWritingArchive(WriteBuffer& buffer, DocStringForm form) {
  return ArchiveHolder(std::make_unique<DocWriter>(&buffer, form));
}
