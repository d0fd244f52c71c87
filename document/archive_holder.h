#pragma once
// The owning holder through which every record is read and written, with
// the helpers for values and counted containers shared by many records.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "document/archive.h"
#include "platform/guid.h"

class ZQ_ABObj_Constructor;
class ZQ_2D_Light;
class ZQ_SlideContainer;
class TPX_Timing;
class ZQ_FileLink3;
class ZQ_ImageFileLink;

class ArchiveHolder {
 public:
  ArchiveHolder() = default;
  explicit ArchiveHolder(std::unique_ptr<ZQ_IOF_Virtual> archive) : archive_(std::move(archive)) {}

  ZQ_IOF_Virtual* operator->() const { return archive_.get(); }
  ZQ_IOF_Virtual& Archive() const { return *archive_; }
  explicit operator bool() const { return archive_ != nullptr; }

  // A value read by its type: uint32_t (ULong), int32_t, float, uint8_t,
  // bool, uint16_t, int64_t, uint64_t or tpx_string.
  template <class T>
  T Read();

  // The head of a record in a fixed place: the class name (ignored, the
  // place fixes the class) and the version, which is returned.
  uint32_t ReadRecordHeader();
  void WriteRecordHeader(std::u16string_view className, uint32_t version);

  // A count of elements that take at least minElementBytes each; throws
  // (wrong file format) when that many cannot be in what is left.
  uint32_t ReadCount(uint32_t minElementBytes);

  void ReadGuid(plat::Guid& g);
  void WriteGuid(const plat::Guid& g);
  void ReadFileLinkKey(FileLinkKey& key);
  void WriteFileLinkKey(const FileLinkKey& key);
  void ReadResourceRecordList(std::list<ResourceRecord>& records);
  void WriteResourceRecordList(const std::list<ResourceRecord>& records);
  // A code that repeats keeps its first entry.
  void ReadGlyphLinkMap(std::map<uint16_t, FileLinkKey>& glyphs);
  void WriteGlyphLinkMap(const std::map<uint16_t, FileLinkKey>& glyphs);

  // File links: name and id, stored without telling the link's controls.
  // Writing an image link hands it to the thread's resource manager first.
  // Defined with the links (scene/resman/file_link.cpp).
  void ReadFileLink(ZQ_FileLink3& link);
  void WriteFileLink(const ZQ_FileLink3& link);
  void ReadImageFileLink(ZQ_ImageFileLink& link);
  void WriteImageFileLink(const ZQ_ImageFileLink& link);
  void ReadImageFileLinks(std::vector<ZQ_ImageFileLink>& links);
  void WriteImageFileLinks(const std::vector<ZQ_ImageFileLink>& links);

  // Polymorphic records: class name, version, then the class's own reader.
  // An unknown class name fails the opening. Each is defined with its family
  // (ReadPolymorphicRecord in class_registry.h does the work).
  std::unique_ptr<ZQ_ABObj_Constructor> ReadSceneObject();
  std::unique_ptr<ZQ_2D_Light> Read2DLight();
  std::unique_ptr<ZQ_SlideContainer> ReadSlide();
  std::unique_ptr<TPX_Timing> ReadTimeLine();

 private:
  std::unique_ptr<ZQ_IOF_Virtual> archive_;
};

template <class T>
T ArchiveHolder::Read() {
  T v{};
  if constexpr (std::is_same_v<T, uint32_t>) archive_->ReadULong(v);
  else if constexpr (std::is_same_v<T, int32_t>) archive_->ReadInt(v);
  else if constexpr (std::is_same_v<T, float>) archive_->ReadFloat(v);
  else if constexpr (std::is_same_v<T, uint8_t>) archive_->ReadByte(v);
  else if constexpr (std::is_same_v<T, bool>) archive_->ReadBool(v);
  else if constexpr (std::is_same_v<T, uint16_t>) archive_->ReadUShort(v);
  else if constexpr (std::is_same_v<T, int64_t>) archive_->ReadInt64(v);
  else if constexpr (std::is_same_v<T, uint64_t>) archive_->ReadUInt64(v);
  else if constexpr (std::is_same_v<T, tpx_string>) archive_->ReadWString(v);
  else static_assert(sizeof(T) == 0, "no document encoding for this type");
  return v;
}

// Minimum sizes of encoded values, for ReadCount.
inline constexpr uint32_t kMinDocStringBytes = 4;
inline constexpr uint32_t kMinRecordBytes = kMinDocStringBytes + 4;  // name + version
inline constexpr uint32_t kMinFileLinkKeyBytes = kMinDocStringBytes + 8;
inline constexpr uint32_t kMinBlobBytes = 4 + kMinDocStringBytes;
inline constexpr uint32_t kMinResourceBlobBytes = 4 + kMinDocStringBytes + kMinBlobBytes;

// Holders over a memory block and over a writer, for openers, tools and tests.
ArchiveHolder MakeReadingArchive(ResourceBuffer& buffer);
ArchiveHolder MakeWritingArchive(WriteBuffer& buffer, DocStringForm form = DocStringForm::Shortest);
