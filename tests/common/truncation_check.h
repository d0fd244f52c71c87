#pragma once
// The check every record's fixture gets: each cut of the record fails to
// read with the document error, never with a crash or a record made up of
// what the cut left.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "document/archive_holder.h"
#include "document/zq_error.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/objects/scene_object.h"
#include "tests/common/doc_fixtures.h"

// Reads one record; true when it made one.
using RecordRead = std::function<bool(ArchiveHolder&)>;

// The whole record must read first, to its last byte: otherwise every cut
// fails for a reason that has nothing to do with where it was cut (a class
// the reader does not know, a fixture longer than its record).
inline void ExpectEveryTruncationFails(const Bytes& whole, const RecordRead& read) {
  {
    FixtureReader r(whole);
    ASSERT_NO_THROW(EXPECT_TRUE(read(r.ar))) << "the whole record does not read";
    ASSERT_EQ(r.in.BytesLeft(), 0u) << "the whole record is not read to its end";
  }
  const std::vector<uint8_t>& bytes = whole.Data();
  for (size_t n = 0; n < bytes.size(); ++n) {
    Bytes cut;
    cut.Raw(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)));
    FixtureReader r(cut);
    try {
      read(r.ar);
      ADD_FAILURE() << "read from " << n << " of " << bytes.size() << " bytes";
    } catch (const ZQ_Error& e) {
      EXPECT_EQ(e.Message(), u"Cannot open file: Wrong file format.") << n << " of " << bytes.size() << " bytes";
    }
  }
}

// A scene object's record, or a light layer's, read as what it is.
enum class RecordKind { SceneObject, Light };
inline void ExpectEveryTruncationFails(const Bytes& whole, RecordKind kind = RecordKind::SceneObject) {
  ExpectEveryTruncationFails(whole, [kind](ArchiveHolder& ar) {
    return kind == RecordKind::Light ? bool(ar.Read2DLight()) : bool(ar.ReadSceneObject());
  });
}
