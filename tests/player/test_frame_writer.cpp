// Headless frames written by worker threads: every frame under its number,
// and a failed write stops the rest.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/gfx/image.h"
#include "player/frame_writer.h"
#include "player/headless.h"
#include "player_test_util.h"

namespace {

// An opaque white picture whose first red byte carries the index. The byte wraps at 256, so frames
// 0 and 256 would look the same; the test that reads frames back stays below 40.
gfx::Pixels Frame(uint32_t index) {
  gfx::Pixels p;
  p.width = 24;
  p.height = 10;
  p.rgba.assign(size_t(p.width) * p.height * 4, 255);
  p.rgba[0] = uint8_t(index);  // tells the frames apart
  return p;
}

TEST(FrameWriter, WritesEveryFrameUnderItsNumber) {
  playertest::TempDir dir;
  player::FrameWriter writer(dir.path(), &player::HeadlessFrameName, 3, 2);
  EXPECT_EQ(writer.Threads(), 3u);
  EXPECT_EQ(writer.QueueLimit(), 2u);
  // Forty frames go through a queue of two, so a full queue must not make Submit refuse a frame.
  for (uint32_t i = 0; i < 40; ++i) ASSERT_TRUE(writer.Submit(i, Frame(i)));
  const player::FrameWriter::Result r = writer.Finish();
  EXPECT_EQ(r.written, 40u);
  EXPECT_EQ(r.first, 0u);
  EXPECT_EQ(r.last, 39u);
  EXPECT_FALSE(r.failed);
  for (uint32_t i : {0u, 17u, 39u}) {
    std::ifstream in(dir.path() / player::HeadlessFrameName(i), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    gfx::DecodedImage image;
    std::string error;
    ASSERT_TRUE(gfx::DecodeImage(bytes, &image, &error)) << i << ": " << error;
    // The whole pixel buffer is compared, so a frame stored under another number shows in its
    // first byte.
    EXPECT_EQ(image.pixels.rgba, Frame(i).rgba) << i;
  }
  // After Finish no more frames are taken, and a second Finish returns the same count.
  EXPECT_FALSE(writer.Submit(40, Frame(40))) << "finished";
  EXPECT_EQ(writer.Finish().written, 40u);
}

TEST(FrameWriter, AFailedWriteStopsTheRest) {
  playertest::TempDir dir;
  // The folder is not created here, so the writes into it fail.
  player::FrameWriter writer(dir.path() / "gone", &player::HeadlessFrameName, 2, 2);
  bool refused = false;
  // Submit can accept some frames before a worker's failure is known. The limit of 1000 keeps the
  // loop from running forever if it never refuses.
  for (uint32_t i = 0; i < 1000 && !refused; ++i) refused = !writer.Submit(i, Frame(i));
  const player::FrameWriter::Result r = writer.Finish();
  EXPECT_TRUE(refused) << "Submit says so once a write failed";
  EXPECT_TRUE(writer.Failed());
  ASSERT_TRUE(r.failed);
  EXPECT_EQ(r.failed->parent_path(), dir.path() / "gone");
  EXPECT_EQ(r.written, 0u);
}

}  // namespace
