// The setups of the background effects, the light layers, the slide, the
// time lines and the sound objects: each given what a scene author gives
// it so that it shows at its most typical.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effects/centred/centred_effects.h"
#include "effects/cloud/cloud_effect.h"
#include "effects/fire/fire_effect.h"
#include "effects/layers/fake_lake.h"
#include "effects/layers/fake_underwater.h"
#include "effects/layers/flame_light.h"
#include "effects/layers/glass_ball.h"
#include "effects/layers/matrix_code.h"
#include "effects/layers/water_ring.h"
#include "effects/light/light_effects.h"
#include "effects/lines/line_effects.h"
#include "effects/move/move_effects.h"
#include "effects/pattern/pattern_effects.h"
#include "effects/tarnwing/tarnwing_effects.h"
#include "effects/tint/tint_effects.h"
#include "effects/water/water_effect.h"
#include "effects/waves/wave_effects.h"
#include "objects/singles/static_object.h"
#include "platform/gfx/image_write.h"
#include "platform/guid.h"
#include "platform/sound/riff_wave.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/slides/slide_container.h"
#include "scene/timing/smart_timing.h"
#include "scene/timing/time_line.h"
#include "sound/mp3_constructor.h"
#include "sound/wav_constructor.h"
#include "tools/gallery/class_setup.h"
#include "tools/gallery/gallery_pictures.h"
#include "tools/scenebuild/mp3/mp3_encoder.h"

namespace gallery {
namespace {

// Held as floats so that fractions such as W * 0.36f stay unrounded. Effect regions and centres
// are written as fractions of these two, while sign sizes are plain scene units and do not follow
// them.
constexpr float W = SetupContext::kWidth, H = SetupContext::kHeight;
// Common_res.dll's pictures the effects draw with.
constexpr int64_t kFireNoise = 8, kFirePattern = 93;

// Casts the context's object to the class named by the table key. The reference form of
// dynamic_cast throws std::bad_cast on a mismatch, so a setup filed under the wrong class name
// stops at once. The pointer must not be null, as it is dereferenced first.
template <class T>
T& Object(SetupContext& c) {
  return dynamic_cast<T&>(*c.object);
}
// The same checked cast for setups that work on the layer. The context holds the layer by
// reference, so there is no null case, and a layer whose class derives from T is accepted too.
template <class T>
T& Layer(SetupContext& c) {
  return dynamic_cast<T&>(c.layer);
}

// The effect's region: left, top, right, bottom in scene units.
void Region(ZQ_FX_Constructor& fx, float left, float top, float right, float bottom) {
  // The corners go down the left edge and then down the right edge, not round the outline: 0 top
  // left, 1 bottom left, 2 top right, 3 bottom right. Swapping 1 and 2 would mirror the region
  // about its diagonal.
  fx.Corners().Corner(0).SetValue({left, top, 0});
  fx.Corners().Corner(1).SetValue({left, bottom, 0});
  fx.Corners().Corner(2).SetValue({right, top, 0});
  fx.Corners().Corner(3).SetValue({right, bottom, 0});
}
// Effects that get neither this call nor Region keep the corners they were constructed with.
void WholeFrame(ZQ_FX_Constructor& fx) { Region(fx, 0, 0, W, H); }

// Our effect for the class, linked as a document made for this player
// links it.
template <class T>
void LinkOurs(T& fx) {
  // The id comes from the static type of the argument, so callers must pass the concrete class as
  // Object returns it. A reference to a shared base would pick that base's kEffectId, or not build
  // if it has none.
  fx.EffectLink().SetKey(SetupContext::OurEffect(T::kEffectId));
}

// Works for any class with a Centre() property. The setups that use it pass fractions of W and H,
// and z is fixed at 0, the same plane as the corners set by Region.
template <class T>
void Centre(T& fx, float x, float y) {
  fx.Centre().SetValue(math::Vec3(x, y, 0));
}

// A sign placed in the middle of the frame, drawn by a static object.
TPX_StaticObject& AddSign(SetupContext& c, std::string_view word, float width, float height, math::Vec3 centre) {
  // Builds the sign completely before it joins the slide. The caller gets a reference to the
  // object, which the slide's list owns, so it may be changed further (the depended time line does
  // so) but not deleted or kept beyond the slide.
  auto sign = std::make_unique<TPX_StaticObject>();
  sign->SetName(u"Sign");
  sign->Appearance().ImageSet().MutableValue().frames.emplace_back(c.Sign(word));
  sign->Quad().SetCentered(width, height, centre);
  sign->TurnSpeed().SetValue(0u);
  // Taken before the move, because sign is null once the list owns the object. Only the pointer
  // moves and the object stays where it is, so the reference remains good after the insertion.
  TPX_StaticObject& raw = *sign;
  // In front of the class's object: the list is drawn from its last.
  c.slide.FirstConstructors().insert(c.slide.FirstConstructors().begin(), std::move(sign));
  return raw;
}

// A chime: a tone of two partials that dies away and comes again every
// half second, 16-bit stereo.
std::vector<int16_t> Chime(double seconds, uint32_t rate) {
  // One frame is a left and a right sample, so one second at 44100 gives 44100 frames and 88200
  // values. A fraction of a frame is cut off.
  const size_t frames = size_t(seconds * rate);
  std::vector<int16_t> pcm(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    // Two clocks: local restarts every half second and drives the decay, while t runs on and
    // drives the tones. Half a second holds 330 whole cycles of 660 Hz and 495 of 990 Hz, so each
    // strike begins at a zero crossing and does not click.
    const double t = double(i) / rate, local = std::fmod(t, 0.5);
    // Falls from 1 at the strike to exp(-3), about 0.05, just before the next one, so the strikes
    // are heard apart.
    const double envelope = std::exp(-local * 6.0);
    const double v = 0.3 * envelope * (std::sin(2 * M_PI * 660 * t) + 0.5 * std::sin(2 * M_PI * 990 * t));
    // The partials add up to at most 1.5, so v stays within 0.45. Dividing by 1.5 leaves a peak of
    // 0.3 * 32767, about 9830, far inside the 16-bit range, and the narrowing cast cannot
    // overflow. Both channels get the same sample.
    pcm[2 * i] = pcm[2 * i + 1] = int16_t(std::lround(v * 32767 / 1.5));
  }
  return pcm;
}

// --- background effects -----------------------------------------------------

void AddBackgroundEffects(SetupTable& t) {
  // Assigning to .apply alone leaves the entry's other fields at their defaults. Assigning a whole
  // braced setup replaces the entry, so single fields such as frames must be set after it, never
  // before.
  t["ZQ_WavesFX"].apply = [](SetupContext& c) {
    auto& fx = Object<ZQ_WavesFX>(c);
    LinkOurs(fx);
    fx.Amplitude().SetValue(40);
    fx.WaveLength().SetValue(200);
    fx.Angle().SetValue(60u);
  };
  // Frame numbers count from one: main keeps the picture when i + 1 equals this value. If play
  // never reaches it, no later picture is saved and the class is left out of the second sheet.
  t["ZQ_WavesFX"].laterFrame = 20;
  t["ZQ_WaterFX"].apply = [](SetupContext& c) {
    auto& fx = Object<ZQ_WaterFX>(c);
    LinkOurs(fx);
  };
  // The light pulses with the effect clock: seen halfway up its pulse.
  t["ZQ_LightFX"] = {.apply =
                         [](SetupContext& c) {
                           auto& fx = Object<ZQ_LightFX>(c);
                           LinkOurs(fx);
                           fx.Mode().SetValue(0);
                           fx.Strength().SetValue(40);
                         },
                     .frames = 20,
                     .laterFrame = 32};
  t["ZQ_LightFX_II"] = {.apply = [](SetupContext& c) {
                          auto& fx = Object<ZQ_LightFX_II>(c);
                          LinkOurs(fx);
                          WholeFrame(fx);
                          fx.Mode().SetValue(0);
                          fx.BlendMode().SetValue(1);
                          // Colours are stored with red in the low byte: 0x0040A0FF is red 255,
                          // green 160, blue 64. Read as an ordinary RRGGBB value it would come out
                          // blue.
                          fx.Colour().SetValue(0x0040A0FFu);  // a warm orange
                          fx.Strength().SetValue(60);
                        },
                        .frames = 20};
  t["ZQ_ExpandFX"].apply = [](SetupContext& c) {
    auto& fx = Object<ZQ_ExpandFX>(c);
    LinkOurs(fx);
    Centre(fx, W * 0.5f, H * 0.5f);
  };
  t["ZQ_RadialWaveFX"].apply = [](SetupContext& c) {
    auto& fx = Object<ZQ_RadialWaveFX>(c);
    LinkOurs(fx);
    Centre(fx, W * 0.5f, H * 0.5f);
    fx.WaveAmplitude().SetValue(25);
    fx.WaveLength().SetValue(400);
  };
  t["ZQ_RadialWaveFX"].laterFrame = 20;
  // A quarter of a radian a second, seen a little way into its turn.
  t["ZQ_RotationFX"] = {.apply =
                            [](SetupContext& c) {
                              auto& fx = Object<ZQ_RotationFX>(c);
                              LinkOurs(fx);
                              Centre(fx, W * 0.5f, H * 0.5f);
                              // At the quarter radian a second given above, and about 0.03 s a
                              // frame as the time lines below reckon it, frame 40 shows some 0.3
                              // radian of turn (17 degrees) and frame 70 about 0.5 (30 degrees).
                              fx.Speed().SetValue(50u);
                              fx.EllipseRatio().SetValue(1000);
                            },
                        .frames = 40,
                        .laterFrame = 70};
  t["ZQ_BendFX"].apply = [](SetupContext& c) {
    auto& fx = Object<ZQ_BendFX>(c);
    LinkOurs(fx);
    WholeFrame(fx);
    Centre(fx, W * 0.5f, H * 0.5f);
    fx.Mode().SetValue(0);
    fx.Bend().SetValue(80);
    fx.Curvature().SetValue(50);
  };
  t["ZQ_CloudFX"].apply = [](SetupContext& c) {
    auto& fx = Object<ZQ_CloudFX>(c);
    LinkOurs(fx);
    // Only the upper three fifths get clouds, so the picture below stays in view for comparison.
    Region(fx, 0, 0, W, H * 0.6f);
    fx.CloudImage().SetKey(c.Picture(GalleryPicture::Clouds));
    fx.FirstColour().SetValue(0x00FFFFFFu);
    // Red 200, green 208, blue 224: a pale blue grey against the pure white of the first colour.
    fx.SecondColour().SetValue(0x00E0D0C8u);
    fx.TexScale().SetValue(100);
    fx.Threshold().SetValue(25);
    fx.Density().SetValue(50);
    fx.Angle().SetValue(180u);
    fx.DirectionSpeed().SetValue(50);
    fx.Projection().Depth().SetValue(40);
    fx.Projection().Height().SetValue(4);
    fx.Projection().Mirror().SetValue(1);
  };
  t["ZQ_CloudFX"].laterFrame = 100;
  t["ZQ_PerspectiveFX"].apply = [](SetupContext& c) {
    auto& fx = Object<ZQ_PerspectiveFX>(c);
    LinkOurs(fx);
    WholeFrame(fx);
    Centre(fx, W * 0.5f, H * 0.5f);
    fx.Mode().SetValue(0);
    fx.ForwardTilt().SetValue(200);
    fx.Depth().SetValue(1);
  };
  t["ZQ_StretchFX"].apply = [](SetupContext& c) {
    auto& fx = Object<ZQ_StretchFX>(c);
    LinkOurs(fx);
    WholeFrame(fx);
    Centre(fx, W * 0.5f, H * 0.5f);
    fx.Mode().SetValue(1);
    fx.Stretch().SetValue(30);
  };
  t["ZQ_TarnwingLinear"] = {.apply = [](SetupContext& c) {
                              auto& fx = Object<ZQ_TarnwingLinear>(c);
                              LinkOurs(fx);
                              WholeFrame(fx);
                              fx.Angle().SetValue(30u);
                              fx.DirectionSpeed().SetValue(20);
                            },
                            .frames = 15,
                            .laterFrame = 35};
  t["ZQ_TarnwingRadial"] = {.apply = [](SetupContext& c) {
                              auto& fx = Object<ZQ_TarnwingRadial>(c);
                              LinkOurs(fx);
                              WholeFrame(fx);
                              Centre(fx, W * 0.5f, H * 0.5f);
                              fx.Amplitude().SetValue(8);
                            },
                            .frames = 15,
                            .laterFrame = 35};
  t["ZQ_TarnwingVortical"] = {.apply = [](SetupContext& c) {
                                auto& fx = Object<ZQ_TarnwingVortical>(c);
                                LinkOurs(fx);
                                WholeFrame(fx);
                                Centre(fx, W * 0.5f, H * 0.5f);
                                fx.EllipseDeform().SetValue(1000);
                                fx.Amplitude().SetValue(60);
                              },
                              .frames = 15,
                              .laterFrame = 35};
  // A lattice of rings, turned a little; the wrapped record's brush plays
  // a pattern of four frames.
  t["ZQ_PatternBrush"].apply = [](SetupContext& c) {
    auto& fx = Object<ZQ_PatternBrush>(c);
    LinkOurs(fx);
    fx.PatternImage().SetKey(c.Picture(GalleryPicture::Ring));
    fx.Angle().SetValue(20u);
  };
  t["ZQ_PatternBrushC"] = {.apply =
                               [](SetupContext& c) {
                                 auto& fx = Object<ZQ_PatternBrushC>(c);
                                 LinkOurs(fx);
                                 std::vector<std::vector<uint8_t>> frames;
                                 // Frames are encoded one by one in the order StripFrames gives
                                 // them. The finished list is then handed over by move, as nothing
                                 // here reads it again.
                                 for (const gfx::Pixels& f : StripFrames()) frames.push_back(gfx::EncodePng(f));
                                 fx.PatternImage().SetKey(c.CarryAnimation(u"gallery_dots.png", std::move(frames), 0.25f));
                                 fx.PatternScale().SetValue(150);
                               },
                           .frames = 3,
                           .laterFrame = 12};
  t["ZQ_BackgroundCopy"].apply = [](SetupContext& c) {
    auto& fx = Object<ZQ_BackgroundCopy>(c);
    LinkOurs(fx);
    fx.Rectangle().First().SetValue(60);
    fx.Rectangle().Second().SetValue(30);
  };
  // Swinging to and fro along a slant, seen near the end of its swing.
  t["ZQ_MoveFX"] = {.apply =
                        [](SetupContext& c) {
                          auto& fx = Object<ZQ_MoveFX>(c);
                          LinkOurs(fx);
                          fx.Mode().SetValue(3);
                          fx.Angle().SetValue(20u);
                          // The way out and the way back get the same speed, so neither half of
                          // the swing is given more pace than the other.
                          fx.DirectionSpeed().SetValue(150);
                          fx.ReturnSpeed().SetValue(150);
                        },
                    .frames = 50,
                    .laterFrame = 150};
  t["ZQ_WaterfallFX"].apply = [](SetupContext& c) {
    auto& fx = Object<ZQ_WaterfallFX>(c);
    LinkOurs(fx);
    // A column a fifth of the width, from 0.36 to 0.56, over the full height, so the picture stays
    // visible on both sides of the falling water.
    Region(fx, W * 0.36f, 0, W * 0.56f, H);
    fx.Angle().SetValue(270u);
    fx.Speed().SetValue(50u);
    fx.DirectionSpeed().SetValue(50);
    // OurEffect serves for pictures as well as effects: here it turns a picture's id into a link
    // key, as it does for the fire below and for the glyphs of the matrix layer.
    fx.NoiseImage().SetKey(SetupContext::OurEffect(kFireNoise));
    fx.NoiseAmplitude().SetValue(500);
    fx.WaveCount().SetValue(3);
    fx.WaveFade().SetValue(10);
    fx.Threshold().SetValue(650);
    fx.BaseColour().SetValue(0x00FFF0E0u);
  };
  t["ZQ_WaterfallFX"].frames = 20;
  t["ZQ_WaterfallFX"].laterFrame = 40;
  t["ZQ_FireFX"].apply = [](SetupContext& c) {
    auto& fx = Object<ZQ_FireFX>(c);
    LinkOurs(fx);
    // The middle three fifths of the width and the lower three fifths of the height. The bottom
    // edge lies on the frame's edge, so the flames have no visible lower end.
    Region(fx, W * 0.2f, H * 0.4f, W * 0.8f, H);
    fx.PatternImage().SetKey(SetupContext::OurEffect(kFirePattern));
    fx.NoiseImage().SetKey(SetupContext::OurEffect(kFireNoise));
    fx.PatternZoom().SetValue(50);
    fx.Brightness().SetValue(35);
    fx.Density().SetValue(110);
  };
  t["ZQ_FireFX"].frames = 20;
  t["ZQ_FireFX"].laterFrame = 30;
  t["ZQ_DayToNight"].apply = [](SetupContext& c) {
    auto& fx = Object<ZQ_DayToNight>(c);
    LinkOurs(fx);
    WholeFrame(fx);
    fx.MultiplyColour().SetValue(0x00D0A080u);  // a night blue
    fx.Desaturation().SetValue(50);
    // Soft light of a grey a little above the middle, bluish: neutral.
    fx.SoftLightColour().SetHsb(220, 30, 55);
  };
  t["ZQ_HeatDistortion"].apply = [](SetupContext& c) {
    auto& fx = Object<ZQ_HeatDistortion>(c);
    LinkOurs(fx);
    Region(fx, 0, H * 0.3f, W, H);
    fx.Strength().SetValue(200);
    fx.Shimmer().SetValue(100);
  };
}

// --- light layers and the slide ------------------------------------------------

void AddLayers(SetupTable& t) {
  t["ZQ_MatrixCodeLight"].apply = [](SetupContext& c) {
    auto& layer = Layer<ZQ_MatrixCodeLight>(c);
    layer.GlyphLink().SetKey(SetupContext::OurEffect(ZQ_MatrixCodeLight::kGlyphPicture));
    // With red in the low byte this is red 96, green 255, blue 96. The glow colour next to it has
    // the same full green and lifts red and blue to 224, which makes it nearly white.
    layer.GlyphColor().SetValue(0x0060FF60u);
    layer.GlowColor().SetValue(0x00E0FFE0u);
    layer.CellSize().SetValue(12u);
    layer.Density().SetValue(60u);
  };
  // Rain on a pond: four drops a second, their rings spreading.
  for (const char* name : {"ZQ_WaterRingLight", "ZQ_WaterRingLight_capture"})
    t[name] = {.apply =
                   [](SetupContext& c) {
                     auto& layer = Layer<ZQ_WaterRingLight>(c);
                     // The rate counts drops a minute: 240 / 60 gives the four a second named
                     // above.
                     layer.DropRate().SetValue(240);
                     layer.DropStrengthSetting().SetValue(60u);
                   },
               .frames = 60,
               .laterFrame = 120};
  // The first layout stores the mode alone: the drops come at the
  // default rate of one every two seconds.
  t["ZQ_WaterRingLight_v1"].frames = 90;
  // No apply is given, because the old record holds just the mode and the layer's own data, so a
  // drop rate set here would not reach the document. At one drop every two seconds, frame 150
  // (about 4.5 s) leaves time for more rings than frame 90 (about 2.7 s).
  t["ZQ_WaterRingLight_v1"].laterFrame = 150;
  // The flames burning brighter than their defaults, over the lower part.
  t["ZQ_FlameLight"] = {.apply =
                            [](SetupContext& c) {
                              auto& layer = Layer<ZQ_FlameLight>(c);
                              // The same brightness, density and frame numbers as ZQ_FireFX, so
                              // the layer and the effect can be compared tile against tile.
                              layer.Fire().Brightness().SetValue(35);
                              layer.Fire().Density().SetValue(110);
                            },
                        .frames = 20,
                        .laterFrame = 30};
  // The ball on its stand before a gradient of evening blue.
  t["ZQ_GlassBallLight"].apply = [](SetupContext& c) {
    auto& layer = Layer<ZQ_GlassBallLight>(c);
    layer.ShowStand().SetValue(1);
    // Red 16, green 40, blue 80, a dark blue at the top. The bottom colour is the lighter red 104,
    // green 136, blue 176.
    layer.GradientTop().SetValue(0x00502810u);
    layer.GradientBottom().SetValue(0x00B08868u);
  };
  // The rain falls a cell a pass: well under way after three seconds.
  t["ZQ_MatrixCodeLight"].frames = 100;
}

// --- time lines --------------------------------------------------------------

// The sign a time line drives names the line.
void Name(SetupContext& c, std::string_view word) {
  // Replaces the last frame rather than adding one, so the sign's image set must already hold a
  // picture: back() on an empty list is undefined.
  Object<TPX_StaticObject>(c).Appearance().ImageSet().MutableValue().frames.back() = ZQ_ImageFileLink(c.Sign(word));
}

// These setups work on two objects of the context: c.timeLine is the class being shown, and
// c.object is the static sign that makes its fading visible. The casts of the line throw if the
// context holds another kind.
void AddTimeLines(SetupTable& t) {
  // Each drives the sign, seen at a frame where the line fades it (a line
  // clock steps at most 0.2 s a frame, so the frames played are the time).
  t["TPX_ContinuesTimeLine"].apply = [](SetupContext& c) { Name(c, "ALWAYS ON"); };
  // Off for a moment, then a second's fade in: half in at 0.8 s.
  t["TPX_RandomTimeLine"] = {.apply =
                                 [](SetupContext& c) {
                                   auto& line = dynamic_cast<TPX_RandomTimeLine&>(*c.timeLine);
                                   // Low and high are equal, which takes the chance out of the
                                   // first pause: it is 0.3 s every time. With a fade of one
                                   // second, half strength falls at 0.3 + 0.5 = 0.8 s, frame 27.
                                   // The shortest stay of 5 s outlasts frame 45.
                                   line.OffRange().Low().SetValue(30u);
                                   line.OffRange().High().SetValue(30u);
                                   line.OnRange().Low().SetValue(500u);
                                   line.OnRange().High().SetValue(800u);
                                   line.FadeIn().SetValue(100);
                                   line.FadeOut().SetValue(100);
                                   Name(c, "RANDOM");
                                 },
                             .frames = 27,
                             .laterFrame = 45};
  // On from 0.2 s to 4.5 s of every 6 s, fading in until 1.2 s.
  t["TPX_ManualTimeLine"] = {.apply =
                                 [](SetupContext& c) {
                                   auto& line = dynamic_cast<TPX_ManualTimeLine&>(*c.timeLine);
                                   // The period is in hundredths of a second, the interval in
                                   // seconds. The fade from 0.2 to 1.2 s is half done at 0.7 s,
                                   // about frame 24, and complete before frame 45 at about 1.35 s.
                                   line.Period().SetValue(600);
                                   line.Intervals().Insert({0.2f, 4.5f, 1.2f, 3.5f});
                                   Name(c, "MANUAL");
                                 },
                             .frames = 24,
                             .laterFrame = 45};
  // Mirrors a leader sign on a manual line of its own.
  t["TPX_DependedTimeLine"] = {.apply =
                                   [](SetupContext& c) {
                                     // A fixed id, so the document comes out the same on each run.
                                     // The follower finds its leader by this value alone, so the
                                     // leader's SetGuid and the line's Followed must both get it.
                                     const plat::Guid leaderId =
                                         plat::Guid::Parse(u"{6A1E5D3C-0B2F-4C47-9E81-3D5F7A9B0C11}").value();
                                     TPX_StaticObject& leader =
                                         AddSign(c, "LEADER", 128, 64, math::Vec3(W * 0.5f, H * 0.18f, 0));
                                     leader.SetGuid(leaderId);
                                     leader.SetKeepGuid(true);
                                     // The kind must be chosen before Current() is cast: the cast
                                     // below expects a manual line and throws for any other.
                                     leader.Timing().Kind().SetValue(2);
                                     auto& led = dynamic_cast<TPX_ManualTimeLine&>(*leader.Timing().Current());
                                     led.Period().SetValue(600);
                                     led.Intervals().Insert({0.2f, 4.5f, 1.2f, 3.5f});
                                     auto& line = dynamic_cast<TPX_DependedTimeLine&>(*c.timeLine);
                                     line.Followed().SetValue(leaderId);
                                     line.Mode().SetValue(0);
                                     Name(c, "DEPENDED");
                                     // Moves the driven sign down to make room. On a frame 270
                                     // high the leader covers about 17 to 81 and this one about
                                     // 103 to 231, so they do not overlap.
                                     Object<TPX_StaticObject>(c).Quad().SetCentered(256, 128,
                                                                                    math::Vec3(W * 0.5f, H * 0.62f, 0));
                                   },
                               .frames = 24,
                               .laterFrame = 45};
}

// --- sound -------------------------------------------------------------------

void AddSounds(SetupTable& t) {
  // The lambdas below read this constant without capturing it, which is allowed while only its
  // value is used. Binding a reference to it would need a capture, and the lambdas run after this
  // function has returned.
  constexpr uint32_t kRate = 44100;
  t["ZQ_WAV_Constructor"].apply = [](SetupContext& c) {
    auto& wav = Object<ZQ_WAV_Constructor>(c);
    // The same name and id go into the record and the sound link. If they differed, the link would
    // point at a key under which no record was filed.
    const FileLinkKey key{u"gallery_sounds.dll", 1};
    const std::vector<int16_t> pcm = Chime(1.0, kRate);
    ResourceRecord record(int32_t(key.id), key.name);
    // The format must describe what Chime returns: two channels of 16 bits at kRate. The span
    // counts bytes, not samples, so one second is 88200 * 2 = 176400 bytes.
    record.SetData(sound::MakeRiffWave({2, 16, kRate}, std::span(reinterpret_cast<const uint8_t*>(pcm.data()),
                                                                    pcm.size() * sizeof(int16_t))));
    c.manager.GetRawRecords(key) = {std::move(record)};
    wav.SoundLink().SetKey(key);
    // A sound has nothing to draw, so the sign stands for it in the tile.
    AddSign(c, "CHIME.WAV", 256, 128, math::Vec3(W * 0.5f, H * 0.5f, 0));
  };
  t["ZQ_MP3_Constructor"].apply = [](SetupContext& c) {
    auto& mp3 = Object<ZQ_MP3_Constructor>(c);
    mp3.Data().SetName(u"chime.mp3");
    mp3.Data().SetData(scenebuild::EncodeMp3(Chime(2.0, kRate), kRate, 128));
    AddSign(c, "CHIME.MP3", 256, 128, math::Vec3(W * 0.5f, H * 0.5f, 0));
  };
}

}  // namespace

// Each group fills a table of its own first, so that the family is stamped on that group's entries
// and on no others already in the shared table. A family set inside a group's setup is overwritten
// here.
void AddEffectSetups(SetupTable& table) {
  for (const auto& [add, family] : {std::pair{&AddBackgroundEffects, Family::BackgroundEffects},
                                    std::pair{&AddLayers, Family::LightLayers},
                                    std::pair{&AddTimeLines, Family::SoundAndTimeLines},
                                    std::pair{&AddSounds, Family::SoundAndTimeLines}}) {
    SetupTable own;
    add(own);
    for (auto& [name, setup] : own) {
      setup.family = family;
      // A setup already filed under the same name is replaced, so the last one added wins. The
      // move empties the entry in own, which is dropped at the end of the pass.
      table.insert_or_assign(name, std::move(setup));
    }
  }
}

}  // namespace gallery
