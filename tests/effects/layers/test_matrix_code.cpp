// The matrix code layer: its record byte for byte, the numbers of its
// quads through the recording device, and what it shows on the GL device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/zq_error.h"
#include "effects/effects_classes.h"
#include "effects/layers/matrix_code.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/scene_classes.h"
#include "tests/effects/effects_test_util.h"

namespace {

// A COLORREF keeps red in its low byte, while a vertex colour keeps blue there. So kRed,
// 0x000000FF, is expected as 0xFFFF0000 in an opaque vertex.
constexpr uint32_t kGreen = 0x0000FF00u;  // COLORREF
constexpr uint32_t kRed = 0x000000FFu;

// The link's texture set holds the texture (in place of the module's).
void ProvideTexture(ZQ_DocResManager& manager, const ZQ_ImageFileLink& link, TextureRef t, uint32_t w, uint32_t h) {
  // The size told to the set is separate from the texture's own: the fixture passes a 4 by 4
  // texture as a 1920 by 1080 picture. Since t is moved into the set, the info must take the
  // texture from there and not from t.
  TextureSet& set = manager.GetTextureSet(link);
  set.textures = {std::move(t)};
  TextureInfo info;
  info.Set(set.textures.front(), w, h);
  set.TakeSize(info);
}

// A rain of the layer's grid that changes only where a test writes:
// no spinners, no flicker, the feeders parked below the grid.
std::unique_ptr<MatrixRain> QuietRain(const ZQ_MatrixCodeLight& layer) {
  // The settings are copied, so silencing the spinners and the flicker leaves the layer's own
  // settings alone. The size matches the fixture's picture, which gives the rain the same grid as
  // the layer's quads.
  MatrixRainSettings s = layer.RainSettings();
  s.spinners = 0;
  s.flicker = 0;
  auto rain = s.CreateRain(1920, 1080);
  for (MatrixRainFeeder& f : rain->feeders) f = {1000000, 0, rain->rows};
  return rain;
}

// Member order matters here: the scope is given the device's address, and the layer uses both, so
// the layer is destroyed first and the device last.
class MatrixLayer : public ::testing::Test {
 protected:
  MatrixLayer() : device(1280, 720), scope(&device) {
    RegisterSceneClasses();
    RegisterEffectsClasses();
    CarryShippedEffects(scope.manager);
    // The scene is as large as its picture.
    ProvideTexture(scope.manager, layer.ImageLink(), device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 1920,
                   1080);
    // A fixed seed makes the random rain the same in each run.
    plat::SRand(1);
  }

  void Create() {
    layer.OnResetDevice();
    layer.CreateResources();
  }

  // One pass drawn; the rain's draw (the last one), if any.
  const gfx::RecordedDraw* Pass(bool perMonitor = false) {
    // Old records go first, so the result belongs to this pass alone. The pointer refers into the
    // device's records and must not be used after the next clearing, which the next call of Pass
    // does.
    device.ClearRecords();
    layer.RenderBackground(perMonitor);
    return device.Draws().empty() ? nullptr : &device.Draws().back();
  }

  gfx::RecordingDevice device;
  EffectScope scope;
  ZQ_MatrixCodeLight layer;
};

TEST_F(MatrixLayer, BuildsFromTheShippedGlyphStrip) {
  Create();
  ASSERT_TRUE(layer.HasGlyphs()) << "common_res picture 40";
  const MatrixRainSettings& s = layer.RainSettings();
  EXPECT_EQ(s.glyphCount, 10) << "32 x 256: ten slices";
  EXPECT_EQ(s.cellSize, 16);
  EXPECT_EQ(s.density, 20);
  EXPECT_EQ(s.spinners, 50);
  EXPECT_EQ(s.insertSelector, 2);
  ASSERT_NE(layer.Cursor().Rain(), nullptr);
  // The grid has one cell more than the whole cells that fit: 1920 / 16 + 1 = 121 columns and 1080
  // / 16 = 67, plus 1, = 68 rows. The capacity is their product, 121 * 68 = 8228.
  EXPECT_EQ(layer.Cursor().Rain()->columns, 121);
  EXPECT_EQ(layer.Cursor().Rain()->rows, 68);
  EXPECT_EQ(layer.Capacity(), 8228);
  EXPECT_EQ(layer.Quads().Batches().front().texture, scope.manager.GetTextureSet(layer.GlyphLink()).textures[0]);
  EXPECT_TRUE(layer.Luminance().empty()) << "picture mode keeps no map";

  // Our strip: white glyphs on transparency, every slice holding one that
  // keeps 2 texels from the slice's edges (filtering never mixes two).
  const TextureRef& strip = scope.manager.GetTextureSet(layer.GlyphLink()).textures[0];
  ASSERT_EQ(strip->Width(), 32u);
  ASSERT_EQ(strip->Height(), 256u);
  ASSERT_EQ(strip->GetFormat(), gfx::Format::A8R8G8B8);
  const std::vector<uint8_t>& texels = strip->Data();
  for (int slice = 0; slice < 10; ++slice) {
    int opaque = 0;
    // A slice is 25.6 rows high, so its bounds are cut to whole rows: slice 1 covers rows 25 to
    // 50.
    for (uint32_t y = uint32_t(slice * 25.6); y < uint32_t((slice + 1) * 25.6) && y < 256; ++y) {
      // For slice 1, whose exact span is 25.6 to 51.2, opaque texels may lie only in rows 28 to
      // 48.
      const bool nearEdge = y < slice * 25.6 + 2 || y + 1 > (slice + 1) * 25.6 - 2;
      for (uint32_t x = 0; x < 32; ++x) {
        const uint8_t* t = &texels[(size_t(y) * 32 + x) * 4];
        if (t[3] == 0) continue;
        ++opaque;
        EXPECT_FALSE(nearEdge || x < 2 || x >= 30) << slice << ": " << x << "," << y;
        // The AND of the three colour bytes is 0xFF only if each of them is 0xFF.
        EXPECT_EQ(t[0] & t[1] & t[2], 0xFF) << "white";
      }
    }
    EXPECT_GT(opaque, 20) << slice;
  }
}

TEST_F(MatrixLayer, HostileSettingsAreBounded) {
  // The last two columns are what the layer must use in place of the stored values: the cell size
  // is held to 4 to 65536 and the density to 1 to 100. The last case is in range and passes
  // unchanged.
  const struct {
    unsigned cell, density, spinners;
    int32_t cellUsed, densityUsed;
  } cases[] = {{0, 0, 0, 4, 1}, {1, 250, 0xFFFFFFFFu, 4, 100}, {0xFFFFFFFFu, 100, 5, 65536, 100}, {16, 1, 3, 16, 1}};
  for (const auto& c : cases) {
    ZQ_MatrixCodeLight l;
    l.CellSize().Store(c.cell);
    l.Density().Store(c.density);
    l.Spinners().Store(c.spinners);
    l.CreateResources();
    EXPECT_EQ(l.RainSettings().cellSize, c.cellUsed) << c.cell;
    EXPECT_EQ(l.RainSettings().density, c.densityUsed) << c.density;
    ASSERT_NE(l.Cursor().Rain(), nullptr);
    const MatrixRain& rain = *l.Cursor().Rain();
    // The product is taken in 64 bits so that the comparison itself cannot overflow for a large
    // grid.
    EXPECT_EQ(int64_t{l.Capacity()}, int64_t{rain.columns} * rain.rows) << "one quad per cell";
    // The stored count may be as large as 0xFFFFFFFF; the rain must bring it down to no more than
    // its cells plus one.
    EXPECT_LE(rain.spinners, int32_t(rain.cells.size()) + 1);
  }
}

TEST_F(MatrixLayer, QuadCornersAndColours) {
  layer.BackgroundModeParam().Store(2);
  layer.GlyphColor().Store(kGreen);
  layer.GlowColor().Store(kRed);
  Create();
  // The low bits of a cell hold the glyph, here 4, and the higher ones its state. Transparency T
  // scales alpha by 1 - T / 100: 50 gives 127.5, cut to 0x7F, and 250 stops at 0. Glow and spinner
  // cells take the red of GlowColor, the others the green of GlyphColor.
  const struct {
    uint32_t cell;
    unsigned transparency;
    uint32_t colour;
  } cases[] = {
      {4u, 0, 0xFF00FF00u},                                 // steady
      {4u | 0xFE00u | MatrixRain::kChanged, 0, 0x7F00FF00u},  // fading: half
      {4u, 50, 0x7F00FF00u},                                // N = 0.5
      {4u | 0x0200u | MatrixRain::kChanged, 0, 0xFFFF0000u},  // glowing: the glow colour
      {4u | MatrixRain::kSpinner, 50, 0x7FFF0000u},
      {4u, 250, 0x0000FF00u},  // beyond 100: transparent, not wrapped
  };
  for (const auto& c : cases) {
    // Each case gets a new rain, so no cell state is left over from the case before.
    auto rain = QuietRain(layer);
    // With cells of 16, column 3 spans x from 48 to 64 and row 2 spans y from 32 to 48.
    rain->Cell(3, 2) = c.cell;
    layer.Cursor() = MatrixRainCursor(std::move(rain));
    layer.Transparency().SetValue(c.transparency);
    // The step turns the cells into quads, so it must follow the changes to the cell and the
    // transparency; Pass then only draws what is there.
    layer.StepRain();
    const gfx::RecordedDraw* draw = Pass();
    ASSERT_NE(draw, nullptr);
    // The draw covers the full capacity at four vertices a quad, however few glyphs are lit.
    ASSERT_EQ(draw->vertexCount, uint32_t(4 * layer.Capacity()));
    const auto v = draw->Vertices<DX_V::PCT>();
    // Glyph 4 of 10 at column 3, row 2: strip order, v from 0.3 to 0.4.
    const float want[4][4] = {{48, 48, 0, 0.4f}, {48, 32, 0, 0.3f}, {64, 48, 1, 0.4f}, {64, 32, 1, 0.3f}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(v[i].x, want[i][0]);
      EXPECT_FLOAT_EQ(v[i].y, want[i][1]);
      EXPECT_FLOAT_EQ(v[i].z, 0.0f);
      EXPECT_FLOAT_EQ(v[i].u, want[i][2]);
      EXPECT_FLOAT_EQ(v[i].v, want[i][3]);
      EXPECT_EQ(v[i].diffuse, c.colour) << std::hex << c.cell << std::dec << " " << c.transparency;
    }
    // Every later quad repeats the last one, invisible.
    for (size_t i = 4; i < v.size(); ++i) {
      // Zero alpha keeps the unused quads from showing, and comparing with v[i % 4] checks that
      // they lie on the one real quad.
      ASSERT_EQ(v[i].diffuse >> 24, 0u) << i;
      ASSERT_FLOAT_EQ(v[i].x, v[i % 4].x);
    }
    // With blending on and both operations set to modulate, the vertex colour tints the white
    // glyph and its alpha scales the glyph's own.
    EXPECT_EQ(draw->state.Render(gfx::RenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(draw->state.Stage(0, gfx::TextureStageState::ColorOp), uint32_t(gfx::TextureOp::Modulate));
    EXPECT_EQ(draw->state.Stage(0, gfx::TextureStageState::AlphaOp), uint32_t(gfx::TextureOp::Modulate));
    EXPECT_EQ(draw->state.textures[0], layer.Quads().Batches().front().texture);
  }
}

TEST_F(MatrixLayer, BlackModeTakesThePicturesLuminance) {
  layer.BackgroundModeParam().Store(1);
  // Both colours are the same because only alpha is under test here.
  layer.GlyphColor().Store(kGreen);
  layer.GlowColor().Store(kGreen);
  ProvideTexture(scope.manager, layer.ImageLink(), PatternTexture(device, 8, 8, [](uint32_t, uint32_t) {
                   return 0xFFFF0000u;
                 }),
                 1920, 1080);
  // The picture has to be in place before this call, which builds the luminance map from it. The
  // map is 256 by 256 even though the texture is 8 by 8.
  Create();
  ASSERT_EQ(layer.Luminance().size(), 256u * 256u);
  // Pure red has a luminance of 0.299, its weight in the usual sum. As alpha that is 0.299 * 255 =
  // 76.2, cut to 76, for the steady and the fading cell alike, while the glowing cell reaches 255
  // in spite of the dark picture.
  EXPECT_NEAR(layer.Luminance()[1000], 0.299f, 1e-4f);
  const std::pair<uint32_t, uint32_t> cases[] = {
      {4u, 76u}, {4u | 0xFE00u | MatrixRain::kChanged, 76u}, {4u | 0x0100u | MatrixRain::kChanged, 255u}};
  for (auto [cell, alpha] : cases) {
    auto rain = QuietRain(layer);
    rain->Cell(3, 2) = cell;
    layer.Cursor() = MatrixRainCursor(std::move(rain));
    layer.StepRain();
    device.ClearRecords();
    layer.RenderBackground(false);
    ASSERT_FALSE(device.Draws().empty());
    EXPECT_EQ(device.Draws().back().Vertex<DX_V::PCT>(0).diffuse >> 24, alpha) << std::hex << cell;
    // Black under the rain: a clear of the colour only, no picture drawn.
    EXPECT_EQ(device.Draws().size(), 1u);
  }
}

TEST_F(MatrixLayer, TheRainStepsOncePerFrameOnAnyNumberOfMonitors) {
  Create();
  // Long enough for the rain to show.
  for (int frame = 0; frame <= 60; ++frame) layer.Update(frame / 60.0);
  EXPECT_DOUBLE_EQ(layer.FrameTime(), 1.0);
  EXPECT_GT(layer.Cursor().Count(), 0);
  // The seed is set here and again after both passes. If drawing took even one random number, the
  // two values compared below would come from different places in the sequence.
  plat::SRand(77);
  const gfx::RecordedDraw* one = Pass(true);
  ASSERT_NE(one, nullptr);
  // The vertices are copied because the second Pass clears the records that the pointer refers to.
  const std::vector<uint8_t> first = one->vertices;
  const gfx::RecordedDraw* two = Pass(true);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->vertices, first) << "the second monitor sees the same rain";
  const int after = plat::Rand();
  plat::SRand(77);
  EXPECT_EQ(after, plat::Rand()) << "drawing steps nothing";
  // The next frame does step it.
  layer.Update(1.1);
  EXPECT_NE(Pass(true)->vertices, first);
}

TEST_F(MatrixLayer, ANewPicturePositionOrPictureStartsANewRain) {
  layer.BackgroundModeParam().Store(1);
  Create();
  ASSERT_FALSE(layer.Luminance().empty());
  for (int frame = 0; frame < 60; ++frame) layer.Update(frame / 60.0);
  ASSERT_GT(layer.Cursor().Count(), 0);
  // Kept only to compare addresses. It is not to be dereferenced once the position has changed,
  // since the layer may have dropped that rain.
  const MatrixRain* old = layer.Cursor().Rain();
  layer.SetPicturePosition(2);
  EXPECT_NE(layer.Cursor().Rain(), old);
  // The new rain starts empty, yet the capacity stays 8228 because the picture's size, and so the
  // grid, is the same.
  EXPECT_EQ(layer.Cursor().Count(), 0);
  EXPECT_EQ(layer.Capacity(), 8228);
  // A brighter picture: the map follows it.
  ProvideTexture(scope.manager, layer.ImageLink(), PatternTexture(device, 4, 4, [](uint32_t, uint32_t) {
                   return 0xFFFFFFFFu;
                 }),
                 1920, 1080);
  layer.ReloadImage();
  ASSERT_EQ(layer.Luminance().size(), 256u * 256u);
  // White sums all three weights, 0.299 + 0.587 + 0.114 = 1.
  EXPECT_NEAR(layer.Luminance()[0], 1.0f, 1e-4f);
  EXPECT_EQ(layer.Capacity(), 8228);
}

TEST_F(MatrixLayer, NothingIsDrawnWithoutARainOrGlyphs) {
  // In this mode the layer draws no picture of its own, so a null from Pass means that nothing at
  // all was drawn.
  layer.BackgroundModeParam().Store(2);
  layer.Update(1.0);
  EXPECT_EQ(Pass(), nullptr) << "before CreateResources";
  // No texture is provided for this key, so the layer has to manage without glyphs even though its
  // resources are created.
  layer.GlyphLink().SetKey({u"common_res.dll", 4242});
  Create();
  EXPECT_FALSE(layer.HasGlyphs());
  layer.Update(1.0);
  EXPECT_EQ(Pass(), nullptr);
  // A glyph picture of width 0 counts as none.
  ZQ_MatrixCodeLight flat;
  flat.BackgroundModeParam().Store(2);
  flat.GlyphLink().SetKey({u"common_res.dll", 4243});
  // The texture itself is valid; only the width told to the set is 0. The glyph count then falls
  // back to 1 and not to 0.
  ProvideTexture(scope.manager, flat.GlyphLink(), device.CreateTexture(1, 1, 1, 0, gfx::Format::A8R8G8B8), 0, 256);
  flat.CreateResources();
  EXPECT_FALSE(flat.HasGlyphs());
  EXPECT_EQ(flat.RainSettings().glyphCount, 1);
}

TEST_F(MatrixLayer, BoundsAreTheWholePicture) {
  scope.context.SetupView(0, 0, 1280, 720, 1920, 1080, 1920, 1080, kPictureFit, false);
  std::vector<BoundsRect> bounds;
  EXPECT_TRUE(layer.GetBounds(bounds));
  ASSERT_EQ(bounds.size(), 1u);
  // The bounds are in the picture's own units, so the 1280 by 720 view does not scale them.
  EXPECT_EQ(bounds[0], (BoundsRect{0, 0, 1920, 1080}));
}

// --- records -------------------------------------------------------------------

Bytes& Link(Bytes& b, const std::u16string& name, int64_t id) { return b.Str(name).U64(uint64_t(id)); }

// The part of the record that follows the layer's own fields. Id 5 is the picture link, which the
// version test reads back through ImageLink.
Bytes& LayerBase(Bytes& b) {
  b.Header(u"ZQ_2D_Light", 3);
  Link(b, u"common_res.dll", 5);
  b.Header(u"ZQM_Camera", 3).I32(0).U32(100).U32(100).U32(0).U32(100).U32(50);
  return Link(b, u"common_res.dll", 6);
}

// Fields stand in file order. Version 1 has no glyph link; from version 2 on it follows the
// transparency. Its id is 41 and not the default 40, so a link that was read can be told from one
// left at its default.
Bytes MatrixRecord(uint32_t version) {
  Bytes b;
  b.Header(u"ZQ_MatrixCodeLight", version).U32(24).U32(30).U32(7).I32(1).I32(1).I32(3);
  b.U32(kGreen).U32(0x00FFFFFFu).U32(25);
  if (version >= 2) Link(b, u"common_res.dll", 41);
  return LayerBase(b);
}

// Hands back the bytes left unread through left, so that a caller can tell a record read to its
// end from one read short. The result is null if the record held another class.
std::unique_ptr<ZQ_MatrixCodeLight> ReadMatrix(const Bytes& b, uint64_t* left) {
  FixtureReader r(b);
  std::unique_ptr<ZQ_2D_Light> read = r.ar.Read2DLight();
  *left = r.in.BytesLeft();
  return std::unique_ptr<ZQ_MatrixCodeLight>(dynamic_cast<ZQ_MatrixCodeLight*>(read.release()));
}

TEST_F(MatrixLayer, RecordVersionsReadAndWriteByteForByte) {
  for (uint32_t version : {2u, 1u}) {
    // Starts at 1 so that the zero expected below must come from the reader.
    uint64_t left = 1;
    auto read = ReadMatrix(MatrixRecord(version), &left);
    ASSERT_TRUE(read) << version;
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(read->CellSize().Value(), 24u);
    EXPECT_EQ(read->Density().Value(), 30u);
    EXPECT_EQ(read->Spinners().Value(), 7u);
    EXPECT_EQ(read->Flicker().Value(), 1);
    EXPECT_EQ(read->BackgroundModeParam().Value(), 1);
    EXPECT_EQ(read->InsertMode().Value(), 3);
    EXPECT_EQ(read->GlyphColor().Value(), kGreen);
    EXPECT_EQ(read->GlowColor().Value(), 0x00FFFFFFu);
    EXPECT_EQ(read->Transparency().Value(), 25u);
    // The stored 25 becomes 1 - 25 / 100 = 0.75 without any call to SetValue by the test.
    EXPECT_FLOAT_EQ(read->Transparency().Result(), 0.75f) << "told on reading";
    EXPECT_EQ(read->GlyphLink().Key(), (FileLinkKey{u"common_res.dll", version >= 2 ? 41 : 40}));
    EXPECT_EQ(read->ImageLink().Key(), (FileLinkKey{u"common_res.dll", 5}));

    RoundTrip rt;
    ASSERT_TRUE(read->Save(rt.writer));
    // Saving writes version 2 whatever was read, so a version 1 record comes back longer, with the
    // default link in it.
    Bytes newest = MatrixRecord(2);
    if (version == 1) {
      // Written as the newest version with the default glyph link.
      newest = Bytes();
      newest.Header(u"ZQ_MatrixCodeLight", 2).U32(24).U32(30).U32(7).I32(1).I32(1).I32(3);
      newest.U32(kGreen).U32(0x00FFFFFFu).U32(25);
      Link(newest, u"common_res.dll", 40);
      LayerBase(newest);
    }
    EXPECT_EQ(rt.out.Bytes(), newest.Data()) << version;
  }
  // A new layer's defaults round-trip too.
  ZQ_MatrixCodeLight fresh;
  EXPECT_EQ(fresh.Spinners().Value(), 50u);
  EXPECT_EQ(fresh.InsertMode().Value(), 2);
  EXPECT_FLOAT_EQ(fresh.Transparency().Result(), 1.0f);
  RoundTrip rt;
  ASSERT_TRUE(fresh.Save(rt.writer));
  std::unique_ptr<ZQ_2D_Light> back = rt.Reader().Read2DLight();
  ASSERT_TRUE(dynamic_cast<ZQ_MatrixCodeLight*>(back.get()));
  EXPECT_EQ(rt.Left(), 0u);
}

TEST_F(MatrixLayer, DamagedRecordsFail) {
  const std::vector<uint8_t> whole = MatrixRecord(2).Data();
  // Cuts the record at every third length from 0 up, always short of the whole. Each cut must end
  // in a ZQ_Error and not in a half-read layer.
  for (size_t n = 0; n < whole.size(); n += 3) {
    Bytes b;
    b.Raw(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
    FixtureReader r(b);
    EXPECT_THROW(r.ar.Read2DLight(), ZQ_Error) << n << " of " << whole.size();
  }
}

// --- pixels --------------------------------------------------------------------

TEST(MatrixPixels, OneSteadyGlyphIsExactlyItsCell) {
  constexpr uint32_t kW = 160, kH = 96;
  std::string error;
  auto device = gfx::GlDevice::CreateHeadless(kW, kH, &error);
  ASSERT_TRUE(device) << "no headless GL context: " << error;
  {
    // The inner block destroys the layer and the scope before the device they use.
    EffectScope scope(device.get());
    ZQ_MatrixCodeLight layer;
    // The picture is grey, so it would be seen at once in the black area if this mode drew it.
    ProvideTexture(scope.manager, layer.ImageLink(),
                   PatternTexture(*device, kW, kH, [](uint32_t, uint32_t) { return 0xFF808080u; }), kW, kH);
    layer.BackgroundModeParam().Store(2);
    layer.GlyphColor().Store(kGreen);
    layer.Spinners().Store(0);
    // An all-white strip makes every glyph fill its cell, so the expected shape is a plain square.
    ProvideTexture(scope.manager, layer.GlyphLink(),
                   PatternTexture(*device, 32, 256, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }), 32, 256);
    layer.OnResetDevice();
    layer.CreateResources();
    // The view is as large as the picture and the back buffer, so one picture unit is one pixel.
    layer.SetViewRect(Rect(float(kW), float(kH)));
    ASSERT_EQ(layer.RainSettings().glyphCount, 10);
    // This is 11 * 7 = 77 cells.
    ASSERT_EQ(layer.Capacity(), (160 / 16 + 1) * (96 / 16 + 1));
    ASSERT_NE(layer.Cursor().Rain(), nullptr);
    MatrixRain& rain = *layer.Cursor().Rain();
    // The layer's own rain is used here, so its feeders are parked by hand once CreateResources
    // has made it; otherwise they could add glyphs of their own.
    for (MatrixRainFeeder& f : rain.feeders) f = {1000000, 0, rain.rows};
    rain.PutGlyph(1, 3, 2);

    gfx::Pixels px;
    for (int frame = 0; frame < 3; ++frame) {
      layer.Update(0.1 * frame);
      // Without a clear, each frame would blend over the one before. Only the last frame's pixels
      // are kept for the check.
      device->Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
      layer.RenderBackground(false);
      px = device->ReadPixels(*device->GetBackBuffer());
    }
    ASSERT_EQ(px.width, kW);
    int wrong = 0;
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        const bool inside = x >= 48 && x < 64 && y >= 32 && y < 48;
        const uint32_t want = inside ? 0x00FF00u : 0u;
        // The mask ignores the back buffer's alpha. Every wrong pixel is counted, but only the
        // first five are printed.
        if ((px.At(x, y) & 0xFFFFFFu) != want && wrong++ < 5) {
          ADD_FAILURE() << x << "," << y << ": " << std::hex << px.At(x, y);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
