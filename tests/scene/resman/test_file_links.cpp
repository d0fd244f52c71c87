// File links: module or disk by extension, key order, ids of links made
// from records, the image link's own undo history, the document form.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "scene/resman/doc_res_manager.h"
#include "scene/resman/file_link.h"
#include "document/zq_error.h"
#include "platform/text.h"
#include "tests/document/archive_test_util.h"
#include "tests/document/res_test_util.h"

namespace {


// The extension runs from the last dot, dot included, and is lower-cased before it is compared.
// Just ".dll" makes a module: "pictures.dll.png" ends in ".png" and is a disk file, and so are a
// name with no dot, an empty name and one ending in a bare dot.
TEST(FileLink, ModuleOrDiskByLowerCasedExtension) {
  struct Case {
    std::u16string name;
    std::u16string extension;
    bool disk;
  } cases[] = {
      {u"common_res.dll", u".dll", false},
      {u"C:\\Program Files\\Loomcraft\\COMMON_RES.DLL", u".dll", false},
      {u"Mixed.DlL", u".dll", false},
      {u"pictures.dll.png", u".png", true},  // a further extension makes it a file
      {u"sky.JPG", u".jpg", true},
      {u"no_extension", u"", true},
      {u"", u"", true},
      {u"trailing.", u".", true},
  };
  for (const Case& c : cases) {
    ZQ_FileLink3 link(FileLinkKey{c.name, 1});
    EXPECT_EQ(link.GetExtension(), c.extension) << plat::ToUtf8(c.name);
    EXPECT_EQ(link.IsDiskFile(), c.disk) << plat::ToUtf8(c.name);
  }
}

// Both the backslash and the slash separate, whatever platform the test runs on, since documents
// carry paths of either kind; a name without a separator comes back whole.
TEST(FileLink, FileNameIsThePartAfterTheLastSeparator) {
  EXPECT_EQ(ZQ_FileLink3(FileLinkKey{u"C:\\scenes\\sky\\day.png", 0}).GetFileName(), u"day.png");
  EXPECT_EQ(ZQ_FileLink3(FileLinkKey{u"/home/me/night.jpg", 0}).GetFileName(), u"night.jpg");
  EXPECT_EQ(ZQ_FileLink3(FileLinkKey{u"common_res.dll", 0}).GetFileName(), u"common_res.dll");
}

TEST(FileLinkKey, OrderedByNameUnitsThenSignedId) {
  // Each key sorts strictly before the next.
  const FileLinkKey ordered[] = {
      {u"", 100}, {u"a", -5}, {u"a", 5}, {u"a", 7}, {u"ab", INT64_MIN}, {u"b", 0}, {u"\u00e9", 0},
  };
  // Neighbours are compared both ways, so a tie fails as well. The name decides first: ("ab",
  // INT64_MIN) comes after ("a", 7) despite its smaller id. Ids compare signed, or -5 would sort
  // behind 7, and names by code unit, which puts U+00E9 after "b".
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(ordered[i], ordered[i + 1]) << i;
    EXPECT_FALSE(ordered[i + 1] < ordered[i]) << i;
  }
  EXPECT_EQ((FileLinkKey{u"a", 5}), (FileLinkKey{u"a", 5}));
  // Lower-casing is for the extension alone; a key keeps the case of its name, so "a" and "A" are
  // two different resources.
  EXPECT_NE((FileLinkKey{u"a", 5}), (FileLinkKey{u"A", 5}));
}

TEST(FileLink, ConstructionFromModuleIdPathAndRecord) {
  ZQ_HLSLEffectFile blur(202, u"common_res.dll");
  EXPECT_EQ(blur.Key(), (FileLinkKey{u"common_res.dll", 202}));
  EXPECT_EQ(ZQ_MeshFile(-3, u"m.dll").Id(), -3) << "sign-extended";

  auto path = std::filesystem::temp_directory_path() / "dp_res5_link.png";
  // The temporary stream closes at the end of this statement, so the file is complete before stat
  // reads its time.
  std::ofstream(path) << "x";
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  ZQ_ImageFileLink onDisk(plat::FromUtf8(path.string()));
  // A link made from a path alone takes the file's modification time, in whole seconds, as its id.
  EXPECT_EQ(onDisk.Id(), int64_t(st.st_mtime));
  std::filesystem::remove(path);
  // The same path once the file is gone: the link is still made, with id 0 and no error.
  EXPECT_EQ(ZQ_FileLink3(plat::FromUtf8(path.string())).Id(), 0) << "a file that cannot be examined";

  ResourceRecord fromModule(62, u"common_res.dll");
  EXPECT_EQ(ZQ_FileLink3(fromModule).Key(), (FileLinkKey{u"common_res.dll", 62}));
  // Records without an id are numbered by one process-wide counter.
  ResourceRecord a(u"a.png"), b(u"b.png");
  ZQ_ImageFileLink la(a), lb(b);
  EXPECT_EQ(la.Name(), u"a.png");
  EXPECT_EQ(lb.Name(), u"b.png");
  // Just the difference is checked, because earlier tests in the process may already have advanced
  // the counter.
  EXPECT_EQ(lb.Id(), la.Id() + 1);
}

TEST(ImageFileLink, CommandsChangeNothing) {
  ZQ_ImageFileLink link(5, u"common_res.dll");
  std::vector<std::string> log;
  LogCtrl watcher("watcher", &log);
  link.AddControl(&watcher);
  // A negative command comes back as it is and a positive one gives 0; neither touches the key or
  // reaches the watcher.
  EXPECT_EQ(link.RunCommand(-4, nullptr), -4);
  EXPECT_EQ(link.RunCommand(3, nullptr), 0);
  link.ApplyCommand(3, nullptr);
  EXPECT_EQ(link.Key(), (FileLinkKey{u"common_res.dll", 5}));
  EXPECT_TRUE(log.empty());
  // Locals go in reverse order, so the watcher dies before the link; taking it off first keeps the
  // link from holding a pointer to a control that is gone.
  link.RemoveControl(&watcher);
}

TEST(ImageFileLink, CopyHasItsOwnUndoControlOnly) {
  ZQ_ImageFileLink source(7, u"m.dll");
  std::vector<std::string> log;
  LogCtrl watcher("watcher", &log);
  source.AddControl(&watcher);
  ZQ_ImageFileLink copy(source);
  // The source has two controls here, its own undo control and the watcher. Neither is carried
  // over: the copy's single control is the undo control inside the copy itself.
  ASSERT_EQ(copy.Controls().size(), 1u);
  EXPECT_EQ(copy.Controls()[0], &copy.Undo());
  EXPECT_EQ(copy.Undo().State(), source.Key());
  std::vector<ZQ_ImageFileLink> many(3, copy);  // copies in a vector watch themselves
  // Growing the storage moves the elements to new addresses, so each link has to register its undo
  // control anew; a pointer carried over would lead into the freed block.
  many.reserve(64);
  for (auto& l : many) EXPECT_EQ(l.Controls()[0], &l.Undo());
  source.RemoveControl(&watcher);
}

TEST(ImageFileLink, UndoWithEmptyHistoryStillWritesTheStateBackAndTells) {
  ZQ_ImageFileLink link(1, u"m.dll");
  std::vector<std::string> log;
  LogCtrl watcher("watcher", &log);
  link.AddControl(&watcher);
  link.SetKey({u"m.dll", 2});  // a plain store: the undo state is still (m.dll, 1)
  link.Undo().Undo();
  EXPECT_EQ(link.Key(), (FileLinkKey{u"m.dll", 1}));
  EXPECT_EQ(log.size(), 1u);
  link.Undo().Redo();
  EXPECT_EQ(log.size(), 2u) << "no comparison before the notification";
  link.RemoveControl(&watcher);
}

TEST(ImageFileLink, UndoRedoWalkTheHistory) {
  ZQ_ImageFileLink link(0, u"m.dll");
  // SetKey stores silently; it is NotifyChanged that lets the undo control take the new key as its
  // state, which the next PushState then saves.
  auto set = [&](int64_t id) {
    link.SetKey({u"m.dll", id});
    link.NotifyChanged(nullptr);
  };
  link.Undo().PushState();
  set(1);
  link.Undo().PushState();
  set(2);
  std::vector<int64_t> seen;
  // The history holds ids 0 and 1 while the link is at 2. The undos give 1, then 0, then 0 again
  // because nothing older is left; the redo returns to 1.
  for (int i = 0; i < 3; ++i) {
    link.Undo().Undo();
    seen.push_back(link.Id());
  }
  link.Undo().Redo();
  seen.push_back(link.Id());
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 0, 0, 1}));
}

TEST(ImageFileLink, HistoryKeepsTheNewestTwenty) {
  ZQ_ImageFileLink link(0, u"m.dll");
  for (int64_t id = 1; id <= 25; ++id) {
    link.SetKey({u"m.dll", id});
    link.NotifyChanged(nullptr);
    // Pushed after the notification, so the entry is the new id: 1 to 25 go in, newest at the
    // front, and with twenty kept the last is 25 - 20 + 1 = 6.
    link.Undo().PushState();
  }
  const auto& h = link.Undo().History();
  ASSERT_EQ(h.size(), 20u);
  EXPECT_EQ(h.front().id, 25);
  EXPECT_EQ(h.back().id, 6) << "the oldest entries are dropped";
}

TEST(ImageFileLink, AChangeWithAnOriginReachesTheRecorder) {
  struct Recorder : UndoRecorder {
    void RecordChange(UndoCtrl* c, MediaControl* o) override {
      control = c;
      origin = o;
      ++calls;
    }
    UndoCtrl* control = nullptr;
    MediaControl* origin = nullptr;
    int calls = 0;
  } recorder;
  SetUndoRecorder(&recorder);
  ZQ_ImageFileLink link;
  std::vector<std::string> log;
  LogCtrl editor("editor", &log);
  link.SetFromPath(u"", &editor);  // nothing for an empty path
  EXPECT_EQ(recorder.calls, 0);
  link.SetFromPath(u"/no/such/picture.png", &editor);
  // The recorder is process-wide and this one is a local, so it is cleared before the test ends
  // and before any check that could fail.
  SetUndoRecorder(nullptr);
  EXPECT_EQ(link.Name(), u"/no/such/picture.png");
  EXPECT_EQ(recorder.calls, 1);
  EXPECT_EQ(recorder.control, &link.Undo());
  EXPECT_EQ(recorder.origin, &editor);
  EXPECT_EQ(link.Undo().State(), link.Key());
}

TEST(FileLinkRecords, ReadStoresWithoutTellingAnyone) {
  // The pair record: DocString name, then the id as int64.
  Bytes b;
  // The trailing number is no part of the record; reading it intact afterwards proves that the
  // link took exactly its name and eight bytes of id.
  b.Str(u"common_res.dll").U64(202).U32(0xABCD);
  ByteSource src(b.Data(), false);
  ZQ_ImageFileLink link;
  std::vector<std::string> log;
  LogCtrl watcher("watcher", &log);
  link.AddControl(&watcher);
  ReadImageFileLink(src.ar(), link);
  EXPECT_EQ(link.Key(), (FileLinkKey{u"common_res.dll", 202}));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(link.Undo().State(), FileLinkKey{}) << "the state waits for the next reported change";
  uint32_t sentinel = 0;
  src.ar()->ReadULong(sentinel);
  EXPECT_EQ(sentinel, 0xABCDu);
  link.RemoveControl(&watcher);
}

TEST(FileLinkRecords, ListsAndNamedDataRoundTrip) {
  ZQ_NamedFileLinkData data;
  data.name = u"Snow";
  data.frames = {ZQ_ImageFileLink(11, u"common_res.dll"), ZQ_ImageFileLink(FileLinkKey{u"C:\\flake.png", -9})};
  data.number = -2;
  RoundTrip rt;
  WriteNamedFileLinkData(rt.writer, data);
  WriteFileLink(rt.writer, ZQ_MeshFile(3, u"m.dll"));

  Bytes expected;
  // Layout: name, 32-bit count, each frame as name and 64-bit id, then the 32-bit number. Negative
  // values are written in two's complement. The mesh link follows directly, with no count or tag
  // of its own.
  expected.Str(u"Snow").U32(2).Str(u"common_res.dll").U64(11).Str(u"C:\\flake.png").U64(uint64_t(-9)).U32(uint32_t(-2));
  expected.Str(u"m.dll").U64(3);
  EXPECT_EQ(rt.out.Bytes(), expected.Data());

  ZQ_NamedFileLinkData back;
  ReadNamedFileLinkData(rt.Reader(), back);
  ZQ_MeshFile mesh;
  rt.reader.ReadFileLink(mesh);
  EXPECT_EQ(back, data);
  EXPECT_EQ(mesh.Key(), (FileLinkKey{u"m.dll", 3}));
  EXPECT_EQ(rt.Left(), 0u);

  ZQ_NamedFileLink param(data);
  EXPECT_FALSE(param.SetValue(back)) << "equal data is no change";
  back.frames[1].SetKey({u"C:\\flake.png", 1});
  EXPECT_TRUE(param.SetValue(back));
}

TEST(NamedFileLink, ChangesAndUndoCompareTheFramesOnly) {
  ZQ_NamedFileLinkData snow;
  snow.name = u"Snow";
  snow.frames = {ZQ_ImageFileLink(11, u"common_res.dll"), ZQ_ImageFileLink(12, u"common_res.dll")};
  snow.number = 1;
  ZQ_NamedFileLinkData rain = snow;  // the same frames under another name and number
  rain.name = u"Rain";
  rain.number = 2;

  ZQ_NamedFileLink param(snow);
  std::vector<std::string> log;
  LogCtrl watcher("watcher", &log);
  param.AddControl(&watcher);
  // The refused value is dropped whole, so the name and number stay those of snow too.
  EXPECT_FALSE(param.SetValue(rain)) << "equal frames are no change";
  EXPECT_EQ(param.Value().name, u"Snow");
  EXPECT_EQ(param.Value().number, 1);
  EXPECT_TRUE(log.empty());

  ZQ_NamedFileLinkData other = rain;
  other.frames[1].SetKey({u"common_res.dll", 13});
  EXPECT_TRUE(param.SetValue(other));
  EXPECT_EQ(param.Value(), other) << "name, frames and number all taken";
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(param.Undo().LastValue(), other);

  // A plain store of the same frames under another name: the remembered
  // value has equal frames, so an undo writes nothing back and tells nobody.
  ZQ_NamedFileLinkData renamed = other;
  renamed.name = u"Hail";
  param.Store(renamed);
  param.Undo().Undo();
  EXPECT_EQ(param.Value().name, u"Hail");
  EXPECT_EQ(log.size(), 1u);
  param.RemoveControl(&watcher);
}

TEST(FileLinkRecords, AListIsAppendedToWhatTheVectorHolds) {
  const std::vector<uint8_t> bytes = Bytes().U32(2).Str(u"a.png").U64(1).Str(u"common_res.dll").U64(9).Data();
  ByteSource src(bytes, false);
  std::vector<ZQ_ImageFileLink> links{ZQ_ImageFileLink(5, u"common_res.dll")};
  ReadImageFileLinks(src.ar(), links);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].Key(), (FileLinkKey{u"common_res.dll", 5}));
  EXPECT_EQ(links[1].Key(), (FileLinkKey{u"a.png", 1}));
  EXPECT_EQ(links[2].Key(), (FileLinkKey{u"common_res.dll", 9}));
  for (auto& l : links) EXPECT_EQ(l.Controls()[0], &l.Undo()) << "each copy watches itself";
}

TEST(FileLinkRecords, HostileOrTruncatedListsFail) {
  const std::vector<uint8_t> cases[] = {
      Bytes().U32(0xFFFFFFFF).Data(),                          // count far past the data
      Bytes().U32(2).Str(u"a.png").U64(1).Data(),              // second link missing
      Bytes().U32(1).Str(u"a.png").U32(1).Data(),              // id cut short
  };
  for (const auto& bytes : cases) {
    ByteSource src(bytes, false);
    std::vector<ZQ_ImageFileLink> links;
    // The type matters: a count of 0xFFFFFFFF must end in the document's own error, and an
    // allocation failure thrown instead would fail the test.
    EXPECT_THROW(ReadImageFileLinks(src.ar(), links), ZQ_Error);
  }
}

TEST(FileLinkRecords, WritingAnImageLinkHandsItToTheManager) {
  ZQ_DocResManager manager;
  ScopedDocResManager slot(&manager);
  ZQ_ImageFileLink link(FileLinkKey{u"C:\\sky.png", 44});
  ResourceRecord record(u"C:\\sky.png");
  record.SetData("png", 3);
  // The raw record is filed under the link's key, which is how writing the link finds it and
  // enters it in imageSources under that same key.
  manager.GetRawRecords(link.Key()).push_back(record);
  RoundTrip rt;
  WriteImageFileLinks(rt.writer, {link});
  // Asserted rather than expected, since at() below throws when the key has no entry.
  ASSERT_EQ(manager.Tables().imageSources.count(link.Key()), 1u);
  EXPECT_EQ(manager.Tables().imageSources.at(link.Key()).front().Size(), 3u);
}

}  // namespace
