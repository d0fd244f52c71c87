#pragma once
// The document archive: one interface of typed reads and writes over a
// little-endian byte stream, a bounded reader over memory or a file, and a
// writer into memory or a file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_types.h"
#include "document/named_blob.h"

class ZQ_IOF_Virtual {
 public:
  virtual ~ZQ_IOF_Virtual() = default;

  virtual void WriteResourceBlob(const ResourceRecord& v) = 0;
  virtual void WriteBlob(const NamedBlob& v) = 0;
  virtual void WriteWString(const tpx_string& v) = 0;
  virtual void WriteInt64(const int64_t& v) = 0;
  virtual void WriteFloat(const float& v) = 0;
  virtual void WritePair(const DocPair& v) = 0;
  virtual void WriteULong(const uint32_t& v) = 0;
  virtual void WriteUShort(const uint16_t& v) = 0;
  virtual void WriteUInt(const uint32_t& v) = 0;
  virtual void WriteByte(const uint8_t& v) = 0;
  virtual void WriteBool(const bool& v) = 0;
  virtual void WriteInt(const int32_t& v) = 0;
  virtual void WriteBytes(uint32_t count, const void* source) = 0;

  // Reads throw ZQ_Error (wrong file format) when the source ends before the
  // value does, or when a length cannot fit in what is left.
  virtual void ReadResourceBlob(ResourceRecord& v) = 0;
  virtual void ReadBlob(NamedBlob& v) = 0;
  virtual void ReadString(std::string& v) = 0;
  virtual void ReadWString(tpx_string& v) = 0;
  virtual void ReadUInt64(uint64_t& v) = 0;
  virtual void ReadInt64(int64_t& v) = 0;
  virtual void ReadFloat(float& v) = 0;
  virtual void ReadPair(DocPair& v) = 0;
  virtual void ReadULong(uint32_t& v) = 0;
  virtual void ReadUShort(uint16_t& v) = 0;
  virtual void ReadUInt(uint32_t& v) = 0;
  virtual void ReadByte(uint8_t& v) = 0;
  virtual void ReadBool(bool& v) = 0;
  virtual void ReadInt(int32_t& v) = 0;
  virtual void ReadBytes(uint32_t count, void* destination) = 0;

  // What a reader still holds; a writer has no bound.
  virtual uint64_t BytesLeft() const = 0;
};

// The reading source: a memory block, or a regular file.
class ResourceBuffer {
 public:
  ResourceBuffer() = default;
  ResourceBuffer(const void* data, size_t size) { SetMemory(data, size); }
  ~ResourceBuffer();
  ResourceBuffer(const ResourceBuffer&) = delete;
  ResourceBuffer& operator=(const ResourceBuffer&) = delete;

  void SetMemory(const void* data, size_t size);
  // Opens a regular file of at most 256 MiB for reading; false when it
  // cannot be opened or is anything else (a FIFO or a device is refused
  // without waiting on it).
  bool OpenFile(const std::filesystem::path& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr || cursor_ != nullptr; }

  uint64_t BytesLeft() const { return left_; }
  // Copies n bytes or throws; the source never delivers part of a value.
  void Read(void* destination, size_t n);
  void ReadUIntVector(std::vector<uint32_t>& out);

 private:
  FILE* file_ = nullptr;
  const uint8_t* cursor_ = nullptr;
  uint64_t left_ = 0;
};

// Shared by the reader and the writer: how a DocString's length is written.
enum class DocStringForm {
  Shortest,  // 4-byte prefix when it fits, else 6, else 10
  Prefix6,   // at least the 6-byte prefix
  Prefix10,  // always the 10-byte prefix
};

template <class Source>
class ZQ_IOF_R;

template <>
class ZQ_IOF_R<ResourceBuffer> final : public ZQ_IOF_Virtual {
 public:
  explicit ZQ_IOF_R(ResourceBuffer* buffer) : buffer_(buffer) {}

  // Reading only: writes do nothing.
  void WriteResourceBlob(const ResourceRecord&) override {}
  void WriteBlob(const NamedBlob&) override {}
  void WriteWString(const tpx_string&) override {}
  void WriteInt64(const int64_t&) override {}
  void WriteFloat(const float&) override {}
  void WritePair(const DocPair&) override {}
  void WriteULong(const uint32_t&) override {}
  void WriteUShort(const uint16_t&) override {}
  void WriteUInt(const uint32_t&) override {}
  void WriteByte(const uint8_t&) override {}
  void WriteBool(const bool&) override {}
  void WriteInt(const int32_t&) override {}
  void WriteBytes(uint32_t, const void*) override {}

  void ReadResourceBlob(ResourceRecord& v) override;
  void ReadBlob(NamedBlob& v) override;
  void ReadString(std::string& v) override;
  void ReadWString(tpx_string& v) override;
  void ReadUInt64(uint64_t& v) override { buffer_->Read(&v, 8); }
  void ReadInt64(int64_t& v) override { buffer_->Read(&v, 8); }
  void ReadFloat(float& v) override { buffer_->Read(&v, 4); }
  void ReadPair(DocPair& v) override;
  void ReadULong(uint32_t& v) override { buffer_->Read(&v, 4); }
  void ReadUShort(uint16_t& v) override { buffer_->Read(&v, 2); }
  void ReadUInt(uint32_t& v) override { buffer_->Read(&v, 4); }
  void ReadByte(uint8_t& v) override { buffer_->Read(&v, 1); }
  void ReadBool(bool& v) override;
  void ReadInt(int32_t& v) override { buffer_->Read(&v, 4); }
  void ReadBytes(uint32_t count, void* destination) override { buffer_->Read(destination, count); }

  uint64_t BytesLeft() const override { return buffer_->BytesLeft(); }

 private:
  uint32_t ReadLength();
  ResourceBuffer* buffer_;
};

// The writing side: bytes go to memory, then optionally to a file.
class WriteBuffer {
 public:
  void Append(const void* bytes, size_t n);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }
  // Writes everything to a file through a temporary name; false on failure.
  bool SaveToFile(const std::filesystem::path& path) const;

 private:
  std::vector<uint8_t> bytes_;
};

template <class Sink>
class ZQ_IOF_W;

template <>
class ZQ_IOF_W<WriteBuffer> final : public ZQ_IOF_Virtual {
 public:
  explicit ZQ_IOF_W(WriteBuffer* buffer, DocStringForm form = DocStringForm::Shortest)
      : buffer_(buffer), form_(form) {}

  void SetStringForm(DocStringForm form) { form_ = form; }

  void WriteResourceBlob(const ResourceRecord& v) override;
  void WriteBlob(const NamedBlob& v) override;
  void WriteWString(const tpx_string& v) override;
  void WriteInt64(const int64_t& v) override { buffer_->Append(&v, 8); }
  void WriteFloat(const float& v) override { buffer_->Append(&v, 4); }
  void WritePair(const DocPair& v) override;
  void WriteULong(const uint32_t& v) override { buffer_->Append(&v, 4); }
  void WriteUShort(const uint16_t& v) override { buffer_->Append(&v, 2); }
  void WriteUInt(const uint32_t& v) override { buffer_->Append(&v, 4); }
  void WriteByte(const uint8_t& v) override { buffer_->Append(&v, 1); }
  void WriteBool(const bool& v) override;
  void WriteInt(const int32_t& v) override { buffer_->Append(&v, 4); }
  void WriteBytes(uint32_t count, const void* source) override { buffer_->Append(source, count); }

  // A writer cannot be read from.
  void ReadResourceBlob(ResourceRecord&) override { WrongDirection(); }
  void ReadBlob(NamedBlob&) override { WrongDirection(); }
  void ReadString(std::string&) override { WrongDirection(); }
  void ReadWString(tpx_string&) override { WrongDirection(); }
  void ReadUInt64(uint64_t&) override { WrongDirection(); }
  void ReadInt64(int64_t&) override { WrongDirection(); }
  void ReadFloat(float&) override { WrongDirection(); }
  void ReadPair(DocPair&) override { WrongDirection(); }
  void ReadULong(uint32_t&) override { WrongDirection(); }
  void ReadUShort(uint16_t&) override { WrongDirection(); }
  void ReadUInt(uint32_t&) override { WrongDirection(); }
  void ReadByte(uint8_t&) override { WrongDirection(); }
  void ReadBool(bool&) override { WrongDirection(); }
  void ReadInt(int32_t&) override { WrongDirection(); }
  void ReadBytes(uint32_t, void*) override { WrongDirection(); }

  uint64_t BytesLeft() const override { return UINT64_MAX; }

 private:
  [[noreturn]] static void WrongDirection();
  WriteBuffer* buffer_;
  DocStringForm form_;
};

using DocReader = ZQ_IOF_R<ResourceBuffer>;
using DocWriter = ZQ_IOF_W<WriteBuffer>;
