// Losable objects and their registry, render-target pairs, the off-screen
// and blur surfaces (pass order on the recording device, a blurred dot on
// the GL device), the texture helpers.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "scene/resman/doc_res_manager.h"
#include "scene/resman/document_budget.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/recording_device.h"
#include "platform/text.h"
#include "scene/render/current_device.h"
#include "scene/render/render_surfaces.h"
#include "scene/render/vertex_formats.h"

namespace {

// A file that cannot be opened gives an empty string and no error here; the tests notice it when
// they assert on the effect made from the text.
std::string BlurSource() {
  std::ifstream in(std::string(DP_TEST_DATA_DIR) + "/../../resources/common_res/blur.fx");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts the notifications it gets and can append itself to a log shared by several probes, which
// exposes the order of the calls.
class Probe final : public TPX_LosableObj {
 public:
  explicit Probe(std::vector<const Probe*>* log = nullptr) : log_(log) {}
  // The copy goes through the base class, which gives it an id and a registration of its own. It
  // shares the log but starts with zero counts and no victim.
  Probe(const Probe& other) : TPX_LosableObj(other), log_(other.log_) {}
  void OnLostDevice() override {
    ++lost;
    if (log_) log_->push_back(this);
    if (victim) victim.reset();  // a handler that destroys another object
  }
  void OnResetDevice() override { ++reset; }
  int lost = 0, reset = 0;
  std::unique_ptr<Probe> victim;

 private:
  // Not owned and may be null; a log must outlive the notifications sent to its probes.
  std::vector<const Probe*>* log_;
};

TEST(LosableObjects, RegistryOrderIsTheGuidStringOrder) {
  ZQ_DocResManager manager;
  // Has to be current before the probes are made, since an object joins the registry of the
  // manager current at its construction.
  ScopedDocResManager slot(&manager);
  std::vector<const Probe*> log;
  std::vector<std::unique_ptr<Probe>> probes;
  for (int i = 0; i < 6; ++i) probes.push_back(std::make_unique<Probe>(&log));
  EXPECT_EQ(manager.Registry().Size(), 6u);
  manager.Registry().OnLostDevice();
  ASSERT_EQ(log.size(), 6u);
  // Strictly less, so two probes with the same id would fail as well as two in the wrong order.
  for (size_t i = 0; i + 1 < log.size(); ++i) EXPECT_LT(log[i]->LosableId(), log[i + 1]->LosableId());
  // 38 characters is the length of a GUID string with hyphens and braces.
  EXPECT_EQ(probes[0]->LosableId().name.size(), 38u);
  EXPECT_EQ(probes[0]->LosableId().id, 0);
}

TEST(LosableObjects, EachLeavesTheRegistryItJoined) {
  Probe unregistered;  // no manager on the thread
  EXPECT_EQ(unregistered.Registry(), nullptr);
  ZQ_DocResManager a, b;
  // The lambda confines manager a to the construction; once it returns, no manager is current
  // again.
  auto probe = [&] {
    ScopedDocResManager slot(&a);
    return std::make_unique<Probe>();
  }();
  Probe copy = [&] {
    ScopedDocResManager slot(&b);
    // The returned temporary is built directly in the variable, so the address that registers is
    // the final one and b ends up with a single entry.
    return Probe(*probe);
  }();
  EXPECT_NE(copy.LosableId(), probe->LosableId()) << "a copy is an object of its own";
  EXPECT_EQ(copy.Registry(), &b.Registry());
  ScopedDocResManager slot(&b);
  probe.reset();  // destroyed while b is current: it still leaves a
  EXPECT_EQ(a.Registry().Size(), 0u);
  EXPECT_EQ(b.Registry().Size(), 1u);
}

TEST(LosableObjects, RegisteringNullUnregistersTheKey) {
  ZQ_DocResManager manager;
  ScopedDocResManager slot(&manager);
  Probe a, b;
  manager.Registry().Register(a.LosableId(), &a);  // a second entry under the same key
  // One entry for a, one for b, and the second one for a.
  EXPECT_EQ(manager.Registry().Size(), 3u);
  // A null object removes every entry under the key, not just the latest: the size drops from 3 to
  // 1 and a forgets its registry.
  manager.Registry().Register(a.LosableId(), nullptr);
  EXPECT_EQ(manager.Registry().Size(), 1u);
  EXPECT_FALSE(manager.Registry().Contains(&a));
  EXPECT_EQ(a.Registry(), nullptr);
  manager.Registry().OnResetDevice();
  EXPECT_EQ(a.reset, 0);
  EXPECT_EQ(b.reset, 1);
}

TEST(LosableObjects, RegistryGoneFirstAndObjectsDestroyedDuringTheWalk) {
  auto registryOwner = std::make_unique<ZQ_DocResManager>();
  std::unique_ptr<Probe> survivor;
  Probe* killer = nullptr;
  Probe* victimRaw = nullptr;
  {
    ScopedDocResManager slot(registryOwner.get());
    survivor = std::make_unique<Probe>();
    auto k = std::make_unique<Probe>();
    // The victim registers as an object of its own while the killer owns it, so the walk has an
    // entry for both.
    k->victim = std::make_unique<Probe>();
    victimRaw = k->victim.get();
    // From here the raw pointer owns the killer, which is deleted by hand at the end of the test,
    // after the registry is gone.
    killer = k.release();
  }
  // Whichever of killer and victim comes first, the victim is never called
  // after it is gone.
  bool victimFirst = victimRaw->LosableId() < killer->LosableId();
  // The killer's handler destroys the victim during this call, and the victim's destructor takes
  // its entry out of the registry that is being walked. The walk has to survive that and still
  // reach the survivor.
  registryOwner->Registry().OnLostDevice();
  EXPECT_EQ(killer->lost, 1);
  EXPECT_EQ(survivor->lost, 1);
  EXPECT_EQ(killer->victim, nullptr);
  (void)victimFirst;
  // A registry that dies first clears the link in its remaining objects, so their destructors have
  // nothing left to unregister from.
  registryOwner.reset();
  EXPECT_EQ(survivor->Registry(), nullptr) << "the registry went first";
  survivor.reset();
  delete killer;
}

// A renderer that draws its screen quad over the whole current target, with
// texel centres on pixel centres.
class QuadRenderer final : public SurfaceRenderer {
 public:
  explicit QuadRenderer(gfx::Device& device) : device_(device) {}
  // Push and pop are just logged and leave the device alone, so any change of render target seen
  // in the tests was made by the surface itself.
  void PushRenderTarget(int32_t w, int32_t h, int32_t position) override {
    log.push_back("push " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(position));
  }
  void PopRenderTarget() override { log.push_back("pop"); }
  void DrawScreenQuadWithEffect(gfx::Effect& effect) override {
    gfx::SurfaceDesc d = device_.GetRenderTargetDesc();
    // Pixel centres lie on whole coordinates here. A target 100 wide is covered from -0.5 to 99.5,
    // which takes in the centres 0 to 99 and puts each texel centre on one of them.
    DrawRect(-0.5f, -0.5f, float(d.width) - 0.5f, float(d.height) - 0.5f, 0xFFFFFFFF, &effect);
  }
  void DrawRect(float x0, float y0, float x1, float y1, uint32_t color, gfx::Effect* effect = nullptr) {
    // Strip order: bottom left, top left, bottom right, top right. y grows downwards, so y1 is the
    // bottom edge and has v = 1.
    DX_V::RhwCT v[4] = {{x0, y1, 0, 1, color, 0, 1}, {x0, y0, 0, 1, color, 0, 0}, {x1, y1, 0, 1, color, 1, 1},
                        {x1, y0, 0, 1, color, 1, 0}};
    auto vb = device_.CreateVertexBuffer(sizeof v, gfx::UsageWriteOnly, DX_V::RhwCT::kFVF);
    std::memcpy(vb->Lock(), v, sizeof v);
    vb->Unlock();
    device_.SetFVF(DX_V::RhwCT::kFVF);
    device_.SetStreamSource(0, vb, 0, sizeof(DX_V::RhwCT));
    // Stays 1 without an effect, so a plain rectangle is drawn once; an effect's Begin replaces it
    // with the number of its passes.
    uint32_t passes = 1;
    if (effect) effect->Begin(&passes);
    for (uint32_t p = 0; p < passes; ++p) {
      if (effect) effect->BeginPass(p);
      device_.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
      if (effect) effect->EndPass();
    }
    if (effect) effect->End();
  }
  std::vector<std::string> log;

 private:
  gfx::Device& device_;
};

// The order of the members matters: the device is built first and destroyed last, because the
// other two refer to it.
class RecordedSurfaceTest : public testing::Test {
 protected:
  gfx::RecordingDevice device{800, 600};
  ScopedCurrentDevice current{&device};
  QuadRenderer renderer{device};
};

TEST_F(RecordedSurfaceTest, BlurTargetsAreReducedByAtMostEightyPercent) {
  struct Case {
    uint32_t w, h, percent, rw, rh;
  } cases[] = {{800, 600, 50, 400, 300}, {800, 600, 95, 160, 120}, {1, 1, 80, 1, 1}, {3, 200, 50, 1, 100}};
  for (const Case& c : cases) {
    TPX_BlurSurface blur;
    blur.baseWidth = c.w;
    blur.baseHeight = c.h;
    blur.reductionPercent.SetValue(c.percent);  // every change makes the targets again
    EXPECT_EQ(blur.ReducedWidth(), c.rw) << c.w << " " << c.percent;
    EXPECT_EQ(blur.ReducedHeight(), c.rh);
    ASSERT_TRUE(blur.TargetA());
    EXPECT_EQ(blur.TargetA()->Width(), c.rw);
  }
}

TEST_F(RecordedSurfaceTest, BlurRunsTwoPassesAndTwoPerExtraRound) {
  std::string error;
  std::shared_ptr<gfx::Effect> fx = device.CreateEffect(BlurSource(), "blur", &error);
  ASSERT_TRUE(fx) << error;
  TPX_BlurSurface blur;
  blur.effect = fx;
  blur.baseWidth = 200;
  blur.baseHeight = 100;
  // Leaves 100 x 50 of the 200 x 100 base; those are the sizes the push and the effect's TexW and
  // TexH must show.
  blur.reductionPercent.SetValue(50);
  struct Case {
    uint32_t extra;
    std::vector<std::string> techniques;
  } cases[] = {{0, {"GaussianBlurVFirst", "GaussianBlurH"}},
               {2, {"GaussianBlurVFirst", "GaussianBlurH", "GaussianBlurV", "GaussianBlurH", "GaussianBlurV",
                    "GaussianBlurH"}}};
  for (const Case& c : cases) {
    device.ClearRecords();
    renderer.log.clear();
    auto backBuffer = device.GetRenderTarget(0);
    blur.BeginRender(renderer);
    EXPECT_EQ(device.GetRenderTarget(0)->GetTexture(), blur.TargetA());
    TextureRef out = blur.EndRenderBlurred(renderer, c.extra);
    // The passes alternate between the two targets and their number is even, so the result ends in
    // A whatever the number of rounds.
    EXPECT_EQ(out, blur.TargetA());
    EXPECT_EQ(device.GetRenderTarget(0), backBuffer) << "the previous target is back";
    // One push and one pop enclose the drawing and all the blur passes; extra rounds add none.
    EXPECT_EQ(renderer.log, (std::vector<std::string>{"push 100x50 3", "pop"}));
    std::vector<std::string> techniques;
    for (const auto& d : device.Draws()) {
      techniques.push_back(d.technique);
      EXPECT_EQ(d.effectFloats.at("TexW"), std::vector<float>{100.0f});
      EXPECT_EQ(d.effectFloats.at("TexH"), std::vector<float>{50.0f});
      // Each pass reads the other target than the one it draws into.
      EXPECT_NE(d.effectTextures.at("Texture"), d.state.renderTarget->GetTexture());
    }
    EXPECT_EQ(techniques, c.techniques);
  }
  // Loss lets go of both targets, even the one the effect still names.
  device.ClearRecords();  // recorded draws hold the targets too
  // The order is part of the contract: the surface lets go of its targets after the loss, the
  // device is reset, and then the targets are made again.
  device.SimulateLoss();
  blur.OnLostDevice();
  EXPECT_FALSE(blur.TargetA());
  EXPECT_TRUE(device.Reset());
  blur.OnResetDevice();
  EXPECT_TRUE(blur.TargetA());
}

TEST_F(RecordedSurfaceTest, PrerenderSurfaceDrawsOffScreenAndSurvivesReset) {
  TPX_PrerenderSurface surface;
  surface.width = 64;
  surface.height = 32;
  // The same call that restores the surface after a loss also makes its texture the first time.
  surface.OnResetDevice();
  ASSERT_TRUE(surface.Texture());
  EXPECT_EQ(surface.Texture()->Height(), 32u);
  auto backBuffer = device.GetRenderTarget(0);
  surface.BeginRender(renderer);
  EXPECT_EQ(device.GetRenderTarget(0)->GetTexture(), surface.Texture());
  // No depth surface is bound while drawing off screen.
  EXPECT_EQ(device.GetDepthStencilSurface(), nullptr);
  EXPECT_EQ(surface.EndRender(renderer), surface.Texture());
  EXPECT_EQ(device.GetRenderTarget(0), backBuffer);
  EXPECT_EQ(renderer.log, (std::vector<std::string>{"push 64x32 3", "pop"}));
  surface.OnLostDevice();
  EXPECT_FALSE(surface.Texture());
}

TEST_F(RecordedSurfaceTest, PairFlipsAndSizesItselfToTheCaptureRequest) {
  RenderTargetPair pair;
  // A side of zero is refused.
  EXPECT_FALSE(pair.Create(0, 10));
  ASSERT_TRUE(pair.Create(16, 8));
  EXPECT_EQ(pair.Current(), pair.Target(0));
  // Flip returns the target that was current until now, the one just drawn, then makes the other
  // one current and binds it on the device.
  EXPECT_EQ(pair.Flip(), pair.Target(0));
  EXPECT_EQ(pair.Index(), 1);
  EXPECT_EQ(device.GetRenderTarget(0)->GetTexture(), pair.Target(1));
  EXPECT_EQ(pair.Flip(), pair.Target(1));

  struct Case {
    uint32_t maxSide, factor;
    int32_t result, w, h;
  } cases[] = {{4096, 2, 1, 3840, 2160}, {2048, 2, 1, 1920, 1080}, {1000, 2, 0, 0, 0}, {4096, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    device.SetMaxRenderTargetSize(c.maxSide);
    SetCaptureSizeRequest({1920, 1080, c.factor});
    RenderTargetPair screen;
    EXPECT_EQ(screen.CreateScreenSized(), c.result) << c.maxSide;
    if (c.result) {
      EXPECT_EQ(screen.Width(), c.w);
      EXPECT_EQ(screen.Height(), c.h);
      EXPECT_TRUE(screen.Target(1));
    } else {
      EXPECT_FALSE(screen.Current());
    }
  }
  // The request outlives the pairs, so it is cleared to keep later tests from seeing it.
  SetCaptureSizeRequest({});
}

TEST_F(RecordedSurfaceTest, TargetsAreChargedToTheirBudgetAndRefusedPastIt) {
  const uint64_t pair = RenderTargetPair::PairBytes(1920, 1080);
  // Room for exactly two screen-sized pairs, so each step below can be followed to the byte.
  auto budget = gfx::PictureBudget::Make(pair * 2);
  RenderTargetPair held;
  held.SetBudget(budget);
  ASSERT_TRUE(held.Create(1920, 1080));
  EXPECT_EQ(held.ChargedBytes(), pair);
  EXPECT_EQ(budget->Used(), pair);

  // The capture asks for twice the screen; the budget has room for one
  // screen-sized pair only, and that is what is made.
  SetCaptureSizeRequest({1920, 1080, 2});
  RenderTargetPair capture;
  capture.SetBudget(budget);
  EXPECT_EQ(capture.CreateScreenSized(), 1);
  EXPECT_EQ(capture.Width(), 1920);
  EXPECT_EQ(budget->Used(), 2 * pair);

  // Nothing is left: a third pair has no targets and holds nothing.
  RenderTargetPair refused;
  refused.SetBudget(budget);
  // Even a small pair is refused now, because the budget is used up exactly.
  EXPECT_FALSE(refused.Create(16, 16));
  EXPECT_FALSE(refused.Current());
  EXPECT_FALSE(refused.Target(0));
  EXPECT_EQ(refused.CreateScreenSized(), 0);
  EXPECT_EQ(refused.ChargedBytes(), 0u);

  // Released targets give their bytes back; made again, they take them.
  capture.ReleaseTextures();
  // Just the held pair remains charged, which leaves room for the small pair that was refused a
  // moment ago.
  EXPECT_EQ(budget->Used(), pair);
  EXPECT_TRUE(refused.Create(16, 16));
  EXPECT_EQ(budget->Used(), pair + RenderTargetPair::PairBytes(16, 16));
  held.ReleaseTextures();
  refused.ReleaseTextures();
  EXPECT_EQ(budget->Used(), 0u);
  SetCaptureSizeRequest({});

  // The blur's two targets count the same way.
  TPX_BlurSurface blur;
  // One byte short of the 960 x 540 pair that a reduction of 50 percent asks for. At 60 percent
  // the targets are 1920 x 40 / 100 = 768 by 432, and they fit.
  blur.budget = gfx::PictureBudget::Make(RenderTargetPair::PairBytes(960, 540) - 1);
  blur.baseWidth = 1920;
  blur.baseHeight = 1080;
  blur.reductionPercent.Store(50u);
  blur.CreateTargets();
  EXPECT_FALSE(blur.TargetA());
  // A refusal keeps no partial charge for the first of the two targets.
  EXPECT_EQ(blur.budget->Used(), 0u);
  blur.reductionPercent.Store(60u);
  blur.CreateTargets();
  EXPECT_TRUE(blur.TargetA() && blur.TargetB());
  EXPECT_EQ(blur.budget->Used(), RenderTargetPair::PairBytes(768, 432));
  blur.OnLostDevice();
  EXPECT_EQ(blur.budget->Used(), 0u);
}

// The picture budget's charge of render targets is one of the document's
// bounds: with them switched off a target is made whatever its budget
// holds, so that a play with the bounds off shows what the targets cut.
TEST_F(RecordedSurfaceTest, WithTheBoundsOffTargetsAreMadeWhateverTheirBudgetHolds) {
  // The 16 x 16 pair below fills this completely, so any target made after it has to get past the
  // bound.
  auto budget = gfx::PictureBudget::Make(RenderTargetPair::PairBytes(16, 16));
  RenderTargetPair held;
  held.SetBudget(budget);
  ASSERT_TRUE(held.Create(16, 16));
  {
    ScopedBoundsOff off;
    RenderTargetPair pair;
    pair.SetBudget(budget);
    EXPECT_TRUE(pair.Create(1920, 1080));
    // With nothing charged, releasing these targets has nothing to give back, and the budget still
    // shows just the first pair.
    EXPECT_EQ(pair.ChargedBytes(), 0u);
    SetCaptureSizeRequest({1920, 1080, 2});
    // The full double size is made, where a tight budget would have led to the screen-sized pair.
    EXPECT_EQ(pair.CreateScreenSized(), 1);
    EXPECT_EQ(pair.Width(), 3840);
    SetCaptureSizeRequest({});
    TPX_BlurSurface blur;
    blur.budget = budget;
    blur.baseWidth = 1920;
    blur.baseHeight = 1080;
    blur.CreateTargets();
    EXPECT_TRUE(blur.TargetA() && blur.TargetB());
    EXPECT_EQ(budget->Used(), RenderTargetPair::PairBytes(16, 16)) << "targets charged with the bounds off";
    // The budget is not even asked: a request refused and then overruled would be counted here.
    EXPECT_EQ(budget->Refusals(), 0u);
  }
  // On again: the budget holds, as before.
  RenderTargetPair refused;
  refused.SetBudget(budget);
  EXPECT_FALSE(refused.Create(16, 16));
}

TEST(TextureHelpers, NextPowerOfTwoAndDescriptionsWithoutDevice) {
  // Exact powers stay as they are, others go up to the next one, and 0 stays 0.
  const std::pair<uint32_t, uint32_t> cases[] = {{1, 1}, {2, 2}, {3, 4}, {1000, 1024}, {1024, 1024}, {0, 0}};
  for (auto [n, p] : cases) EXPECT_EQ(NextPowerOfTwo(n), p) << n;
  // Without a current device the helpers answer with an empty description and a null texture.
  ScopedCurrentDevice none(nullptr);
  EXPECT_EQ(GetBackBufferDesc().width, 0u);
  EXPECT_EQ(CopyTextureResized(nullptr, 4, 4, gfx::Format::Unknown), nullptr);
}

// --- pixels through the GL device ----------------------------------------------

class GlSurfaceTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = gfx::GlDevice::CreateHeadless(32, 32, &error);
    // A fatal failure in SetUp skips the test body, so the tests can use the device without
    // checking it.
    ASSERT_TRUE(device) << "no headless GL context: " << error;
    SetCurrentDevice(device.get());
    // The quads are flat and may wind either way; with the depth test and culling off neither can
    // reject them.
    device->SetRenderState(gfx::RenderState::ZEnable, false);
    device->SetRenderState(gfx::RenderState::CullMode, gfx::Cull::None);
  }
  // Clears the current pointer before the fixture's member destroys the device it refers to.
  void TearDown() override { SetCurrentDevice(nullptr); }
  std::unique_ptr<gfx::GlDevice> device;
};

TEST_F(GlSurfaceTest, ADotSpreadsSymmetricallyAndStaysCentred) {
  std::string error;
  auto fx = device->CreateEffect(BlurSource(), "blur", &error);
  ASSERT_TRUE(fx) << error;
  QuadRenderer renderer(*device);
  TPX_BlurSurface blur;
  blur.effect = fx;
  blur.baseWidth = 32;
  blur.baseHeight = 32;
  blur.CreateTargets();
  blur.BeginRender(renderer);
  // From 15.5 to 16.5 the rectangle covers a single pixel centre, so the blurred picture is the
  // kernel itself.
  renderer.DrawRect(15.5f, 15.5f, 16.5f, 16.5f, 0xFFFFFFFF);  // pixel (16, 16)
  TextureRef out = blur.EndRenderBlurred(renderer, 0);
  ASSERT_TRUE(out);
  gfx::Pixels p = device->ReadPixels(*out->GetSurfaceLevel(0));
  // Pixels are packed as ARGB with red in bits 16 to 23. The dot is white, so one channel is
  // enough.
  auto red = [&](uint32_t x, uint32_t y) { return (p.At(x, y) >> 16) & 0xFF; };
  uint32_t centre = red(16, 16);
  // The centre weight 70/256 applies once vertically and once horizontally: 255 x 0.0748 is about
  // 19. The tolerance allows for rounding in the two passes.
  EXPECT_NEAR(int(centre), 19, 2) << "255 x (70/256)^2";
  // Up to three pixels out the values are above zero and fall with the distance. Left equals
  // right, above equals below, and across equals down, so a shift of half a texel in either pass
  // would show.
  for (uint32_t d = 1; d <= 3; ++d) {
    EXPECT_GT(red(16 + d, 16), 0u) << d;
    EXPECT_LT(red(16 + d, 16), red(16 + d - 1, 16)) << d;
    EXPECT_EQ(red(16 + d, 16), red(16 - d, 16)) << d;
    EXPECT_EQ(red(16, 16 + d), red(16, 16 - d)) << d;
    EXPECT_EQ(red(16 + d, 16), red(16, 16 + d)) << "the same kernel both ways";
    EXPECT_EQ(red(16 + d, 16 + d), red(16 - d, 16 - d)) << d;
  }
  // Five pixels away nothing arrives any more; the distance of four is left unchecked.
  EXPECT_EQ(red(16 + 5, 16), 0u);
  EXPECT_EQ(red(0, 0), 0u);
  EXPECT_EQ(device->GetRenderTarget(0), device->GetBackBuffer());
}

TEST_F(GlSurfaceTest, PairFilledFromATextureAndResizedCopies) {
  auto source = device->CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
  std::vector<uint8_t> red(4 * 4 * 4);
  for (size_t i = 0; i < red.size(); i += 4) red[i + 2] = 0xFF, red[i + 3] = 0xFF;  // B, G, R, A
  source->SetData(red);
  RenderTargetPair pair;
  ASSERT_TRUE(pair.CreateFromTexture(source, 8, 8));
  gfx::Pixels p = device->ReadPixels(*pair.Current()->GetSurfaceLevel(0));
  // Opposite corners of the larger target show that the 4 x 4 source was stretched over the whole
  // of it.
  EXPECT_EQ(p.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(p.At(7, 7), 0xFFFF0000u);
  RenderTargetPair unfilled;
  // A null source is no failure: the targets are made, just not filled.
  ASSERT_TRUE(unfilled.CreateFromTexture(nullptr, 8, 8));
  TextureRef copy = CopyTextureResized(source, 16, 16, gfx::Format::Unknown);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Width(), 16u);
  // The copy has a mip chain, although the source was made with a single level.
  EXPECT_GT(copy->Levels(), 1u);
  // Byte 2 of the first pixel is red, in the byte order used to fill the source.
  EXPECT_EQ(copy->Data()[2], 0xFF);
}

}  // namespace
