#pragma once
// Hostile documents of a kind a fuzzer or a stranger writes: one object's
// record with every number of its fields (its bases' too) at one extreme,
// the rest of the document as written, so that it still opens. Record
// headers, counts and versions (written unsigned long), strings, blobs,
// file link ids (64-bit) and flags keep their values, and so do ints of 0
// to 16 (block versions among them) where the extreme is negative: what the
// reader checks against the bytes stays sound, and the object reaches the
// frame.
#include <cstdint>
#include <memory>
#include <string_view>

class ArchiveHolder;
class ZQ_ABObj_Constructor;
class ZQ_IOF_Item;

namespace gallery {

enum class EveryValue : uint8_t {
  Max,          // ints and unsigned ints 2^31-1, floats 2147483647
  UnsignedMax,  // every bit set: ints -1, unsigned ints 2^32-1, floats 4294967295
  Min,          // ints -2^31, unsigned ints 2^31, floats -2147483648
  NaN,          // floats NaN, ints and unsigned ints every bit set
  NaNFloats,    // floats NaN, the rest as written
};

// "max", "umax", "min", "nan", "nan floats".
std::string_view EveryValueName(EveryValue v);

// `object`, written with every number of its record at `v`; it plays as
// the object itself would (the document, once read, holds the values).
std::unique_ptr<ZQ_ABObj_Constructor> WithEveryValue(std::unique_ptr<ZQ_ABObj_Constructor> object, EveryValue v);

// Writes any record (a slide's layer) so, with every number at `v`.
void SaveWithEveryValue(const ZQ_IOF_Item& record, ArchiveHolder& ar, EveryValue v);

}  // namespace gallery
