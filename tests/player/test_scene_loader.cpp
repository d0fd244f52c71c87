/*
 * Drives the loader that opens a scene on a thread of its own, and the player that takes the
 * result in. Each loader test hands Start an opener that fills a LoadedScene or throws, then waits
 * for the result or stops the load. The last test lets the player start the load and pick the
 * result up at a rendered frame. The openers write to the test's locals by reference, so a load
 * has to be waited for or stopped before those locals go out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "document/load_stop.h"
#include "platform/gfx/image_write.h"
#include "document/zq_error.h"
#include "player/scene_loader.h"
#include "player_test_util.h"

using namespace std::chrono_literals;
using player::LoadedScene;
using player::SceneLoader;
using playertest::Mon;
using playertest::PlayerRig;
using playertest::TempDir;

namespace {

TEST(SceneLoader, RunsOnItsOwnThreadAndHandsTheResultOnce) {
  SceneLoader loader;
  std::thread::id loaderThread;
  RenderContext* contextThere = nullptr;
  // The opener writes two plain locals without a lock. They are read after Wait has returned, when
  // the opener is done with them.
  loader.Start("a.kwd", [&](const std::filesystem::path&, LoadedScene&) {
    loaderThread = std::this_thread::get_id();
    contextThere = RenderContextSlot::Get();
  });
  std::optional<LoadedScene> r = loader.Wait();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok);
  // The thread opened the scene with a render context of its own, handed over with it.
  ASSERT_NE(contextThere, nullptr);
  EXPECT_EQ(r->context.get(), contextThere);
  EXPECT_EQ(r->path, "a.kwd");
  EXPECT_NE(loaderThread, std::this_thread::get_id());
  // Wait has already taken the result, so a second take finds nothing.
  EXPECT_FALSE(loader.TakeFinished());
}

TEST(SceneLoader, FailureCarriesTheMessage) {
  SceneLoader loader;
  // The exception stays on the loader thread: it comes back as a result with ok false and its
  // message in error, so Wait itself throws nothing.
  loader.Start("b.kwd", [](const std::filesystem::path&, LoadedScene&) { ThrowWrongFormat(); });
  std::optional<LoadedScene> r = loader.Wait();
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->error, "Cannot open file: Wrong file format.");
}

TEST(SceneLoader, StopDropsARunningLoad) {
  SceneLoader loader;
  std::atomic<bool> release{false};
  // This opener passes no checkpoint, so a stop request cannot end it; it returns once release is
  // set.
  loader.Start("c.kwd", [&](const std::filesystem::path&, LoadedScene&) {
    while (!release) std::this_thread::sleep_for(1ms);
  });
  EXPECT_TRUE(loader.Busy());
  // Stop holds up the thread that calls it while the opener still runs, so a second thread has to
  // let the opener go. Without it the test would hang.
  std::thread t([&] {
    std::this_thread::sleep_for(20ms);
    release = true;
  });
  loader.Stop();
  t.join();
  EXPECT_FALSE(loader.Busy());
  EXPECT_FALSE(loader.TakeFinished());
}

// Stop calls the load off: it reads nothing after its next checkpoint.
TEST(SceneLoader, StopEndsTheLoadAtItsNextCheckpoint) {
  SceneLoader loader;
  std::atomic<uint64_t> passed{0};
  // The loop has no exit of its own: the exception LoadCheckpoint throws after a stop is the way
  // out.
  loader.Start("endless.kwd", [&](const std::filesystem::path&, LoadedScene&) {
    for (;;) {
      LoadCheckpoint();
      // Counted after the checkpoint has returned, so the one that throws is not in passed. This
      // thread alone writes it, so the separate read and write lose nothing.
      passed = passed + 1;
      std::this_thread::sleep_for(1ms);
    }
  });
  // Taken while the load runs and shared, so its counters can still be read after Stop has dropped
  // the load.
  std::shared_ptr<LoadStop> stop = loader.CurrentStop();
  ASSERT_TRUE(stop);
  while (passed < 3) std::this_thread::sleep_for(1ms);
  loader.Stop();
  EXPECT_FALSE(loader.Busy());
  EXPECT_FALSE(loader.TakeFinished()) << "a load called off leaves nothing";
  EXPECT_TRUE(stop->StopRequested());
  // If the stop comes after 5 steps, passed is 5 and the sixth checkpoint throws, so Checkpoints
  // gives 6.
  EXPECT_EQ(stop->Checkpoints(), passed + 1) << "only the checkpoint that threw came after the last step";
}

// A scene document whose slide shows a 64 x 32 picture it carries.
std::vector<uint8_t> PictureScene() {
  RegisterAllClasses();
  gfx::Pixels grey;
  grey.width = 64;
  grey.height = 32;
  grey.rgba.assign(64 * 32 * 4, 0x80);
  const std::vector<uint8_t> png = gfx::EncodePng(grey);
  ZQ_SlideShow_Light root;
  ZQ_DocResManager manager;
  auto slide = std::make_unique<ZQ_SlideContainer>();
  auto layer = MakeSafe<ZQ_2D_Light>();
  // The same key goes into the layer's link and the manager's raw records; that is what ties the
  // slide to its picture.
  const FileLinkKey key{u"grey.png", 0};
  layer->ImageLink().SetKey(key);
  ResourceRecord picture(key.name);
  // The record holds the PNG file's bytes, not pixels, so opening the scene leaves a picture to
  // decode.
  picture.SetData(png.data(), uint32_t(png.size()));
  manager.Tables().rawRecords[key] = {picture};
  slide->SetLight(std::move(layer));
  root.Slides().emplace_back(std::move(slide));
  return SaveSceneDocument(root, manager);
}

// The slides' pictures are decoded on the loader thread, before the scene is
// handed over; a stop asked for before them leaves them undecoded.
TEST(SceneLoader, TheSlidesPicturesAreDecodedOnTheLoaderThreadBetweenCheckpoints) {
  // The device is declared before the loader and the results, so it outlives the textures they
  // hold.
  gfx::RecordingDevice device{64, 64};
  ScopedCurrentDevice current(&device);
  TempDir dir;
  const std::vector<uint8_t> bytes = PictureScene();
  playertest::WriteAll(dir.path() / "picture.kwd", std::string(bytes.begin(), bytes.end()));
  SceneLoader loader;
  // The player's own file opener runs here, so the decoding tested is the step a real load takes.
  loader.Start(dir.path() / "picture.kwd", player::DefaultSceneOpeners().fromFile);
  std::optional<LoadedScene> r = loader.Wait();
  ASSERT_TRUE(r && r->ok) << (r ? r->error : "");
  const TextureSet& set = r->manager->Tables().textureSets.at({u"grey.png", 0});
  ASSERT_EQ(set.textures.size(), 1u);
  EXPECT_TRUE(set.textures.front());
  EXPECT_EQ(set.width, 64u);
  EXPECT_EQ(r->manager->Budget()->Used(), 64u * 32u * 4u) << "the texture holds its bytes";

  // Shared with the scene's manager, so the bytes in use can be read after the failed load has let
  // the scene go.
  std::shared_ptr<gfx::PictureBudget> budget;
  // Starts true, so an opener that ends before the decoding step fails the test instead of passing
  // it by default.
  bool decodedAfterStop = true;
  loader.Start("stopped.kwd", [&](const std::filesystem::path&, LoadedScene& out) {
    out.root = LoadSceneFromMemory(bytes);
    budget = ZQ_DocResManager::Current()->Budget();
    // Asked for from inside the opener, so the stop falls at a known point: the scene is read, its
    // pictures are not yet decoded.
    loader.CurrentStop()->RequestStop();
    // A picture already being decoded ends between its rows.
    gfx::Pixels tall;
    tall.width = 8;
    tall.height = 300;
    tall.rgba.assign(8 * 300 * 4, 0x40);
    // The stopped decode comes back as a null texture. Had it thrown, the flag would have stayed
    // true.
    decodedAfterStop = TextureFromMemory(gfx::EncodePng(tall), budget).texture != nullptr;
    player::DecodeSlidePictures(*out.root);
  });
  r = loader.Wait();
  ASSERT_TRUE(r);
  // A stop requested on the LoadStop still delivers a failed result to Wait, while loader.Stop
  // leaves no result at all.
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->error, "the load was called off");
  EXPECT_FALSE(decodedAfterStop);
  ASSERT_TRUE(budget);
  EXPECT_EQ(budget->Used(), 0u) << "no picture was kept after the stop";
}

TEST(SceneLoader, CheckSceneFileAcceptsOnlyRegularFiles) {
  TempDir dir;
  // Three bytes are enough to pass: the check looks at what kind of file it is, not at whether a
  // whole scene is in it.
  playertest::WriteAll(dir.path() / "s.kwd", "VRL");
  EXPECT_NO_THROW(player::CheckSceneFile(dir.path() / "s.kwd"));
  EXPECT_THROW(player::CheckSceneFile(dir.path() / "missing.kwd"), ZQ_Error);
  EXPECT_THROW(player::CheckSceneFile(dir.path()), ZQ_Error);
  // The path exists and can be opened, but it is a device, so a test for existence alone would let
  // it through.
  EXPECT_THROW(player::CheckSceneFile("/dev/null"), ZQ_Error);
}

TEST(SceneLoader, PlayerSwapsTheLoadedSceneInAtTheNextFrameMove) {
  PlayerRig rig;
  ASSERT_TRUE(rig.Init({Mon(0, 0, 64, 64)}, sys::Rect{0, 0, 64, 64}));
  std::atomic<bool> release{false};
  player::SceneOpeners openers = playertest::TestSceneOpeners();
  openers.fromFile = [&](const std::filesystem::path&, LoadedScene& out) {
    while (!release) std::this_thread::sleep_for(1ms);
    out.root = playertest::OpenTestScene();
    // The document manager belongs to the loader thread. It is moved into the result so that it
    // goes to the player together with the scene.
    out.manager = ReleaseThreadDocResManager();
  };
  rig.player.SetSceneOpeners(openers);
  rig.player.SetPicturePosition(player::kPicFit);
  rig.player.OpenSceneFile("scene.kwd");
  // release is still false, so this frame is sure to come before the load ends.
  EXPECT_TRUE(rig.driver.Render3DEnvironment());
  EXPECT_FALSE(rig.player.HasScene());  // black while loading
  release = true;
  // One deadline covers both waits below: a load that hangs ends in failed expectations after 10
  // s, not in an endless test.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (rig.player.IsLoading() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  // The end of loading alone shows no scene; the swap happens in this frame, on the thread that
  // renders.
  EXPECT_TRUE(rig.driver.Render3DEnvironment());
  EXPECT_TRUE(rig.player.HasScene());
  ASSERT_NE(rig.player.SceneContext(), nullptr);
  EXPECT_EQ(RenderContextSlot::Get(), rig.player.SceneContext());
  EXPECT_EQ(rig.player.PicturePosition(), player::kPicFit);
  EXPECT_EQ(rig.player.LastPasses().size(), 1u);

  // After a device reset the file is loaded again; a failure then is only logged.
  int failures = 0;
  rig.player.SetLoadFailedHandler([&](const std::string&) { ++failures; });
  openers.fromFile = [](const std::filesystem::path&, LoadedScene&) { ThrowWrongFormat(); };
  rig.player.SetSceneOpeners(openers);
  // The next frame finds the device lost and starts the reload; the frame after the wait takes in
  // its failure.
  rig.device->SimulateLoss();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(rig.driver.Render3DEnvironment());
  while (rig.player.IsLoading() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(rig.driver.Render3DEnvironment());
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(rig.player.HasScene());
  EXPECT_EQ(failures, 0);
}

}  // namespace
