/*
 * Checks the byte layout of archives in both directions, and the buffers and blobs beneath them.
 * The parameterized tests build bytes by hand and read them through ByteSource, once from memory
 * and once from a file, so both paths must give the same values. The writer tests go the other
 * way: they write through an archive, check the size or prefix of the output and read it back. The
 * remaining tests cover blob renaming, file name splitting and which paths a ResourceBuffer agrees
 * to open. Reads carry no field tags, so their order must match the order in which the bytes were
 * laid down.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "document/zq_error.h"
#include "tests/common/temp_files.h"
#include "tests/document/archive_test_util.h"

namespace {

// The parameter is passed to ByteSource as fromFile: false reads from memory, true from a
// temporary file.
class ArchiveBothSources : public ::testing::TestWithParam<bool> {};

// A string is three marker bytes, a length and UTF-16 units. A length byte of 0xFF leads to a
// 16-bit length, and 0xFFFF there leads to a 32-bit one. `used` is the whole encoded size: the
// header has 11 units, so 4 + 2 * 11 = 26 bytes.
TEST_P(ArchiveBothSources, DocStringForms) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::u16string text;
    size_t used;
  };
  std::u16string s256(256, u'x');
  std::u16string s70000(70000, u'y');
  // Two cases are less obvious. With an embedded zero the text stops at "ab", yet all five units
  // are consumed (4 + 10 bytes), or the next field would start in the wrong place. The last case
  // shows that the values of the three marker bytes are not checked.
  std::vector<Case> cases = {
      {"document header", Bytes().Str(u"VRL v 4.0.0").Data(), u"VRL v 4.0.0", 26},
      {"6-byte prefix", Bytes().U8(0xFF).U8(0xFE).U8(0xFF).U8(0xFF).U16(256).Units(s256).Data(), s256,
       6 + 512},
      {"10-byte prefix",
       Bytes().U8(0xFF).U8(0xFE).U8(0xFF).U8(0xFF).U16(0xFFFF).U32(70000).Units(s70000).Data(), s70000,
       10 + 140000},
      {"empty", Bytes().Str(u"").Data(), u"", 4},
      {"embedded zero", Bytes().U8(0xFF).U8(0xFE).U8(0xFF).U8(5).Units(u"ab").U16(0).Units(u"cd").Data(),
       u"ab", 4 + 10},
      {"any marker", Bytes().U8(1).U8(2).U8(3).U8(2).Units(u"ok").Data(), u"ok", 8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    bytes.push_back(0x5A);  // a sentinel after the string
    ByteSource src(bytes, GetParam());
    // Starting from a non-empty string proves that reading replaces the old text, above all in the
    // empty case.
    tpx_string out = u"previous";
    src.ar()->ReadWString(out);
    EXPECT_EQ(out, c.text) << c.what;
    EXPECT_EQ(src.left(), bytes.size() - c.used) << c.what;
    uint8_t sentinel = 0;
    // Reading the sentinel confirms the position as well as the count of bytes left: one byte too
    // many or too few would give another value.
    src.ar()->ReadByte(sentinel);
    EXPECT_EQ(sentinel, 0x5A) << c.what;
  }
}

TEST_P(ArchiveBothSources, PrimitivesBlobsAndResourceBlobs) {
  Bytes b;
  b.U8(7).U8(2).U16(0xBEEF).U32(0xFFFFFFFE).U32(0x3FC00000 /* 1.5f */).U64(0x8000000000000001ull)
      .U32(11).U32(22);
  // A blob stores its size, then its bytes, then its name. A resource blob puts an id and a module
  // name in front of the same layout.
  b.U32(3).U8(1).U8(2).U8(3).Str(u"song.mp3");        // blob
  b.U32(0).Str(u"empty");                               // blob of size 0
  b.U32(202).Str(u"common_res.dll").U32(2).U8(9).U8(8).Str(u"blur");  // resource blob
  ByteSource src(b.Data(), GetParam());
  ArchiveHolder& ar = src.ar();
  uint8_t by = 0;
  bool flag = false;
  uint16_t us = 0;
  int32_t i = 0;
  float f = 0;
  int64_t i64 = 0;
  DocPair pair;
  ar->ReadByte(by);
  ar->ReadBool(flag);
  ar->ReadUShort(us);
  ar->ReadInt(i);
  ar->ReadFloat(f);
  ar->ReadInt64(i64);
  ar->ReadPair(pair);
  EXPECT_EQ(by, 7);
  EXPECT_TRUE(flag);  // any non-zero byte
  EXPECT_EQ(us, 0xBEEF);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(static_cast<uint64_t>(i64), 0x8000000000000001ull);
  EXPECT_EQ(pair, DocPair(11, 22));

  NamedBlob blob, empty;
  ar->ReadBlob(blob);
  ar->ReadBlob(empty);
  EXPECT_EQ(blob.Name(), u"song.mp3");
  ASSERT_EQ(blob.Size(), 3u);
  EXPECT_EQ(blob.Data()[2], 3);
  EXPECT_EQ(empty.Name(), u"empty");
  // A blob of size 0 keeps its name but has a null data pointer, so code using Data() must look at
  // Size() first.
  EXPECT_EQ(empty.Data(), nullptr);

  ResourceRecord rec;
  ar->ReadResourceBlob(rec);
  EXPECT_EQ(rec.ResourceId(), 202);
  EXPECT_EQ(rec.ModuleName(), u"common_res.dll");
  EXPECT_EQ(rec.Name(), u"blur");
  EXPECT_EQ(rec.Size(), 2u);
  EXPECT_EQ(src.left(), 0u);
}

TEST_P(ArchiveBothSources, ContainerHelpers) {
  Bytes b;
  // Each string is read as a GUID. Text that does not parse yields the null GUID without an
  // exception, and the reader goes on to the next field.
  b.Str(u"{00000001-0002-0003-0405-060708090A0B}");
  b.Str(u"not a guid");
  // Three entries but two distinct keys: the second 'A' must still be consumed in full, though its
  // value is dropped.
  b.U32(3)
      .U16('A').Str(u"a.png").U64(1)
      .U16('B').Str(u"b.png").U64(2)
      .U16('A').Str(u"dup.png").U64(3);
  // Two records, each an id, module name, size, bytes and name. The first has an empty module name
  // and no bytes, so the second is found only if such a record takes up exactly its own length.
  b.U32(2).U32(5).Str(u"").U32(0).Str(u"one").U32(6).Str(u"m.dll").U32(1).U8(0xAA).Str(u"two");
  ByteSource src(b.Data(), GetParam());
  plat::Guid g, bad;
  src.ar().ReadGuid(g);
  src.ar().ReadGuid(bad);
  EXPECT_EQ(g.ToString(), u"{00000001-0002-0003-0405-060708090A0B}");
  EXPECT_TRUE(bad.IsNull());

  std::map<uint16_t, FileLinkKey> glyphs;
  src.ar().ReadGlyphLinkMap(glyphs);
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs['A'], (FileLinkKey{u"a.png", 1}));  // the first stays
  EXPECT_EQ(glyphs['B'], (FileLinkKey{u"b.png", 2}));

  std::list<ResourceRecord> records;
  src.ar().ReadResourceRecordList(records);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records.back().ModuleName(), u"m.dll");
  EXPECT_EQ(records.back().Size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, ArchiveBothSources, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST(ArchiveWriter, RoundTripAndForcedStringForms) {
  struct Form {
    DocStringForm form;
    size_t prefix;
  };
  // Eleven units would fit the short form, so the two longer prefixes appear only because they are
  // forced. The reader is not told which form was used and must work it out from the bytes.
  for (Form fm : {Form{DocStringForm::Shortest, 4}, Form{DocStringForm::Prefix6, 6},
                  Form{DocStringForm::Prefix10, 10}}) {
    WriteBuffer out;
    {
      ArchiveHolder w = MakeWritingArchive(out, fm.form);
      w->WriteWString(u"VRL v 4.0.0");
      w->WriteULong(42);
      w->WriteFloat(-0.25f);
      w->WriteBool(true);
      ResourceRecord rec(7, u"common_res.dll");
      rec.SetName(u"pic");
      const uint8_t data[] = {1, 2, 3};
      rec.SetData(data, 3);
      w->WriteResourceBlob(rec);
      // The negative id checks that the sign survives the 64-bit field.
      std::map<uint16_t, FileLinkKey> glyphs{{'z', {u"z.png", -5}}};
      w.WriteGlyphLinkMap(glyphs);
      w.WriteGuid(*plat::Guid::Parse(u"{ABCDEF01-2345-6789-ABCD-EF0123456789}"));
    }
    const auto& bytes = out.Bytes();
    ASSERT_GE(bytes.size(), fm.prefix);
    // Byte 3 follows the three markers: it holds the length itself (11) in the short form and the
    // 0xFF escape in both longer ones.
    EXPECT_EQ(bytes[3], fm.prefix == 4 ? 11 : 0xFF);

    ResourceBuffer in(bytes.data(), bytes.size());
    ArchiveHolder r = MakeReadingArchive(in);
    tpx_string header;
    uint32_t n = 0;
    float f = 0;
    bool b = false;
    ResourceRecord rec;
    std::map<uint16_t, FileLinkKey> glyphs;
    plat::Guid g;
    r->ReadWString(header);
    r->ReadULong(n);
    r->ReadFloat(f);
    r->ReadBool(b);
    r->ReadResourceBlob(rec);
    r.ReadGlyphLinkMap(glyphs);
    r.ReadGuid(g);
    EXPECT_EQ(header, u"VRL v 4.0.0");
    EXPECT_EQ(n, 42u);
    EXPECT_EQ(f, -0.25f);
    EXPECT_TRUE(b);
    EXPECT_EQ(rec.ResourceId(), 7);
    EXPECT_EQ(rec.ModuleName(), u"common_res.dll");
    EXPECT_EQ(rec.Name(), u"pic");
    EXPECT_EQ(rec.Size(), 3u);
    EXPECT_EQ(glyphs.at('z'), (FileLinkKey{u"z.png", -5}));
    EXPECT_EQ(g.ToString(), u"{ABCDEF01-2345-6789-ABCD-EF0123456789}");
    EXPECT_EQ(in.BytesLeft(), 0u);
  }
}

TEST(ArchiveWriter, LengthsAtTheEscapeBoundaries) {
  // 254 fits the byte, 255 needs the escape; 0xFFFE fits 16 bits, 0xFFFF does not.
  for (size_t len : {size_t{254}, size_t{255}, size_t{0xFFFE}, size_t{0xFFFF}}) {
    WriteBuffer out;
    MakeWritingArchive(out)->WriteWString(std::u16string(len, u'q'));
    // The expected sizes are 4 + 508 = 512 for 254 units, 6 + 510 = 516 for 255, 6 + 131068 =
    // 131074 for 0xFFFE and 10 + 131070 = 131080 for 0xFFFF.
    size_t prefix = len < 0xFF ? 4 : len < 0xFFFF ? 6 : 10;
    EXPECT_EQ(out.Bytes().size(), prefix + 2 * len) << len;
    ResourceBuffer in(out.Bytes().data(), out.Bytes().size());
    tpx_string s;
    MakeReadingArchive(in)->ReadWString(s);
    EXPECT_EQ(s.size(), len);
  }
}

TEST(ArchiveWriter, SaveToFileReplacesWholeFile) {
  auto path = std::filesystem::temp_directory_path() / "dp_writer_test.kwd";
  WriteBuffer out;
  MakeWritingArchive(out)->WriteWString(u"VRL v 4.0.0");
  ASSERT_TRUE(out.SaveToFile(path));
  EXPECT_EQ(std::filesystem::file_size(path), 26u);
  // After a successful save no ".tmp" file may remain beside the target. A directory that does not
  // exist makes the save return false.
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
  std::filesystem::remove(path);
  EXPECT_FALSE(out.SaveToFile("/nonexistent-dir/x.kwd"));
}

TEST(NamedBlob, RenamingDropsTheBytesAndCopiesAreDeep) {
  NamedBlob b(u"a.mp3");
  const uint8_t data[] = {1, 2};
  b.SetData(data, 2);
  // Setting the same name again keeps the bytes. The later name differs as a whole string, though
  // its file part is still a.mp3, and that is enough to drop them. The copy made in between keeps
  // its own two bytes.
  b.SetName(u"a.mp3");
  EXPECT_EQ(b.Size(), 2u);
  NamedBlob copy = b;
  b.SetName(u"/tmp/a.mp3");
  EXPECT_EQ(b.Size(), 0u);
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(copy.Size(), 2u);
}

// Both kinds of slash separate, whatever the platform. A path ending in a separator has an empty
// file part.
TEST(NamedBlob, FileNamePart) {
  EXPECT_EQ(GetFileNamePart(u"C:\\Program Files\\Loomcraft\\common_res.dll"), u"common_res.dll");
  EXPECT_EQ(GetFileNamePart(u"common_res.dll"), u"common_res.dll");
  EXPECT_EQ(GetFileNamePart(u"/usr/lib/driftpane/common_res.dll"), u"common_res.dll");
  EXPECT_EQ(GetFileNamePart(u"dir\\"), u"");
}

TEST(ResourceBuffer, OnlyRegularFilesOpen) {
  ResourceBuffer b;
  // A missing path, a directory and a device are all refused. /dev/zero has no end, so reading it
  // whole would never finish.
  EXPECT_FALSE(b.OpenFile("/nonexistent/file.kwd"));
  EXPECT_FALSE(b.OpenFile(std::filesystem::temp_directory_path()));
  EXPECT_FALSE(b.OpenFile("/dev/zero"));

  testsupport::TempDir dir;
  const std::filesystem::path file = dir.path() / "scene.kwd";
  testsupport::WriteAll(file, "abc");
  ASSERT_TRUE(b.OpenFile(file));
  EXPECT_EQ(b.BytesLeft(), 3u);
  char got[3];
  b.Read(got, 3);
  EXPECT_EQ(std::string(got, 3), "abc");
  // Reading past the end throws; it does not return a short count.
  EXPECT_THROW(b.Read(got, 1), ZQ_Error);

  // Past the size cap (a sparse file: nothing is written).
  const std::filesystem::path huge = dir.path() / "huge.kwd";
  testsupport::WriteAll(huge, "");
  // One byte over 256 MiB, the smallest size that must be refused.
  std::filesystem::resize_file(huge, (256ull << 20) + 1);
  EXPECT_FALSE(b.OpenFile(huge));
  // The buffer had scene.kwd open before this attempt, so a failed open also leaves the earlier
  // file closed.
  EXPECT_FALSE(b.IsOpen());
}

// A FIFO with no writer is refused at once: an open that waited for a writer
// would hang whoever opened the document.
TEST(ResourceBuffer, AFifoIsRefusedWithoutWaiting) {
  testsupport::TempDir dir;
  const std::filesystem::path fifo = dir.path() / "scene.kwd";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The open runs on another thread so that this one can notice if it blocks. The result is true
  // when the FIFO was refused.
  auto opened = std::async(std::launch::async, [&] {
    ResourceBuffer b;
    return !b.OpenFile(fifo);
  });
  // Only a safety net: a blocked open is released by a writer, and fails.
  if (opened.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // O_NONBLOCK keeps this rescue from hanging too: opening a FIFO for writing that way fails at
    // once if nobody has it open for reading. The descriptor stays open until the other thread is
    // done.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ADD_FAILURE() << "opening a FIFO blocked";
    opened.wait();
    if (writer >= 0) ::close(writer);
  }
  EXPECT_TRUE(opened.get());
}

}  // namespace
