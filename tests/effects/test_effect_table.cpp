// The effect table: every effect the built common_res.dll carries compiles
// on the headless GL device, and every class that draws with one of them
// finds what it needs there. A class's id is the manifest's line of the
// effect file its row names, and that effect has every technique the class
// selects. Background effects are also drawn in each technique through the
// recording device with the graphics layer's debug lines collected: every
// draw is with the class's own effect, and no parameter it sets or
// technique it selects is unknown to the effect or of the wrong type.
//
// A class that draws with an effect of common_res.dll adds one row to
// EffectTable(); an effect of the module that no row names fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "effects/centred/centred_effects.h"
#include "effects/cloud/cloud_effect.h"
#include "effects/fire/fire_effect.h"
#include "effects/layers/flame_light.h"
#include "effects/light/light_effects.h"
#include "effects/lines/line_effects.h"
#include "effects/move/move_effects.h"
#include "effects/pattern/pattern_effects.h"
#include "effects/tarnwing/tarnwing_effects.h"
#include "effects/tint/tint_effects.h"
#include "effects/water/water_effect.h"
#include "effects/waves/wave_effects.h"
#include "objects/generators/falling_stars.h"
#include "objects/generators/firework.h"
#include "objects/generators/lightning.h"
#include "objects/generators/plant.h"
#include "objects/generators/tex_particle_generator.h"
#include "objects/singles/static_animation.h"
#include "objects/sprites/explosion.h"
#include "objects/sprites/glowing_obj.h"
#include "objects/text/particle_text.h"
#include "objects/text/text_constructors.h"
#include "particles/core/particle_effect.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/image_write.h"
#include "platform/gfx/log.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "platform/res/pe_module.h"
#include "platform/res/res_name.h"
#include "platform/text.h"
#include "scene/render/render_surfaces.h"
#include "scene/scene_classes.h"
#include "tests/effects/effects_test_util.h"
#include "tools/modbuild/manifest.h"

namespace {

// A layer with a picture on the recording device, drawing one background
// effect object at a time.
struct ContractBench {
  ContractBench() : device(640, 360), scope(&device) {
    RegisterSceneClasses();
    CarryShippedEffects(scope.manager);
    layer.GetScreenQuad().CreateQuad();
    layer.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 640, 360));
    TextureSet& set = scope.manager.Tables().textureSets[kPicture];
    set.textures = {device.CreateTexture(16, 16, 1, 0, gfx::Format::A8R8G8B8)};
    set.width = set.height = 16;
  }

  // A picture of the document, for the effects that draw nothing without one.
  static inline const FileLinkKey kPicture{u"pictures.dll", 5};

  // The draws of one frame of the object (each with its effect's name and
  // technique).
  std::vector<gfx::RecordedDraw> Draw(const ZQ_ABObj_Constructor& fx) {
    auto object = fx.CreateRenderObject();
    object->AdvanceTime(0.0f);
    object->AdvanceTime(0.1f);
    device.ClearRecords();
    object->Draw(layer);
    EXPECT_FALSE(device.Draws().empty()) << "nothing drawn";
    return device.Draws();
  }

  // The draws of one frame of a generator after its first Update, taking
  // the background as a slide does.
  std::vector<gfx::RecordedDraw> DrawGenerator(const ZQ_ABObj_Constructor& generator) {
    plat::SRand(1);
    auto object = generator.CreateRenderObject();
    object->Update(0.1);
    device.ClearRecords();
    int32_t users = object->NeedsBackground();
    object->Render(layer, &users);
    EXPECT_FALSE(device.Draws().empty()) << "nothing drawn";
    return device.Draws();
  }

  // The draws with effect id of one pass of a flame layer over the picture
  // (its flames, then its shimmer over the slide captured so far).
  std::vector<gfx::RecordedDraw> FlameLayerPass(int32_t id) {
    SetCaptureSizeRequest({640, 360, 1});
    ZQ_FlameLight flames;
    flames.OnResetDevice();
    flames.CreateResources();
    flames.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 640, 360));
    flames.PlaceQuads();
    flames.Update(0.0);
    flames.Update(0.1);
    device.ClearRecords();
    flames.BeginSceneCapture();
    flames.RenderBackground(false);
    flames.RenderObjects({}, 1);
    flames.RenderForeground(false);
    std::vector<gfx::RecordedDraw> out;
    for (const gfx::RecordedDraw& d : device.Draws())
      if (d.effect == "common_res.dll:" + std::to_string(id)) out.push_back(d);
    EXPECT_FALSE(out.empty()) << "the flame layer drew nothing with effect " << id;
    return out;
  }

  gfx::RecordingDevice device;
  EffectScope scope;
  ZQ_2D_Light layer;
};

struct EffectRow {
  std::string owner;                    // the class, for messages
  int32_t id = 0;                       // the effect it loads from common_res.dll
  std::string file;                     // that id's file in the manifest
  std::vector<std::string> techniques;  // every technique it selects
  // Parameters it sets, for a class the table cannot draw (a background
  // effect is drawn instead, and what it sets is seen).
  std::vector<std::string> params;
  // A background effect: a frame of the class made to select techniques[i].
  std::function<std::vector<gfx::RecordedDraw>(ContractBench&, size_t)> draw;
};

std::vector<std::string> Strings(std::span<const std::string_view> names) {
  return std::vector<std::string>(names.begin(), names.end());
}

// A background effect: its id, the techniques it declares it may select,
// and how to make it select the i-th (by default its background use: "Main"
// over the picture, "MainFX" over the slide drawn so far).
template <class FX>
EffectRow Background(std::string file, void (*select)(FX&, size_t) = nullptr) {
  const FX probe;
  EffectRow row{plat::ToUtf8(FX::kClassName), FX::kEffectId, std::move(file), Strings(probe.SelectedTechniques()),
                {}, {}};
  row.draw = [select](ContractBench& bench, size_t i) {
    FX fx;
    if (select) {
      select(fx, i);
    } else {
      fx.BackgroundUse().SetValue(int(i));
    }
    return bench.Draw(fx);
  };
  return row;
}

// A class that draws with its effect by itself.
EffectRow Drawer(std::string owner, int32_t id, std::string file, std::span<const std::string_view> techniques,
                 std::vector<std::string> params) {
  return {std::move(owner), id, std::move(file), Strings(techniques), std::move(params), {}};
}

// The same for a class that names them kEffectId and kTechniques.
template <class T>
EffectRow Drawer(std::string owner, std::string file, std::vector<std::string> params) {
  return Drawer(std::move(owner), T::kEffectId, std::move(file), T::kTechniques, std::move(params));
}

// A row whose technique `fromLayer` (and every later one) is drawn by a
// flame layer's pass.
EffectRow Layered(EffectRow row, size_t fromLayer) {
  auto alone = row.draw;
  const int32_t id = row.id;
  row.draw = [alone, id, fromLayer](ContractBench& bench, size_t i) {
    return i < fromLayer ? alone(bench, i) : bench.FlameLayerPass(id);
  };
  return row;
}

// The text constructors, drawn in each technique: the static text's, then
// the scrolling text's, each on a picture stored under its key.
EffectRow TextDrawer() {
  EffectRow row = Drawer<ZQ_StaticTextConstructor>("the text constructors", "text_sprite.fx",
                                                   {std::string(ZQ_StaticTextConstructor::kTextureParam),
                                                    std::string(ZQ_StaticTextConstructor::kShiftParam)});
  row.draw = [](ContractBench& bench, size_t i) {
    std::unique_ptr<ZQ_StaticTextConstructor> text = i == 0 ? std::make_unique<ZQ_StaticTextConstructor>()
                                                            : std::make_unique<ZQ_ScrollingTextConstructor>();
    text->Width().SetValue(64);
    text->Height().SetValue(16);
    bench.scope.manager.GetGuidTexture(text->TextKey().guid) =
        bench.device.CreateTexture(16, 16, 1, 0, gfx::Format::A8R8G8B8);
    return bench.Draw(*text);
  };
  return row;
}

// The particle texts, drawn with the shadow on ("Main", "Shadow", "Main")
// on a white picture the document carries as a frame record.
EffectRow ParticleTextDrawer() {
  EffectRow row = Drawer<ZQ_StaticText>("ZQ_StaticText", "text.fx",
                                        {std::string(ZQ_StaticText::kTextureParam),
                                         std::string(ZQ_StaticText::kShiftParam),
                                         std::string(ZQ_StaticText::kColorParam)});
  row.draw = [](ContractBench& bench, size_t) {
    gfx::Pixels white;
    white.width = white.height = 4;
    white.rgba.assign(4 * 4 * 4, 0xFF);
    const std::vector<uint8_t> png = gfx::EncodePng(white);
    FrameRecord record;
    record.bytes.Allocate(png.size());
    std::copy(png.begin(), png.end(), record.bytes.Data());
    record.size = uint32_t(png.size());
    const ZQ_ImageFileLink picture(FileLinkKey{u"text.png", 1});
    bench.scope.manager.GetFrameRecords(picture.Key()) = {record};
    ZQ_StaticText text;
    text.Appearance().ImageSet().MutableValue().frames = {picture};
    text.Quad().SetCentered(64, 16, math::Vec3(32, 8, 0));
    text.Shadow().SetValue(1);
    auto object = text.CreateRenderObject();
    object->Update(0.1);
    bench.device.ClearRecords();
    int32_t users = 0;
    object->Render(bench.layer, &users);
    EXPECT_FALSE(bench.device.Draws().empty()) << "nothing drawn";
    return bench.device.Draws();
  };
  return row;
}

// A row of a sprite object drawn through its own effect: a frame of the
// object on the bench's layer, the document's picture as both its images.
template <class T>
EffectRow SpriteDrawn(EffectRow row) {
  row.draw = [](ContractBench& bench, size_t) {
    T sprite;
    sprite.Image().SetKey(ContractBench::kPicture);
    sprite.SecondImage().SetKey(ContractBench::kPicture);
    auto object = sprite.CreateRenderObject();
    object->Update(0.0);
    object->Update(0.1);
    bench.device.ClearRecords();
    object->Draw(bench.layer);
    EXPECT_FALSE(bench.device.Draws().empty()) << "nothing drawn";
    return bench.device.Draws();
  };
  return row;
}

// A generator's row drawn as one frame of it, made by setUp, which shows
// every technique it selects.
template <class G>
EffectRow DrawnGenerator(EffectRow row, void (*setUp)(G&)) {
  row.draw = [setUp](ContractBench& bench, size_t) {
    G generator;
    setUp(generator);
    return bench.DrawGenerator(generator);
  };
  return row;
}

// One row per class that draws with an effect of common_res.dll.
std::vector<EffectRow> EffectTable() {
  return {
      Background<ZQ_WavesFX>("waves.fx"),
      Background<ZQ_UnderwaterFX>("underwater.fx"),
      Background<ZQ_WaterFX>("water.fx"),
      Background<ZQ_LightFX>("light.fx"),
      Background<ZQ_LightFX_II>("light_blend.fx",
                                [](ZQ_LightFX_II& fx, size_t i) { fx.BlendMode().SetValue(int(i)); }),
      Background<ZQ_PatternBrush>("pattern.fx",
                                  [](ZQ_PatternBrush& fx, size_t i) {
                                    fx.PatternImage().SetKey(ContractBench::kPicture);
                                    fx.BackgroundUse().SetValue(int(i));
                                  }),
      Background<ZQ_BackgroundCopy>("background_copy.fx"),
      Background<ZQ_MoveFX>("move.fx"),
      // Each frame draws the noise and then the waves, whichever is asked.
      Background<ZQ_WaterfallFX>("waterfall.fx",
                                 [](ZQ_WaterfallFX& fx, size_t) {
                                   fx.NoiseImage().SetKey(ContractBench::kPicture);
                                   fx.NoiseAmplitude().SetValue(10);
                                   fx.WaveCount().SetValue(1);
                                 }),
      Background<ZQ_DayToNight>("day_to_night.fx"),
      Background<ZQ_HeatDistortion>("heat_haze.fx"),
      // The fire's grid as an object ("Main"), its flames in a flame layer
      // ("AsEffect").
      Layered(Background<ZQ_FireFX>("fire.fx"), 1),
      Layered(Drawer("BumpDistortionQuad", BumpDistortionQuad::kEffectId, "heat_haze.fx",
                     std::span<const std::string_view>(&BumpDistortionQuad::kTechnique, 1), {}),
              0),
      Background<ZQ_ExpandFX>("expand.fx"),
      Background<ZQ_RadialWaveFX>("radial_wave.fx"),
      Background<ZQ_RotationFX>("rotation.fx"),
      Background<ZQ_BendFX>("bend.fx"),
      // A cloud draws nothing without its picture.
      Background<ZQ_CloudFX>("cloud.fx",
                             [](ZQ_CloudFX& fx, size_t i) {
                               fx.CloudImage().SetKey(ContractBench::kPicture);
                               fx.BackgroundUse().SetValue(int(i));
                             }),
      Background<ZQ_PerspectiveFX>("perspective.fx"),
      Background<ZQ_StretchFX>("stretch.fx"),
      Background<ZQ_TarnwingLinear>("tarnwing_linear.fx"),
      Background<ZQ_TarnwingRadial>("tarnwing_radial.fx"),
      Background<ZQ_TarnwingVortical>("tarnwing_vortical.fx"),
      Drawer<ZQ_GlowingObj>("ZQ_GlowingObj", "glow.fx", {"Texture1", "Texture2", "BlendColor"}),
      Drawer<TPX_BlurSurface>("TPX_BlurSurface", "blur.fx", {"Texture", "TexW", "TexH"}),
      Drawer<ZQ_Plant>("ZQ_Plant", "plant_sway.fx", {"Texture", "Time", "Frequency", "WMagnitude", "BMagnitude", "color"}),
      Drawer<ZQ_TexParticleGenerator>(
          "ZQ_TexParticleGenerator", "generator_blend.fx",
          {"Texture1", "Texture2", std::string(ZQ_TexParticleGenerator::kTargetPremultiplied)}),
      DrawnGenerator<ZQ_FallingStars>(Drawer<ZQ_FallingStars>("ZQ_FallingStars", "generator_max.fx",
                                                              {"Texture1", "Texture2", "Texture3"}),
                                       [](ZQ_FallingStars& g) {
                                         g.ImageLinks().assign(4, ZQ_ImageFileLink(ContractBench::kPicture));
                                         g.StarRate().SetValue(5000u);
                                         g.StarSize().Store(8);
                                       }),
      DrawnGenerator<ZQ_FireworkSimple>(Drawer<ZQ_FireworkSimple>("ZQ_FireworkSimple", "generator_max.fx",
                                                                  {"Texture1", "Texture2", "Texture3"}),
                                        [](ZQ_FireworkSimple& g) {
                                          g.ImageLinks() = {ZQ_ImageFileLink(ContractBench::kPicture)};
                                          g.ShellCount().Store(1);
                                          g.ParticleSize().Store(8);
                                          g.OriginSpeed().SetValue(50u);
                                        }),
      DrawnGenerator<ZQ_LightningGN>(Drawer<ZQ_LightningGN>("ZQ_LightningGN", "generator_max.fx",
                                                            {"Texture1", "Texture2", "Texture3"}),
                                     [](ZQ_LightningGN& g) {
                                       g.ImageLinks() = {ZQ_ImageFileLink(ContractBench::kPicture)};
                                       g.BoltWidth().Store(4);
                                       g.GlowWidth().Store(16);
                                       g.Iterations().Store(3);
                                       g.EndPoint().Store(math::Vec3(600, 300, 0));
                                     }),
      DrawnGenerator<ZQ_StaticAnimation>(
          Drawer<ZQ_StaticAnimation>("ZQ_StaticAnimation", "static_animation.fx", {"Texture", "Color"}),
          [](ZQ_StaticAnimation& g) {
            g.ImageLinks() = {ZQ_ImageFileLink(ContractBench::kPicture)};
            g.Rectangle().SetCentered(64, 64, math::Vec3(100, 100, 0));
          }),
      Drawer("ParticleAppearance", particle_fx::kEffectId, "particles.fx", particle_fx::kTechniques,
             {particle_fx::kTexture0, particle_fx::kBackground, particle_fx::kGlowColor, particle_fx::kGlowBrightness}),
      Drawer("ParticleAppearance's glow", particle_fx::kBlurEffectId, "blur.fx", TPX_BlurSurface::kTechniques, {}),
      TextDrawer(),
      ParticleTextDrawer(),
      SpriteDrawn<ZQ_ExplosionConstructor>(Drawer<ZQ_ExplosionConstructor>(
          "ZQ_ExplosionConstructor", "explosion.fx",
          {"GradientTex", "NoiseTex", "color1", "color2", "noise_shift", "noise_params", "time", "phase_3rd",
           "phase_1st"})),
      Drawer("LineAppearance", particle_fx::kEffectId, "particles.fx", particle_fx::kLineTechniques,
             {particle_fx::kTexture0, particle_fx::kBackground, particle_fx::kGlowColor, particle_fx::kGlowBrightness,
              particle_fx::kMultiplyAmount}),
  };
}

// --- the built module and its manifest ----------------------------------------

const std::string kManifest = std::string(DP_SOURCE_DIR) + "/resources/common_res/manifest.txt";

bool IsEffect(const modbuild::ManifestLine& line) {
  return line.type.IsId() && line.type.Id() == res::kRtRcData && line.file.extension() == ".fx";
}

std::string_view Text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

class ShippedEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text = EffectSource("manifest.txt");
    ASSERT_FALSE(text.empty()) << kManifest;
    manifest = modbuild::ParseManifest(text, std::filesystem::path(kManifest).parent_path(), "manifest.txt");
    ASSERT_TRUE(manifest.error.empty()) << manifest.error;
    opened = res::PeModule::OpenFile(DP_COMMON_RES_MODULE);
    ASSERT_TRUE(opened.module) << DP_COMMON_RES_MODULE << ": " << opened.error;
    std::string error;
    device = gfx::GlDevice::CreateHeadless(16, 16, &error);
    ASSERT_TRUE(device) << "no headless GL context: " << error;
  }

  const modbuild::ManifestLine* EffectLine(int32_t id) const {
    for (const auto& line : manifest.lines)
      if (IsEffect(line) && line.id == id) return &line;
    return nullptr;
  }

  // The module's effect of that id compiled on the GL device.
  std::shared_ptr<gfx::Effect> Compile(int32_t id) {
    auto bytes = opened.module->Find(res::kRtRcData, uint16_t(id));
    if (!bytes) {
      ADD_FAILURE() << "common_res.dll carries no effect " << id;
      return nullptr;
    }
    // What it includes comes from the module as well.
    gfx::EffectIncludes includes = [this](int32_t included) -> std::optional<std::string> {
      auto text = opened.module->Find(res::kRtRcData, uint16_t(included));
      if (!text) return std::nullopt;
      return std::string(Text(*text));
    };
    std::string error;
    auto fx = device->CreateEffect(Text(*bytes), "common_res.dll:" + std::to_string(id), &error, includes);
    EXPECT_TRUE(fx) << error;
    return fx;
  }

  modbuild::ParsedManifest manifest;
  res::PeModule::OpenResult opened;
  std::unique_ptr<gfx::GlDevice> device;
};

TEST_F(ShippedEffects, TheModuleCarriesTheManifestAndEveryEffectCompiles) {
  const std::vector<EffectRow> table = EffectTable();
  for (const auto& line : manifest.lines) {
    const std::string file = line.file.filename().string();
    SCOPED_TRACE(file);
    auto bytes = opened.module->Find(line.type, line.id);
    ASSERT_TRUE(bytes) << line.id;
    std::vector<uint8_t> source;
    ASSERT_TRUE(modbuild::ReadFile(line.file, source));
    EXPECT_TRUE(std::ranges::equal(*bytes, source)) << "the built module is older than its file";
    if (!IsEffect(line)) continue;
    Compile(line.id);
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const EffectRow& r) { return r.id == line.id; }))
        << "no class in the effect table draws with effect " << line.id;
  }
}

TEST_F(ShippedEffects, EveryClassFindsItsEffectAndTechniques) {
  for (const EffectRow& row : EffectTable()) {
    SCOPED_TRACE(row.owner);
    const modbuild::ManifestLine* line = EffectLine(row.id);
    ASSERT_TRUE(line) << "the manifest lists no effect " << row.id;
    EXPECT_EQ(line->file.filename().string(), row.file) << "the manifest's id " << row.id << " is another effect";
    auto fx = Compile(row.id);
    if (!fx) continue;
    for (const std::string& t : row.techniques) EXPECT_GE(fx->Desc().FindTechnique(t), 0) << "no technique " << t;
    for (const std::string& p : row.params) EXPECT_GE(fx->Desc().FindParam(p), 0) << "no parameter " << p;
  }
}

class EffectContracts : public ::testing::Test {
 protected:
  EffectContracts() {
    previous = gfx::SetLogSink([this](std::string_view line) { lines.emplace_back(line); });
    gfx::SetDebugLogging(true);
  }
  ~EffectContracts() override {
    gfx::SetDebugLogging(false);
    gfx::SetLogSink(previous);
  }

  ContractBench bench;
  gfx::LogSink previous;
  std::vector<std::string> lines;
};

TEST_F(EffectContracts, EveryBackgroundEffectTakesWhatItsClassSets) {
  for (const EffectRow& row : EffectTable()) {
    if (!row.draw) continue;
    SCOPED_TRACE(row.owner);
    for (size_t i = 0; i < row.techniques.size(); ++i) {
      const std::vector<gfx::RecordedDraw> draws = row.draw(bench, i);
      for (const gfx::RecordedDraw& d : draws) EXPECT_EQ(d.effect, "common_res.dll:" + std::to_string(row.id));
      EXPECT_TRUE(std::any_of(draws.begin(), draws.end(),
                              [&](const gfx::RecordedDraw& d) { return d.technique == row.techniques[i]; }))
          << "not drawn with " << row.techniques[i];
    }
  }
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("no parameter"), std::string::npos) << line;
    EXPECT_EQ(line.find("wrong type"), std::string::npos) << line;
    EXPECT_EQ(line.find("no technique"), std::string::npos) << line;
  }
}

TEST_F(EffectContracts, TheLogCatchesAParameterAnEffectLacks) {
  // The check itself: an effect without "multiplier" is reported.
  CarryEffect(bench.scope.manager, 700, EffectSource("waves.fx"));
  ZQ_LightFX fx;
  fx.EffectLink().SetKey({u"common_res.dll", 700});
  bench.Draw(fx);
  bool reported = false;
  for (const std::string& line : lines) reported = reported || line.find("no parameter multiplier") != std::string::npos;
  EXPECT_TRUE(reported);
}

}  // namespace
