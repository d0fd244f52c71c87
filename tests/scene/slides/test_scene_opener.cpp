// Opening scene documents: the embedded one, any byte block and files; what
// a damaged document gives; and which resource manager the thread holds
// before, during and after an opening.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "scene/resman/doc_res_manager.h"
#include "document/zq_error.h"
#include "platform/gfx/image_write.h"
#include "platform/res/program_resources.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/scene_classes.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_show.h"
#include "tests/common/doc_fixtures.h"
#include "tests/common/temp_files.h"

namespace {

// SceneBytes uses this one key twice, as the link in every layer and as the name of the picture's
// raw record, so a test can follow the picture from a slide's layer into the manager that came out
// of the same bytes.
const FileLinkKey kPictureKey{u"sea.png", 0};

std::vector<uint8_t> TinyPng() {
  gfx::Pixels p;
  p.width = 4;
  p.height = 2;
  p.rgba.assign(4 * 2 * 4, 0x80);
  return gfx::EncodePng(p);
}

// A root of n slides whose layers show the picture, and a manager that
// carries it.
std::vector<uint8_t> SceneBytes(int slides, std::u16string header = std::u16string(kSceneHeader)) {
  ZQ_SlideShow_Light root;
  for (int i = 0; i < slides; ++i) {
    auto s = std::make_unique<ZQ_SlideContainer>();
    auto layer = MakeSafe<ZQ_2D_Light>();
    layer->ImageLink().SetKey(kPictureKey);
    s->SetLight(layer);
    // One digit is enough for the few slides used here; i above 9 would run past the digits into
    // other characters.
    s->Name().Store(u"Slide " + std::u16string(1, char16_t(u'0' + i)));
    root.Slides().emplace_back(std::move(s));
  }
  ZQ_DocResManager manager;
  ResourceRecord picture(kPictureKey.name);
  picture.SetData(TinyPng());
  manager.Tables().rawRecords[kPictureKey] = {picture};
  WriteBuffer out;
  ArchiveHolder ar = MakeWritingArchive(out);
  ar->WriteWString(header);
  {
    // The manager is the thread's current one for both saves. The order header, root, manager is
    // the order in which WrittenDocumentsReadBackTheSame takes the pieces apart again.
    ScopedDocResManager writing(&manager);
    root.Save(ar);
    manager.Save(ar);
  }
  return out.Take();
}

// Runs f and gives the ZQ_Error's message, or "no error" / "code".
template <class F>
std::u16string ErrorOf(F f) {
  // An opening can fail in two ways: with a ZQ_Error that carries a message, or with a bare
  // uint32_t code. An exception of another type is not caught here and fails the calling test.
  try {
    f();
  } catch (const ZQ_Error& e) {
    return e.Message();
  } catch (uint32_t code) {
    return code == kSceneOpeningCode ? u"<opening code>" : u"<other code>";
  }
  return u"<no error>";
}

struct OpenerFixture : ::testing::Test {
  testsupport::TempDir dir;
  OpenerFixture() { RegisterSceneClasses(); }
  // The thread, not the fixture, holds the current manager, so without this release one test's
  // manager would still be current when the next one starts.
  ~OpenerFixture() override { ReleaseThreadDocResManager(); }

  std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::path p = dir.path() / name;
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before its path is returned. An existing file of that name is overwritten, which lets the
    // damaged cases share one name.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }
};

// The resource table stores a bare pointer and size into these bytes, so they are static and
// outlive the call. The header text is deliberately not a scene header: reading it as a resource
// must still succeed.
const std::vector<uint8_t>& EmbeddedDocument() {
  static const std::vector<uint8_t> bytes = SceneBytes(1, u"Not the header at all");
  return bytes;
}

// An entry whose id is in the table but which has no bytes, as opposed to an id that is not listed
// at all.
const res::ProgramResourceEntry kTable[] = {
    {u"DZQ", 0, 951, nullptr, 0},
};

TEST_F(OpenerFixture, MemoryOpeningGivesTheRootAndInstallsItsManager) {
  const std::vector<uint8_t> bytes = SceneBytes(2);
  auto root = LoadSceneFromMemory(bytes);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->Slides().size(), 2u);
  EXPECT_EQ(root->Slides()[1]->Name().Value(), u"Slide 1");
  ASSERT_NE(root->Slides()[0]->Light(), nullptr);
  EXPECT_EQ(root->Slides()[0]->Light()->ImageLink().Key(), kPictureKey);
  ASSERT_NE(root->DocResManager(), nullptr);
  // The root's shared handle, the thread's handle, the raw current pointer and the slot, which is
  // typed by the base class, must all name the same object.
  EXPECT_EQ(root->DocResManager(), CurrentDocResManagerHandle());
  EXPECT_EQ(ZQ_DocResManager::Current(), root->DocResManager().get());
  EXPECT_EQ(DocResManagerSlot::Get(), static_cast<TPX_DocResManager*>(root->DocResManager().get()));
  // The picture the layer shows came with the document.
  const auto& raw = root->DocResManager()->Tables().rawRecords;
  ASSERT_TRUE(raw.count(kPictureKey));
  EXPECT_EQ(raw.at(kPictureKey).front().Size(), TinyPng().size());
}

TEST_F(OpenerFixture, ResourceOpeningIgnoresTheHeaderAndMissingOnesThrowTheCode) {
  static const res::ProgramResourceEntry table[] = {
      {u"DZQ", 0, 950, EmbeddedDocument().data(), EmbeddedDocument().size()},
      kTable[0],
  };
  static const res::ProgramResourceRegistration registration(table);
  auto root = LoadSceneFromResource(950);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Slides().size(), 1u);

  // 951 is listed with null data and 952 is not in the table; both must end in the same plain
  // number, not in a ZQ_Error.
  for (uint16_t id : {uint16_t(951), uint16_t(952)}) {
    try {
      LoadSceneFromResource(id);
      ADD_FAILURE() << id;
    } catch (uint32_t code) {
      EXPECT_EQ(code, 0x8200000Bu) << id;
    } catch (...) {
      ADD_FAILURE() << "not the plain opening code: " << id;
    }
  }
  EXPECT_EQ(CurrentDocResManagerHandle(), root->DocResManager()) << "failed openings changed nothing";
}

TEST_F(OpenerFixture, FileOpeningChecksTheHeaderAndAcceptsAnyName) {
  auto kwd = Write("scene.kwd", SceneBytes(1));
  // The name does not end in .kwd, so success shows that the extension is not looked at.
  auto other = Write("scene.KWD.backup", SceneBytes(1));
  EXPECT_EQ(LoadSceneFromFile(kwd)->Slides().size(), 1u);
  EXPECT_EQ(LoadSceneFromFile(tpx_string(u"") + plat::FromUtf8(other.string()))->Slides().size(), 1u);

  // Only the header text differs from a readable document, so the message can come from nothing
  // but the header check.
  auto outdated = Write("old.kwd", SceneBytes(1, u"VRL v 3.0.0"));
  EXPECT_EQ(ErrorOf([&] { LoadSceneFromFile(outdated); }),
            u"Cannot open file: Outdated file format.\nPlease resave the project file with Loomcraft 2.5.9");
  // The same bytes embedded are read without complaint.
  EXPECT_EQ(LoadSceneFromMemory(SceneBytes(1, u"VRL v 3.0.0"))->Slides().size(), 1u);

  EXPECT_EQ(ErrorOf([&] { LoadSceneFromFile(dir.path() / "missing.kwd"); }), u"<opening code>");
  EXPECT_EQ(ErrorOf([&] { LoadSceneFromFile(dir.path()); }), u"<opening code>") << "a folder";
  // /dev/zero opens without trouble and supplies zero bytes without end, so a reader that waited
  // for the end of the file would never return.
  EXPECT_EQ(ErrorOf([&] { LoadSceneFromFile(std::filesystem::path("/dev/zero")); }), u"<opening code>");
}

// A FIFO named as the scene file is refused at once, never waited on.
TEST_F(OpenerFixture, AFifoIsRefusedWithoutWaiting) {
  const std::filesystem::path fifo = dir.path() / "fifo.kwd";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, so the opening runs on its
  // own thread and this one can time it.
  auto opened = std::async(std::launch::async, [&] { return ErrorOf([&] { LoadSceneFromFile(fifo); }); });
  // Only a safety net: a blocked open is released by a writer, and fails.
  if (opened.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // With O_NONBLOCK this open cannot hang in turn: it fails at once if no reader has the FIFO
    // open.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ADD_FAILURE() << "opening a FIFO blocked";
    opened.wait();
    if (writer >= 0) ::close(writer);
  }
  EXPECT_EQ(opened.get(), u"<opening code>");
}

TEST_F(OpenerFixture, DamagedDocumentsGiveTheDocumentError) {
  const std::u16string wrong(kWrongFileFormat);
  const std::vector<uint8_t> good = SceneBytes(1);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::u16string message;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, wrong});
  cases.push_back({"no slides", SceneBytes(0), wrong});
  {
    Bytes b;
    // The root announces one slide, and the class name in that slide's header is not registered.
    // The expected message is the general text with the name on a second line.
    b.Str(u"VRL v 4.0.0").Header(u"ZQ_SlideShow_Light", 1).U32(1).Header(u"ZQ_NoSuchSlide", 6).U32(0);
    cases.push_back({"unknown slide class", b.Data(), wrong + u"\nUnknown class: ZQ_NoSuchSlide"});
  }
  {
    Bytes b;
    b.Str(u"VRL v 4.0.0").Header(u"ZQ_SlideShow_Light", 1).U32(0xFFFFFFF0u);
    cases.push_back({"slide count beyond the bytes", b.Data(), wrong});
  }
  {
    Bytes b;
    b.Str(u"VRL v 4.0.0").Header(u"ZQ_SlideShow_Light", 1).U32(1).Header(u"ZQ_SlideContainer", 6);
    // The slide's own fields and its layer are valid here; the failure comes only at the first
    // entry of the object list.
    b.I32(0).F32(1).F32(1).F32(10).I32(0).Str(u"").Header(u"ZQ_2D_Light", 1).U32(1).Header(u"ZQ_Fish", 3);
    cases.push_back({"unknown scene object", b.Data(), wrong + u"\nUnknown class: ZQ_Fish"});
  }
  {
    // A DocString whose 32-bit length claims far more than there is.
    Bytes huge;
    huge.Str(u"VRL v 4.0.0").U8(0xFF).U8(0xFE).U8(0xFF).U8(0xFF).U16(0xFFFF).U32(0x7FFFFFFF);
    cases.push_back({"huge class name", huge.Data(), wrong});
  }
  // Every truncation of a whole document.
  for (size_t n = 0; n < good.size(); n += (n < 200 ? 1 : 37)) {
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + n), wrong});
  }

  // A known manager is made current first, so each failure below can be checked for leaving both
  // the handle and the slot as they were.
  auto before = std::make_shared<ZQ_DocResManager>();
  InstallDocResManager(before);
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { LoadSceneFromMemory(c.bytes); }), c.message) << c.what << " " << c.bytes.size();
    EXPECT_EQ(CurrentDocResManagerHandle(), before) << c.what;
    EXPECT_EQ(DocResManagerSlot::Get(), before.get()) << c.what;
  }
  // Files: the same, and a failed file opening keeps the manager too.
  for (size_t i = 0; i < cases.size(); i += 7) {
    std::vector<uint8_t> bytes = cases[i].bytes;
    auto p = Write("damaged.kwd", bytes);
    EXPECT_EQ(ErrorOf([&] { LoadSceneFromFile(p); }), cases[i].message) << cases[i].what;
    EXPECT_EQ(CurrentDocResManagerHandle(), before);
  }
}

TEST_F(OpenerFixture, TwoFileOpeningsOnOneThreadDeleteTheFirstManager) {
  auto p = Write("scene.kwd", SceneBytes(1));
  // A weak pointer watches the manager without keeping it alive, so expired() tells exactly when
  // the last holder let go.
  std::weak_ptr<ZQ_DocResManager> first;
  {
    auto root = LoadSceneFromFile(p);
    first = root->DocResManager();
  }
  ASSERT_FALSE(first.expired()) << "the thread still holds its current manager";
  auto second = LoadSceneFromFile(p);
  EXPECT_TRUE(first.expired()) << "replaced, and no root uses it";
  EXPECT_EQ(ZQ_DocResManager::Current(), second->DocResManager().get());

  // A replaced manager still used by its root stays until the root goes.
  std::weak_ptr<ZQ_DocResManager> used = second->DocResManager();
  // The third opening takes the thread's hold away from the second manager, which leaves the
  // second root as its only holder.
  auto third = LoadSceneFromFile(p);
  EXPECT_FALSE(used.expired());
  EXPECT_EQ(ZQ_DocResManager::Current(), third->DocResManager().get());
  second.reset();
  EXPECT_TRUE(used.expired());
}

TEST_F(OpenerFixture, ASceneOpenedOnALoaderThreadIsHandedOn) {
  const std::vector<uint8_t> bytes = SceneBytes(1);
  std::unique_ptr<ZQ_SlideShow_Light> root;
  std::thread loader([&] {
    root = LoadSceneFromMemory(bytes);
    ReleaseThreadDocResManager();  // the root keeps it
  });
  // The join comes before root is read, since the loader thread writes that variable.
  loader.join();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(DocResManagerSlot::Get(), nullptr) << "another thread's slot";
  InstallDocResManager(root->DocResManager());
  EXPECT_EQ(ZQ_DocResManager::Current(), root->DocResManager().get());
  std::weak_ptr<ZQ_DocResManager> m = root->DocResManager();
  // Two holders remain at this point, the root and this thread. The root goes first, and the
  // manager must last until the thread releases it too.
  root.reset();
  EXPECT_FALSE(m.expired()) << "current here";
  ReleaseThreadDocResManager();
  EXPECT_TRUE(m.expired());
  EXPECT_EQ(DocResManagerSlot::Get(), nullptr);
}

TEST_F(OpenerFixture, WrittenDocumentsReadBackTheSame) {
  const std::vector<uint8_t> bytes = SceneBytes(3);
  auto root = LoadSceneFromMemory(bytes);
  const std::vector<uint8_t> again = SaveSceneDocument(*root, *root->DocResManager());
  EXPECT_EQ(again, bytes);
  // The pieces one by one.
  ResourceBuffer in(bytes.data(), bytes.size());
  ArchiveHolder ar = MakeReadingArchive(in);
  EXPECT_EQ(ar.Read<tpx_string>(), kSceneHeader);
  // The root read here is a temporary and is gone after the statement; the manager is read on its
  // own from the bytes that follow.
  EXPECT_EQ(ReadSlideShowRoot(ar)->Slides().size(), 3u);
  auto manager = ReadDocResManager(ar);
  EXPECT_EQ(manager->Tables().rawRecords.count(kPictureKey), 1u);
  EXPECT_EQ(in.BytesLeft(), 0u) << "the manager ends the document";
}

}  // namespace
