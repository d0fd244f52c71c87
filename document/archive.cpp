/*
 * Turns typed values into little-endian bytes and back. Reads go through ResourceBuffer::Read,
 * which copies from memory or a file and lowers one count of bytes left; string and blob lengths
 * are tested against that count before space is allocated for them. Writes append to a growing
 * vector, which SaveToFile can then put on disk. The stream carries no field tags, so reads must
 * take fields in the order the matching writes put them.
 */
#include "document/archive.h"

#include <unistd.h>

#include <bit>
#include <cstring>
#include <stdexcept>

#include "document/zq_error.h"
#include "platform/gfx/file_bytes.h"

static_assert(std::endian::native == std::endian::little,
              "the document's values are copied as they are stored");

ResourceBuffer::~ResourceBuffer() { Close(); }

// The block is borrowed, not copied, so it must outlive the reading. A null pointer leaves zero
// bytes, whatever size says.
void ResourceBuffer::SetMemory(const void* data, size_t size) {
  Close();
  cursor_ = static_cast<const uint8_t*>(data);
  left_ = data ? size : 0;
}

bool ResourceBuffer::OpenFile(const std::filesystem::path& path) {
  Close();
  uint64_t size = 0;
  FILE* f = gfx::OpenRegularFile(path.string(), gfx::kMaxResourceFileBytes, &size, nullptr);
  if (!f) return false;
  file_ = f;
  left_ = size;
  return true;
}

void ResourceBuffer::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  cursor_ = nullptr;
  left_ = 0;
}

void ResourceBuffer::Read(void* destination, size_t n) {
  // An empty read succeeds even with no source open, and destination may then be null, as it can
  // be for an empty vector.
  if (n == 0) return;
  if (n > left_) ThrowWrongFormat();
  if (cursor_) {
    std::memcpy(destination, cursor_, n);
    cursor_ += n;
  } else if (file_) {
    if (std::fread(destination, 1, n, file_) != n) {
      // The file gave less than its size at opening promised; zeroing the count makes later
      // non-empty reads fail too.
      left_ = 0;
      ThrowWrongFormat();
    }
  } else {
    ThrowWrongFormat();
  }
  left_ -= n;
}

void ResourceBuffer::ReadUIntVector(std::vector<uint32_t>& out) {
  uint32_t count = 0;
  Read(&count, 4);
  // The product is taken in 64 bits: a count of 0x40000001 would wrap to 4 in 32 bits and pass.
  // Testing before the resize keeps a bad count from forcing a huge allocation.
  if (uint64_t{count} * 4 > left_) ThrowWrongFormat();
  out.resize(count);
  Read(out.data(), size_t{count} * 4);
}

// --- reading -----------------------------------------------------------------

uint32_t ZQ_IOF_R<ResourceBuffer>::ReadLength() {
  uint8_t len8 = 0;
  buffer_->Read(&len8, 1);
  if (len8 != 0xFF) return len8;
  uint16_t len16 = 0;
  buffer_->Read(&len16, 2);
  if (len16 != 0xFFFF) return len16;
  uint32_t len32 = 0;
  buffer_->Read(&len32, 4);
  return len32;
}

void ZQ_IOF_R<ResourceBuffer>::ReadWString(tpx_string& v) {
  uint8_t marker[3];
  buffer_->Read(marker, 3);  // not checked
  uint32_t n = ReadLength();
  if (uint64_t{n} * 2 > buffer_->BytesLeft()) ThrowWrongFormat();
  tpx_string text(n, u'\0');
  buffer_->Read(text.data(), size_t{n} * 2);
  // Text ends at its first zero unit, but all n units have been consumed, so the stream stays
  // aligned with the next field.
  size_t zero = text.find(u'\0');
  if (zero != tpx_string::npos) text.resize(zero);
  v = std::move(text);
}

void ZQ_IOF_R<ResourceBuffer>::ReadString(std::string& v) {
  uint32_t n = ReadLength();
  if (n > buffer_->BytesLeft()) ThrowWrongFormat();
  std::string text(n, '\0');
  buffer_->Read(text.data(), n);
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  v = std::move(text);
}

void ZQ_IOF_R<ResourceBuffer>::ReadBlob(NamedBlob& v) {
  uint32_t size = 0;
  buffer_->Read(&size, 4);
  if (size > buffer_->BytesLeft()) ThrowWrongFormat();
  std::vector<uint8_t> data(size);
  buffer_->Read(data.data(), size);
  tpx_string name;
  ReadWString(name);
  // The name goes first: renaming a blob drops its bytes.
  v.SetName(name);
  v.SetData(std::move(data));
}

void ZQ_IOF_R<ResourceBuffer>::ReadResourceBlob(ResourceRecord& v) {
  int32_t id = 0;
  buffer_->Read(&id, 4);
  tpx_string module;
  ReadWString(module);
  // Set before the blob is read, so a throw from ReadBlob leaves the record with its new id and
  // module name but its old blob.
  v.SetResourceId(id);
  v.SetModuleName(std::move(module));
  ReadBlob(v);
}

void ZQ_IOF_R<ResourceBuffer>::ReadPair(DocPair& v) {
  buffer_->Read(&v.first, 4);
  buffer_->Read(&v.second, 4);
}

void ZQ_IOF_R<ResourceBuffer>::ReadBool(bool& v) {
  // Read through a byte because a bool holding anything but 0 or 1 is undefined behaviour.
  uint8_t b = 0;
  buffer_->Read(&b, 1);
  v = b != 0;
}

// --- writing -----------------------------------------------------------------

void WriteBuffer::Append(const void* bytes, size_t n) {
  if (n == 0) return;
  const auto* p = static_cast<const uint8_t*>(bytes);
  bytes_.insert(bytes_.end(), p, p + n);
}

// The bytes are flushed and synced under the temporary name before the rename, so a failed write
// leaves an existing file at path untouched.
bool WriteBuffer::SaveToFile(const std::filesystem::path& path) const {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
  // The call stands left of && so that it runs even after an earlier failure; fclose in particular
  // must always release the handle.
  ok = (std::fflush(f) == 0) && ok;
  ok = (fsync(fileno(f)) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

void ZQ_IOF_W<WriteBuffer>::WrongDirection() {
  throw std::logic_error("a document writer cannot be read from");
}

void ZQ_IOF_W<WriteBuffer>::WriteWString(const tpx_string& v) {
  static constexpr uint8_t kMarker[3] = {0xFF, 0xFE, 0xFF};
  buffer_->Append(kMarker, 3);
  const uint64_t n = v.size();
  const uint8_t ff = 0xFF;
  // The bounds are strict because 0xFF and 0xFFFF are escapes. A length of 254 takes one byte, 255
  // is written FF FF 00, and 65535 needs the four-byte form.
  if (n < 0xFF && form_ == DocStringForm::Shortest) {
    uint8_t len = static_cast<uint8_t>(n);
    buffer_->Append(&len, 1);
  } else if (n < 0xFFFF && form_ != DocStringForm::Prefix10) {
    uint16_t len = static_cast<uint16_t>(n);
    buffer_->Append(&ff, 1);
    buffer_->Append(&len, 2);
  } else {
    if (n > UINT32_MAX) throw std::length_error("string too long for a document");
    uint16_t esc = 0xFFFF;
    uint32_t len = static_cast<uint32_t>(n);
    buffer_->Append(&ff, 1);
    buffer_->Append(&esc, 2);
    buffer_->Append(&len, 4);
  }
  buffer_->Append(v.data(), n * 2);
}

void ZQ_IOF_W<WriteBuffer>::WriteBlob(const NamedBlob& v) {
  uint32_t size = v.Size();
  buffer_->Append(&size, 4);
  buffer_->Append(v.Data(), size);
  WriteWString(v.Name());
}

void ZQ_IOF_W<WriteBuffer>::WriteResourceBlob(const ResourceRecord& v) {
  int32_t id = v.ResourceId();
  buffer_->Append(&id, 4);
  WriteWString(v.ModuleName());
  WriteBlob(v);
}

void ZQ_IOF_W<WriteBuffer>::WritePair(const DocPair& v) {
  buffer_->Append(&v.first, 4);
  buffer_->Append(&v.second, 4);
}

void ZQ_IOF_W<WriteBuffer>::WriteBool(const bool& v) {
  uint8_t b = v ? 1 : 0;
  buffer_->Append(&b, 1);
}
