/*
 * Swaps the numbers of a record for extreme ones while the record is being saved. EveryValueWriter
 * stands between the record and the real archive: the record runs its ordinary Save, and a typed
 * write is either passed on or replaced by the matching field of the Values that ValuesOf chose.
 * EveryValueObject does this for one object in a slide's list, SaveWithEveryValue for any other
 * record. The writer only borrows the archive below it, so it is made for a single save and
 * dropped at its end.
 */
#include "tools/gallery/every_value.h"

#include <limits>
#include <utility>

#include "document/archive.h"
#include "document/archive_holder.h"
#include "scene/objects/scene_object.h"

namespace gallery {

namespace {

struct Values {
  bool numbers;  // ints, unsigned ints, shorts and bytes too
  int32_t i;
  uint32_t u;
  float f;
  uint16_t s;
  uint8_t b;
};

Values ValuesOf(EveryValue v) {
  switch (v) {
    // A float holds 24 significant bits, so 2147483647.0f is stored as 2^31, one more than the int
    // beside it; in the same way 4294967295.0f below becomes 2^32.
    case EveryValue::Max: return {true, 0x7FFFFFFF, 0x7FFFFFFFu, 2147483647.0f, 0x7FFF, 0x7F};
    case EveryValue::UnsignedMax: return {true, -1, 0xFFFFFFFFu, 4294967295.0f, 0xFFFF, 0xFF};
    // The int is negative here, so WriteInt leaves 0 to 16 alone: 5 is written as 5, while 17 and
    // -3 both become -2^31.
    case EveryValue::Min: return {true, std::numeric_limits<int32_t>::min(), 0x80000000u, -2147483648.0f, 0x8000, 0x80};
    case EveryValue::NaN:
    case EveryValue::NaNFloats: break;
  }
  // Both NaN cases end here. For NaNFloats `numbers` is false, so the writer takes only the float
  // and the integers are not used.
  return {v == EveryValue::NaN, -1, 0xFFFFFFFFu, std::numeric_limits<float>::quiet_NaN(), 0xFFFF, 0xFF};
}

// Writes through to `out`, every number of a field replaced.
class EveryValueWriter final : public ZQ_IOF_Virtual {
 public:
  EveryValueWriter(ZQ_IOF_Virtual& out, Values v) : out_(out), v_(v) {}

  void WriteResourceBlob(const ResourceRecord& v) override { out_.WriteResourceBlob(v); }
  void WriteBlob(const NamedBlob& v) override { out_.WriteBlob(v); }
  void WriteWString(const tpx_string& v) override { out_.WriteWString(v); }
  void WriteInt64(const int64_t& v) override { out_.WriteInt64(v); }
  void WriteFloat(const float&) override { out_.WriteFloat(v_.f); }
  void WritePair(const DocPair& v) override { out_.WritePair(v_.numbers ? DocPair{v_.u, v_.u} : v); }
  void WriteULong(const uint32_t& v) override { out_.WriteULong(v); }
  void WriteUShort(const uint16_t& v) override { out_.WriteUShort(v_.numbers ? v_.s : v); }
  void WriteUInt(const uint32_t& v) override { out_.WriteUInt(v_.numbers ? v_.u : v); }
  void WriteByte(const uint8_t& v) override { out_.WriteByte(v_.numbers ? v_.b : v); }
  void WriteBool(const bool& v) override { out_.WriteBool(v); }
  // A block's version is written as an int; one below the oldest would
  // make the rest unreadable, so small ints stay unless the extreme is
  // above every version anyway.
  void WriteInt(const int32_t& v) override { out_.WriteInt(v_.numbers && (v_.i > 0 || v < 0 || v > 16) ? v_.i : v); }
  void WriteBytes(uint32_t count, const void* source) override { out_.WriteBytes(count, source); }

  // Never read from.
  void ReadResourceBlob(ResourceRecord&) override {}
  void ReadBlob(NamedBlob&) override {}
  void ReadString(std::string&) override {}
  void ReadWString(tpx_string&) override {}
  void ReadUInt64(uint64_t&) override {}
  void ReadInt64(int64_t&) override {}
  void ReadFloat(float&) override {}
  void ReadPair(DocPair&) override {}
  void ReadULong(uint32_t&) override {}
  void ReadUShort(uint16_t&) override {}
  void ReadUInt(uint32_t&) override {}
  void ReadByte(uint8_t&) override {}
  void ReadBool(bool&) override {}
  void ReadInt(int32_t&) override {}
  void ReadBytes(uint32_t, void*) override {}
  // Zero agrees with the reads above, which leave their arguments untouched.
  uint64_t BytesLeft() const override { return 0; }

 private:
  ZQ_IOF_Virtual& out_;
  Values v_;
};

// Stands in the slide's list for the object while the document is written.
class EveryValueObject final : public ZQ_ABObj_Constructor {
 public:
  // Takes ownership. `object` must not be null, since the methods below call through it unchecked.
  EveryValueObject(std::unique_ptr<ZQ_ABObj_Constructor> object, EveryValue v) : object_(std::move(object)), v_(v) {}

  bool Save(ArchiveHolder& ar) const override {
    // The new writer refers to the caller's archive, and `through` ends with this call, before
    // that archive can go away. The values are worked out anew at each save.
    ArchiveHolder through(std::make_unique<EveryValueWriter>(ar.Archive(), ValuesOf(v_)));
    return object_->Save(through);
  }
  std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override { return object_->CreateRenderObject(); }
  void CollectImages(ImageCollection& images) const override { object_->CollectImages(images); }

 private:
  std::unique_ptr<ZQ_ABObj_Constructor> object_;
  EveryValue v_;
};

}  // namespace

std::string_view EveryValueName(EveryValue v) {
  switch (v) {
    case EveryValue::Max: return "max";
    case EveryValue::UnsignedMax: return "umax";
    case EveryValue::Min: return "min";
    case EveryValue::NaN: return "nan";
    case EveryValue::NaNFloats: break;
  }
  return "nan floats";
}

std::unique_ptr<ZQ_ABObj_Constructor> WithEveryValue(std::unique_ptr<ZQ_ABObj_Constructor> object, EveryValue v) {
  return std::make_unique<EveryValueObject>(std::move(object), v);
}

void SaveWithEveryValue(const ZQ_IOF_Item& record, ArchiveHolder& ar, EveryValue v) {
  ArchiveHolder through(std::make_unique<EveryValueWriter>(ar.Archive(), ValuesOf(v)));
  record.Save(through);
}

}  // namespace gallery
