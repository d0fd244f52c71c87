// Frame time and peak resident size of documents that ask for the most a
// class allows (counts and rates at their caps, sizes of 2^31, many objects
// of one class), then of particle systems set up as an author would but
// for one rate, count or speed of 2^31, each written with the classes' own
// Save routines and played headless at 1280 x 720 with one software
// renderer thread, the empty scene first as the reference of the same run.
// Each document plays in a process of its own, so its peak is its own; one
// that has not finished a frame within the limit is stopped and shown as
// "> limit".
//
//   bench_hostile_documents [--limit SECONDS] [--frames N] [--png DIR] [--every] [NAME-SUBSTRING...]
//
// --every adds, for each scene-object class, its object (dressed as the
// others) with every number of its record at one extreme (2^31-1, 2^32-1,
// -2^31, NaN floats with the rest at 2^32-1 or as written), alone and 50 of them: "every max: CLASS",
// "50 x every nan: CLASS", ...
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classes/all_classes.h"
#include "document/class_registry.h"
#include "document/archive_holder.h"
#include "document/zq_error.h"
#include "effects/layers/fake_underwater.h"
#include "objects/generators/air_brush.h"
#include "objects/generators/aurora.h"
#include "objects/generators/bling.h"
#include "objects/generators/falling_stars.h"
#include "objects/generators/firework.h"
#include "objects/generators/lightning.h"
#include "objects/generators/radial_rays.h"
#include "objects/generators/tex_particle_generator.h"
#include "objects/mesh3d/butterfly.h"
#include "objects/mesh3d/clock.h"
#include "objects/sprites/base_sprite_prop.h"
#include "objects/sprites/discharge_fx.h"
#include "objects/sprites/light_sprites.h"
#include "particles/systems/brownian.h"
#include "particles/systems/burst.h"
#include "particles/systems/fountain_variants.h"
#include "particles/systems/growing_sliding_lines.h"
#include "particles/systems/line_systems.h"
#include "particles/systems/path_systems.h"
#include "particles/systems/rain_on_glass.h"
#include "particles/systems/ray_of_light.h"
#include "particles/systems/shooting_line.h"
#include "particles/systems/splash.h"
#include "particles/systems/stream.h"
#include "particles/systems/through_space.h"
#include "particles/systems/vortex.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/image_write.h"
#include "platform/text.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tools/gallery/every_value.h"
#include "tools/gallery/gallery.h"
#include "tools/gallery/gallery_pictures.h"

namespace {

// Each document is a recipe that the parent turns into saved bytes and hands to a forked child,
// which plays them and writes one text line per frame into a pipe. The parent reads those lines,
// kills a child that goes too long without one, and prints a table row from what arrived. The
// empty scene has to run first: its later frames give the time the others are divided by, and its
// last frame goes to a temporary file that later children compare their own last frame with.
// Globals set before the first fork reach the children as copies.
constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
const math::Vec3 kCentre{640.0f, 360.0f, 0.0f};

using Objects = std::vector<std::unique_ptr<ZQ_ABObj_Constructor>>;

// Holds factories rather than objects, so listing the documents builds nothing: Save calls objects
// and layer when a document's turn comes, and a document left out by the name filter costs no more
// than its entry.
struct Document {
  std::string name;
  std::function<Objects()> objects;
  // Every number of each object's record written at this extreme.
  std::optional<gallery::EveryValue> every = std::nullopt;
  // The slide's layer (a plain picture layer when none).
  std::function<std::unique_ptr<ZQ_2D_Light>()> layer = nullptr;
};

// Applies the same setter to n default-constructed objects. The setter gets no index, so the
// objects of one document come out alike; a document that needs them spread out builds its own
// list, as the textured generators do.
template <class T>
Objects Many(int n, const std::function<void(T&)>& set) {
  Objects all;
  for (int i = 0; i < n; ++i) {
    auto o = std::make_unique<T>();
    set(*o);
    all.push_back(std::move(o));
  }
  return all;
}

// The setter is captured by copy, because the recipe is stored in a Document and called long after
// this function has returned.
template <class T>
std::function<Objects()> One(std::function<void(T&)> set) {
  return [set] { return Many<T>(1, set); };
}

// A path from the left edge to the right through the middle.
void AcrossTheScreen(SplinePath& path) {
  // The middle point lies 100 pixels lower, at y = 460, so the path bends instead of being a
  // straight line. Comparing with 640.0f is exact, as x comes from the same literal.
  for (float x : {0.0f, 320.0f, 640.0f, 960.0f, 1280.0f})
    path.AppendPoint(DX_SmartPnt(math::Vec3{x, 360.0f + (x == 640.0f ? 100.0f : 0.0f), 0.0f}), nullptr);
}

// Asks for 4,294,967,295 particles, so the limit that takes effect is the class's own. The size is
// left for the caller or Dress to set.
void BurstAtCap(TPX_BurstPtclSys& b) {
  b.Emitter().Point().Store(kCentre);
  b.Count().SetValue(kMax);
}

// Save carries the dot under this key, and the links built from it elsewhere find the picture only
// while the name and the number both match.
const FileLinkKey kSprite{u"hostile_sprite.png", 2};

// A row of brush points across the screen.
void Paint(ZQ_AirBrush& g, int n, float y) {
  // i / n stays below 1, so the row stops short of x = 1216: with n = 6 the points are 192 apart,
  // from 64 to 1024. Points are added to those the brush already has.
  for (int i = 0; i < n; ++i) g.BrushPoints().emplace_back(math::Vec3{64.0f + 1152.0f * float(i) / float(n), y, 0.0f});
}

// The textured generators an author would put on a slide, each as the
// scene tests show it, the i-th of a document of many (placed by i).
std::unique_ptr<ZQ_ABObj_Constructor> TexturedGenerator(int i) {
  // Steps of 37 wrapped at 640 keep y between 40 and 679, within the 720 rows: i = 17 gives 669
  // and i = 18 wraps to 66.
  const float y = 40.0f + float(i * 37 % 640);
  // The classes take turns, so 100 objects make 17 of each of the first four kinds and 16 of each
  // of the last two.
  switch (i % 6) {
    case 0: {
      auto g = std::make_unique<ZQ_Bling>();
      g->BrushSize().Store(40);
      g->GlintSpeed().SetValue(50u);
      g->GrowTime().SetValue(8u);
      g->ShrinkTime().SetValue(12u);
      g->BlendMode().Store(3);
      Paint(*g, 6, y);
      return g;
    }
    case 1: {
      auto g = std::make_unique<ZQ_FallingStars>();
      // Four links are set here, so the list is not empty when Save looks at it and the two
      // default links are not applied.
      g->ImageLinks() = {ZQ_ImageFileLink(kSprite), ZQ_ImageFileLink(kSprite), ZQ_ImageFileLink(kSprite),
                         ZQ_ImageFileLink(kSprite)};
      g->Region().SetCentered(1000.0f, 200.0f, math::Vec3{640.0f, y, 0.0f});
      g->StarRate().SetValue(250u);
      g->StarSize().Store(12);
      g->EmissionRate().SetValue(20u);
      return g;
    }
    case 2: {
      auto g = std::make_unique<ZQ_RadialRays>();
      // Multiplication and remainder come before the addition, so x lies between 80 and 1199: i =
      // 26 gives 1378 % 1120 = 258, hence 338.
      g->Position().Store(math::Vec3{float(80 + i * 53 % 1120), y, 0.0f});
      g->RayLength().Store(250);
      g->RayWidth().Store(30);
      g->RayCount().Store(8);
      g->RotationSpeed().SetValue(50u);
      return g;
    }
    case 3: {
      auto g = std::make_unique<ZQ_CustomAirBrush>();
      g->BrushImage().SetKey(kSprite);
      g->BrushSize().Store(24);
      Paint(*g, 8, y);
      return g;
    }
    case 4: {
      auto g = std::make_unique<ZQ_Aurora>();
      g->BrushSize().Store(8);
      g->RayHeight().Store(90);
      g->BlendMode().Store(3);
      Paint(*g, 30, y);
      return g;
    }
    default: {
      auto g = std::make_unique<ZQ_LightningGN>();
      g->StartPoint().Store(math::Vec3{100.0f, y, 0.0f});
      g->EndPoint().Store(math::Vec3{1000.0f, y, 0.0f});
      g->BoltWidth().Store(6);
      g->GlowWidth().Store(24);
      g->Iterations().Store(5);
      return g;
    }
  }
}

// The first entry must stay first and keep its name. main takes the reference time from the
// document called "empty scene", and the child compares the same text to decide whether to write
// the reference picture or read it.
std::vector<Document> Documents() {
  std::vector<Document> d;
  d.push_back({"empty scene", [] { return Objects(); }});
  d.push_back({"burst at its count cap", One<TPX_BurstPtclSys>(BurstAtCap)});
  d.push_back({"fountain at its rate cap", One<TPX_FontainPtclSys>([](TPX_FontainPtclSys& f) {
                 f.Emitter().Point().Store(kCentre);
                 f.Counter().Rate().SetValue(kMax);
               })});
  d.push_back({"splash at its count cap", One<TPX_SplashPtclSys>([](TPX_SplashPtclSys& s) {
                 s.RectEmitter().Rect().SetCentered(1280.0f, 720.0f, kCentre);
                 s.SectorEmitter().Point().Store(kCentre);
                 // Half the screen's width, so the sector emitter reaches from the centre to the
                 // left and right edges.
                 s.SectorEmitter().Radius().Store(640);
                 s.Count().SetValue(kMax);
               })});
  d.push_back({"spray at its rate cap",
               One<TPX_SprayPtclSys>([](TPX_SprayPtclSys& s) { s.Counter().Rate().SetValue(kMax); })});
  d.push_back({"vortex at its rate cap", One<TPX_VortexPtclSys>([](TPX_VortexPtclSys& v) {
                 v.Emitter().Point().Store(kCentre);
                 v.Counter().Rate().SetValue(kMax);
               })});
  d.push_back({"stream at its rate cap",
               One<ZQ_StreamPtclSys>([](ZQ_StreamPtclSys& s) { s.Counter().Rate().SetValue(kMax); })});
  d.push_back({"swarm at its count cap",
               One<TPX_BrownAnimation>([](TPX_BrownAnimation& s) { s.Count().SetValue(kMax); })});
  // The count is kept at 100 so that this document shows the cost of size alone; the next one
  // combines the same size with the count cap.
  d.push_back({"burst of particle size 2^31", One<TPX_BurstPtclSys>([](TPX_BurstPtclSys& b) {
                 b.Emitter().Point().Store(kCentre);
                 b.Count().SetValue(100u);
                 b.Appearance().Size().SetValue(1u << 31);
               })});
  d.push_back({"burst at its cap, size 2^31", One<TPX_BurstPtclSys>([](TPX_BurstPtclSys& b) {
                 BurstAtCap(b);
                 b.Appearance().Size().SetValue(1u << 31);
               })});
  // Dress fills in a size of 8 only where the size is still 0, so the 64 set here stays. Together
  // with the plain cap document it shows how the cost grows with the area covered.
  d.push_back({"burst at its cap, size 64", One<TPX_BurstPtclSys>([](TPX_BurstPtclSys& b) {
                 BurstAtCap(b);
                 b.Appearance().Size().SetValue(64);
               })});
  d.push_back({"16,384 god rays",
               One<ZQ_GodRayConstructor>([](ZQ_GodRayConstructor& g) { g.SpriteCount().SetValue(16384); })});
  d.push_back({"16,384 fog sprites",
               One<ZQ_FogConstructor>([](ZQ_FogConstructor& f) { f.SpriteCount().SetValue(16384); })});
  d.push_back({"16,384 rays of light", One<ZQ_RayOfLight>([](ZQ_RayOfLight& r) {
                 r.Quad().SetCentered(1024.0f, 576.0f, kCentre);
                 r.RayCount().SetValue(16384);
               })});
  // Setting a size here also keeps Save from giving a sprite object its default of 64, which it
  // does where the size is 0.
  d.push_back({"16,384 god rays of size 2^31", One<ZQ_GodRayConstructor>([](ZQ_GodRayConstructor& g) {
                 g.SpriteCount().SetValue(16384);
                 g.Size().SetValue(1u << 31);
               })});
  d.push_back({"growing line of width 2^31", One<TPX_GrovingLine>([](TPX_GrovingLine& l) {
                 AcrossTheScreen(l.Path());
                 l.WidthProfile().width.SetValue(1u << 31);
               })});
  d.push_back({"sliding line, window 2^31", One<TPX_SlidingLine>([](TPX_SlidingLine& l) {
                 AcrossTheScreen(l.Path());
                 l.WidthProfile().width.SetValue(1u << 31);
                 l.Window().SetValue(1u << 31);
               })});
  d.push_back({"shooting line, trail 2^31", One<TPX_ShootingLine>([](TPX_ShootingLine& l) {
                 AcrossTheScreen(l.Path());
                 l.TrailWidth().width.SetValue(1u << 31);
               })});
  d.push_back({"bling of 100,000 points", One<ZQ_Bling>([](ZQ_Bling& b) {
                 // Points fill rows of 1280, one pixel apart, with rows 9 pixels apart. 100,000
                 // points make 78 full rows and one of 160; the last row is at y = 702, so the
                 // wrap at 720 is not reached and no two points coincide.
                 for (int i = 0; i < 100000; ++i)
                   b.BrushPoints().emplace_back(math::Vec3{float(i % 1280), float((i / 1280) * 9 % 720), 0.0f});
               })});
  // Any cap held per object is multiplied by 50 here, which shows whether the total is bounded as
  // well.
  d.push_back({"50 bursts at their caps", [] { return Many<TPX_BurstPtclSys>(50, BurstAtCap); }});
  d.push_back({"100 textured generators", [] {
                 Objects all;
                 for (int i = 0; i < 100; ++i) all.push_back(TexturedGenerator(i));
                 return all;
               }});
  // The setter is empty: these are the class's defaults, and the load comes from their number.
  d.push_back({"200 fireworks", [] { return Many<ZQ_FireworkSimple>(200, [](ZQ_FireworkSimple&) {}); }});
  d.push_back({"100 discharge effects",
               [] { return Many<ZQ_DischargeFXConstructor>(100, [](ZQ_DischargeFXConstructor&) {}); }});
  return d;
}

// One above the largest signed 32-bit value: code that takes it as an int sees a negative number,
// and doubling it in 32 bits gives 0. The unsigned literal keeps the shift itself well defined.
constexpr unsigned kHuge = 1u << 31;

// Particle systems as an author sets them up at 1280 x 720 (the gallery's
// setups, placed on this screen), but for one value at an extreme: a
// rate, a count or a speed of 2^31.

std::vector<Document> ParticleStallDocuments() {
  std::vector<Document> d;
  // Returns a recipe that keeps its own copy of count, since the lambda's argument is gone by the
  // time Save runs the recipe.
  const auto rays = [](unsigned count) {
    return One<ZQ_RayOfLight>([count](ZQ_RayOfLight& s) {
      MediaQuad& q = s.Quad();
      q.SetCentered(1152.0f, 720.0f, kCentre);
      // Corner values are copied out, changed and stored back; altering p0 and p2 alone would
      // leave the quad as it was. For corners at x = 64 and 1216, m is 640 and h is 288, so they
      // move to 352 and 928, half as far apart, while corners 1 and 3 stay put.
      math::Vec3 p0 = q.Corner(0).Value(), p2 = q.Corner(2).Value();
      const float m = (p0.x + p2.x) / 2, h = (p2.x - p0.x) * 0.25f;
      p0.x = m - h;
      p2.x = m + h;
      q.Corner(0).Store(p0);
      q.Corner(2).Store(p2);
      s.RayCount().Store(count);
      s.Lifetime().SetValue(50u);
      s.Lifetime().Jitter().SetValue(50u);
      s.Width().SetValue(160u);
      s.Width().Jitter().SetValue(60u);
      s.Drift().SetValue(300u);
      s.Drift().Jitter().SetValue(50u);
      s.Widening().SetValue(30u);
      s.TopFade().SetValue(15u);
      s.BottomFade().SetValue(45u);
      s.EdgeFade().SetValue(30u);
      s.Appearance().BlendMode().Store(1);
    });
  };
  d.push_back({"ray of light, ray count 2^31", rays(kHuge)});
  // One setup serves two documents that each push a single value: the first pairs the huge rate
  // with a flight speed of 100, the second a rate of 500 with the huge flight speed. A slow frame
  // can then be traced to one of the two.
  const auto space = [](unsigned rate, unsigned flight) {
    return One<TPX_ThroughSpaceCtrl>([rate, flight](TPX_ThroughSpaceCtrl& s) {
      s.Emitter().Rect().SetCentered(1280.0f, 720.0f, kCentre);
      s.VanishingPoint().Store(kCentre);
      s.Counter().Rate().SetValue(rate);
      s.FlightSpeed().SetValue(flight);
      s.RotationSpeed().SetValue(10u);
      s.Appearance().Size().Store(36u);
      s.Appearance().BlendMode().Store(1);
      s.Appearance().RotationMode().Store(ParticleAppearance::kRotationAlongVelocity);
    });
  };
  d.push_back({"through space, rate 2^31", space(kHuge, 100u)});
  d.push_back({"through space, flight speed 2^31", space(500u, kHuge)});
  // Range and size are large as well, so the particles that do exist overlap heavily; the rate is
  // the one value at the extreme.
  d.push_back({"smoke, rate 2^31", One<ZQ_PtclSmoke>([](ZQ_PtclSmoke& s) {
                 s.Emitter().Point().Store(math::Vec3(384.0f, 667.0f, 0.0f));
                 s.Counter().Rate().SetValue(kHuge);
                 s.ParticleSpeed().SetValue(53u);
                 s.Range().Store(930u);
                 s.Sector().Store(90u);
                 s.Sector().Width().Store(40u);
                 s.Wind().SetValue(56u);
                 s.Appearance().AirResistance().SetValue(20u);
                 s.Appearance().Size().Store(290u);
                 s.Appearance().SizeJitter().SetValue(40u);
                 s.Appearance().SpinDirection().Store(2);
                 s.Appearance().RotationMode().Store(ParticleAppearance::kRotationSpinning);
               })});
  d.push_back({"vortex, rate 2^31", One<TPX_VortexPtclSys>([](TPX_VortexPtclSys& s) {
                 s.Emitter().Point().Store(kCentre);
                 s.Counter().Rate().SetValue(kHuge);
                 s.Radial().SetValue(53u);
                 s.Angular().SetValue(60u);
                 s.Range().Store(400u);
                 s.Arms().Store(3u);
                 s.Sector().Width().Store(12u);
                 s.Rotation().SetValue(10u);
                 s.Appearance().Size().Store(27u);
                 s.Appearance().BlendMode().Store(1);
               })});
  d.push_back({"particle path, rate 2^31", One<TPX_ParticlePath>([](TPX_ParticlePath& s) {
                 for (const math::Vec3& p : {math::Vec3(27, 533, 0), math::Vec3(373, 133, 0), math::Vec3(800, 587, 0),
                                             math::Vec3(1253, 187, 0)})
                   s.Path().AppendPoint(DX_SmartPnt(p), nullptr);
                 s.Counter().Rate().SetValue(kHuge);
                 s.TravelSpeed().SetValue(320u);
                 s.SpeedSpread().SetValue(30u);
                 s.LateralAmplitude().Store(64u);
                 s.Frequency().SetValue(100u);
                 s.StartFactor().SetValue(20u);
                 s.EndFactor().SetValue(100u);
                 s.RampInEnd().SetValue(20u);
                 s.RampOutStart().SetValue(80u);
                 s.Appearance().Size().Store(32u);
                 s.Appearance().BlendMode().Store(1);
               })});
  // The 24 fireflies are an ordinary load. The extreme is in the tracer each system owns, which
  // emits the trails.
  d.push_back({"firefly, trail rate 2^31", One<TPX_Firefly>([](TPX_Firefly& s) {
                 s.Count().Store(24u);
                 s.Displacement().SetValue(40u);
                 s.RetargetRate().SetValue(50u);
                 s.SteerTime().SetValue(25u);
                 s.Emitter().Rect().SetCentered(1173.0f, 613.0f, kCentre);
                 s.Appearance().Size().Store(43u);
                 s.Appearance().BlendMode().Store(1);
                 TPX_ParticleTracer& t = s.Tracer();
                 // Dress reaches a system's own appearance and those of line strips and shooting
                 // trails, but not the tracer's, so the trail gets its picture here.
                 t.Appearance().ImageSet().MutableValue().frames.push_back(ZQ_ImageFileLink(kSprite));
                 t.Appearance().Size().Store(21u);
                 t.Appearance().BlendMode().Store(1);
                 t.Counter().Rate().SetValue(kHuge);
                 t.Lifetime().SetValue(80u);
                 t.SizeFactor().SetValue(30u);
                 t.Speed().SetValue(50u);
               })});
  d.push_back({"tears, trail length, width and rate 2^31", One<TPX_Tears>([](TPX_Tears& s) {
                 for (const math::Vec3& p : {math::Vec3(467, 27, 0), math::Vec3(520, 240, 0), math::Vec3(480, 453, 0),
                                             math::Vec3(547, 693, 0)})
                   s.Path().AppendPoint(DX_SmartPnt(p), nullptr);
                 s.Counter().Lower().Store(0.0f);
                 s.Counter().Upper().Store(0.0f);
                 s.LineSpeed().SetValue(290u);
                 s.LateralAmplitude().Store(8u);
                 // Length and width of the trail are both at the extreme, while the size of 96
                 // stays ordinary.
                 s.TrailLength().Store(kHuge);
                 s.TrailWidth().width.SetValue(kHuge);
                 s.WobbleFrequency().SetValue(200u);
                 s.SparkSwitch().Store(1);
                 s.Appearance().Size().Store(96u);
               })});
  // Each of the 50 covers the full screen, so their drops pile up over the same pixels.
  d.push_back({"50 rains on glass, rate 2^31", [] {
                 return Many<ZQ_RainOnGlass>(50, [](ZQ_RainOnGlass& s) {
                   s.Glass().Rect().SetCentered(1280.0f, 720.0f, kCentre);
                   s.Counter().Rate().SetValue(kHuge);
                   s.RunSpeed().SetValue(160u);
                   s.RunDirection().Store(270u);
                   s.Appearance().Size().Store(69u);
                   s.Appearance().AngleSpread().Store(15u);
                 });
               }});
  return d;
}

// Save stores the background picture under this key and points the layer's image link at it, so
// both sides have to use the same one.
const FileLinkKey kPicture{u"hostile_picture.png", 1};

// The layer that draws the whole slide into its capture at twice the
// screen and shows it through its wave effect.
std::unique_ptr<ZQ_2D_Light> UnderwaterLayer() { return std::make_unique<FakeUndervater>(); }

// A layer written with every number of its record at one extreme.
class EveryValueLayer final : public ZQ_2D_Light {
 public:
  // Stands in for another layer: it is a layer itself, so Save can treat it like the others, but
  // what it writes is the record of the layer it owns, with the numbers replaced.
  EveryValueLayer(std::unique_ptr<ZQ_2D_Light> layer, gallery::EveryValue v) : layer_(std::move(layer)), v_(v) {}
  bool Save(ArchiveHolder& ar) const override {
    // The picture link is set on this wrapper after it has been built, so it is passed on at the
    // last moment. This method is const, yet may change the wrapped layer, because constness does
    // not extend through the unique_ptr.
    layer_->ImageLink() = ImageLink();
    gallery::SaveWithEveryValue(*layer_, ar, v_);
    return true;
  }

 private:
  std::unique_ptr<ZQ_2D_Light> layer_;
  gallery::EveryValue v_;
};

// What the scene objects, background effects and layers draw at their caps
// and sizes: 3D instances, sprites, effects over a capture, and each layer
// class with every number of its record at an extreme under 50 sprites
// ("layer every max: CLASS").
std::vector<Document> ObjectStallDocuments() {
  // Needs the registries filled, so main registers the classes before calling this.
  std::vector<Document> d;
  // The layer factories keep a reference to the registry entry and run after ForEach has returned,
  // so the entries must stay in place until the last document is saved. The name is turned into a
  // string at once. Every class yields five documents, one for each extreme, all with the same 50
  // god rays so that the layer makes the difference.
  LightReaderRegistry().ForEach([&](std::u16string_view name, const auto& entry) {
    for (const gallery::EveryValue v : {gallery::EveryValue::Max, gallery::EveryValue::UnsignedMax,
                                        gallery::EveryValue::Min, gallery::EveryValue::NaN,
                                        gallery::EveryValue::NaNFloats})
      d.push_back({"layer every " + std::string(gallery::EveryValueName(v)) + ": " + plat::ToUtf8(name),
                   One<ZQ_GodRayConstructor>([](ZQ_GodRayConstructor& g) { g.SpriteCount().SetValue(50); }),
                   std::nullopt, [&entry, v] { return std::make_unique<EveryValueLayer>(entry.Create(), v); }});
  });
  // The same burst as in the first list, so the two rows can be compared to see what the
  // underwater layer adds.
  d.push_back({"burst at its cap, underwater", One<TPX_BurstPtclSys>(BurstAtCap), std::nullopt, UnderwaterLayer});
  d.push_back({"16,384 god rays 2^31, underwater", One<ZQ_GodRayConstructor>([](ZQ_GodRayConstructor& g) {
                 g.SpriteCount().SetValue(16384);
                 g.Size().SetValue(1u << 31);
               }),
               std::nullopt, UnderwaterLayer});
  d.push_back({"4,096 butterflies of size 2,000", One<ZQ_ButterflyConstructor>([](ZQ_ButterflyConstructor& b) {
                 b.Count().SetValue(4096u);
                 b.Size().SetValue(2000u);
               })});
  // 204,800 butterflies in all, which tests a limit that applies per object.
  d.push_back({"50 x 4,096 butterflies", [] {
                 return Many<ZQ_ButterflyConstructor>(50, [](ZQ_ButterflyConstructor& b) { b.Count().SetValue(4096u); });
               }});
  d.push_back({"4,096 clocks of size 1,000", One<ZQ_ClockConstructor>([](ZQ_ClockConstructor& c) {
                 c.Count().SetValue(4096u);
                 c.Size().SetValue(1000u);
               })});
  return d;
}

// Each scene-object class's object alone and 50 of it, every number of
// its record at each extreme.
std::vector<Document> EveryValueDocuments() {
  // Ten documents for each registered class: five extremes, alone and by fifty. With many classes
  // this list outgrows the others, which is why main adds it on request.
  std::vector<Document> d;
  ReaderRegistry().ForEach([&](std::u16string_view name, const IOF_Virtual_Reader& entry) {
    const std::string className = plat::ToUtf8(name);
    for (const gallery::EveryValue v : {gallery::EveryValue::Max, gallery::EveryValue::UnsignedMax,
                                        gallery::EveryValue::Min, gallery::EveryValue::NaN,
                                        gallery::EveryValue::NaNFloats}) {
      // The fifty-fold name contains the single one, so a name filter such as "every max: CLASS"
      // selects both. n is copied into the recipe, while entry is held by reference and must
      // outlive it.
      for (const int n : {1, 50}) {
        const std::string what = "every " + std::string(gallery::EveryValueName(v)) + ": " + className;
        d.push_back({n == 1 ? what : "50 x " + what,
                     [&entry, n] {
                       Objects all;
                       for (int i = 0; i < n; ++i) all.push_back(entry.Create());
                       return all;
                     },
                     v});
      }
    }
  });
  return d;
}

// A picture in both of the document's tables: the image records that
// layers, sprites and generators read, and the particle frames that the
// particle systems (and the sprites shown at their size) read.
void Carry(ZQ_DocResManager& manager, const FileLinkKey& key, const std::vector<uint8_t>& bytes) {
  // Each table gets its own copy of the encoded bytes, and assigning to the key replaces whatever
  // it held with a single record.
  ResourceRecord record(key.name);
  record.SetData(std::vector<uint8_t>(bytes));
  manager.Tables().rawRecords[key] = {std::move(record)};
  FrameRecord frame;
  // The frame's storage has to be allocated before the copy, and its length is recorded separately
  // in size.
  frame.bytes.Allocate(bytes.size());
  std::copy(bytes.begin(), bytes.end(), frame.bytes.Data());
  frame.size = uint32_t(bytes.size());
  manager.FrameRecordsToSave()[key] = {std::move(frame)};
}

// A soft white dot, so that sprites and generators draw what they cover.
std::vector<uint8_t> SpritePicture() {
  gfx::Pixels p;
  p.width = p.height = 64;
  p.rgba.resize(64 * 64 * 4);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      // 31.5 is the middle of 64 texels, so the dot is symmetric. Alpha is 1 minus the squared
      // distance: 254 next to the centre, 7 at the middle of an edge, and negative in the corners,
      // where max holds it at 0 because converting a negative float to uint8_t is undefined.
      const float dx = (float(x) - 31.5f) / 32.0f, dy = (float(y) - 31.5f) / 32.0f;
      const float a = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
      uint8_t* px = &p.rgba[(size_t(y) * 64 + x) * 4];
      px[0] = px[1] = px[2] = 255;
      px[3] = uint8_t(a * 255.0f);
    }
  return gfx::EncodePng(p);
}

// Particles: the dot, 8 pixels wide unless the document sets a size, half
// transparent.
void Dress(ZQ_ABObj_Constructor& o) {
  // Lines show their strip or trail in the dot too.
  if (auto* line = dynamic_cast<TPX_StaticLineCtrl*>(&o))
    line->StripAppearance().ImageSet().MutableValue().frames.push_back(ZQ_ImageFileLink(kSprite));
  // The tests do not exclude one another: a line that is also a particle system goes on to receive
  // the dot for its particles as well.
  if (auto* line = dynamic_cast<TPX_ShootingLine*>(&o))
    line->TrailAppearance().ImageSet().MutableValue().frames.push_back(ZQ_ImageFileLink(kSprite));
  auto* s = dynamic_cast<TPX_ParticleSystemCtrl*>(&o);
  if (!s) return;
  // A size of 0 counts as not set. Sizes chosen by a document, from 8 up to 2^31, are kept.
  if (s->Appearance().Size().Value() == 0) s->Appearance().Size().Store(8u);
  s->Appearance().Colour().Transparency().SetValue(50u);
  s->Appearance().ImageSet().MutableValue().frames.push_back(ZQ_ImageFileLink(kSprite));
}

// The objects over the picture, every sprite object and textured generator
// showing the dot.
std::vector<uint8_t> Save(const Document& d, const std::vector<uint8_t>& picture) {
  // Pictures go into the manager first, under the keys the objects and the layer refer to, and the
  // manager must live until the document is written at the end. In between, each object is
  // completed, optionally pushed to its extreme, and moved into the slide.
  ZQ_DocResManager manager;
  Carry(manager, kPicture, picture);
  Carry(manager, kSprite, SpritePicture());
  auto slide = std::make_unique<ZQ_SlideContainer>();
  for (auto& o : d.objects()) {
    // The casts pick out the kinds that need a picture key of their own; an object that matches
    // none of them passes through unchanged.
    if (auto* sprites = dynamic_cast<ZQ_BaseSpriteProp*>(o.get())) {
      sprites->Image().SetKey(kSprite);
      sprites->SecondImage().SetKey(kSprite);
      if (sprites->Size().Value() == 0) sprites->Size().SetValue(64u);
    }
    Dress(*o);
    if (auto* generator = dynamic_cast<ZQ_TexParticleGenerator*>(o.get()); generator && generator->ImageLinks().empty())
      generator->ImageLinks() = {ZQ_ImageFileLink(kSprite), ZQ_ImageFileLink(kSprite)};
    // Has to follow the dressing: o is replaced here, and the casts above work on the object's
    // original class. The extremes then also overwrite the sizes just filled in.
    if (d.every) o = gallery::WithEveryValue(std::move(o), *d.every);
    slide->FirstConstructors().push_back(std::move(o));
  }
  // A wrapped layer from the recipe receives the picture link on the wrapper, which forwards it
  // when it is saved.
  std::unique_ptr<ZQ_2D_Light> layer = d.layer ? d.layer() : std::make_unique<ZQ_2D_Light>();
  layer->ImageLink().SetKey(kPicture);
  slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
  ZQ_SlideShow_Light root;
  root.Slides().emplace_back(std::move(slide));
  return SaveSceneDocument(root, manager);
}

// Linux reports ru_maxrss in KiB. It is a high-water mark that does not fall when memory is
// released, so a later reading covers the earlier frames.
long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// In the child: one line a frame, "seconds peak-KiB".
std::string g_png_dir;  // --png DIR: each document's last frame as DIR/NAME.png

// The empty scene's last frame, written by its process and read by the
// others: what the picture alone looks like.
std::string g_reference_file;

// The share of the frame's pixels that differ from the empty scene's by
// more than a little: what the document's objects drew.
double DrawnShare(const gfx::Pixels& frame, bool isReference) {
  // The reference run leaves its raw RGBA bytes for the later children and counts as having drawn
  // nothing.
  if (isReference) {
    if (FILE* f = std::fopen(g_reference_file.c_str(), "wb")) {
      std::fwrite(frame.rgba.data(), 1, frame.rgba.size(), f);
      std::fclose(f);
    }
    return 0.0;
  }
  std::vector<uint8_t> picture(frame.rgba.size());
  FILE* f = std::fopen(g_reference_file.c_str(), "rb");
  // -1 stands for "not known", here and for a file of another length, and is shown as "-" in the
  // table; 0 would claim that nothing was drawn.
  if (!f) return -1.0;
  const size_t got = std::fread(picture.data(), 1, picture.size(), f);
  std::fclose(f);
  if (got != picture.size()) return -1.0;
  size_t drawn = 0;
  for (size_t i = 0; i + 3 < frame.rgba.size(); i += 4) {
    // The largest difference among red, green and blue decides, and alpha is ignored. A channel
    // going from 100 to 102 does not count, one going to 103 does.
    int most = 0;
    for (size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(int(frame.rgba[i + c]) - int(picture[i + c])));
    if (most > 2) ++drawn;
  }
  return double(drawn) / double(frame.rgba.size() / 4);
}

// Anything but letters and digits becomes an underscore, so a name cannot add a directory level:
// "burst at its cap, size 64" gives burst_at_its_cap__size_64.png. The cast is needed because
// isalnum is undefined for negative char values. The directory must already exist, as fopen does
// not create it; a file that cannot be opened is skipped.
void WritePng(const gfx::Pixels& pixels, const std::string& name) {
  const std::vector<uint8_t> png = gfx::EncodePng(pixels);
  std::string file = name;
  for (char& c : file)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  if (FILE* f = std::fopen((g_png_dir + "/" + file + ".png").c_str(), "wb")) {
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
}

// Leaves through _exit on all paths, so it does not return into the parent's loop. _exit also
// skips flushing stdio: table text still buffered at the fork exists in both processes and would
// otherwise be printed twice. dprintf writes straight to the pipe and needs no flush.
[[noreturn]] void PlayChild(const std::vector<uint8_t>& bytes, uint32_t frames, int out, const std::string& name) {
  std::string why;
  std::unique_ptr<gfx::GlDevice> device = gfx::GlDevice::CreateHeadless(kWidth, kHeight, &why);
  if (!device) {
    dprintf(out, "error %s\n", why.c_str());
    _exit(1);
  }
  // Taken before the document is opened, so the first frame's time includes reading it and
  // decoding its pictures.
  auto last = std::chrono::steady_clock::now();
  try {
    gallery::PlayDocument(bytes, *device, frames, [&](uint32_t i, gfx::Device& d) {
      // Waits for the renderer, so that the clock is read after the frame is drawn and not merely
      // submitted.
      device->Finish();
      const auto now = std::chrono::steady_clock::now();
      const double seconds = std::chrono::duration<double>(now - last).count();
      double drawn = -1.0;
      // Reading pixels back is costly, so it happens for the last frame alone; earlier lines carry
      // -1 as their share.
      if (i + 1 == frames) {
        const gfx::Pixels pixels = d.ReadPixels(*d.GetBackBuffer());
        drawn = DrawnShare(pixels, name == "empty scene");
        if (!g_png_dir.empty()) WritePng(pixels, name);
      }
      // The three fields must match the sscanf format in Play. The peak is read here, after the
      // read-back, so the last line's figure includes that memory.
      dprintf(out, "%.4f %ld %.4f\n", seconds, PeakKiB(), drawn);
      // Restarted after the comparison, the picture and the pipe write, which keeps them out of
      // the next frame's time.
      last = std::chrono::steady_clock::now();
    });
  } catch (const ZQ_Error& e) {
    dprintf(out, "error %s\n", e.Utf8().c_str());
  } catch (...) {
    dprintf(out, "error the document does not open\n");
  }
  // Status 0 even after an error: the parent learns of failures from the "error" line and does not
  // look at the status.
  _exit(0);
}

// An empty frames list means that no frame was completed. stopped tells that the limit ran out,
// possibly after some frames.
struct Result {
  std::vector<double> frames;
  long peakKiB = 0;
  double drawn = -1.0;  // share of the last frame's pixels the objects changed
  bool stopped = false;
  std::string error;
};

// Forks one child and collects its lines until the pipe closes or the limit passes, then waits for
// it to be gone, so that two documents do not compete for the processor.
Result Play(const std::vector<uint8_t>& bytes, uint32_t frames, double limit, const std::string& name) {
  int fds[2];
  if (pipe(fds) != 0) return {{}, 0, -1.0, false, "no pipe"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    PlayChild(bytes, frames, fds[1], name);
  }
  // The parent must drop its copy of the write end; while one is open, read would not report the
  // end of the pipe after the child exits.
  close(fds[1]);
  Result r;
  std::string text;
  const auto start = std::chrono::steady_clock::now();
  auto lastFrame = start;
  for (;;) {
    // Counted from the last frame line, not from the start, so the limit holds per frame: with 20
    // seconds, four frames of 15 seconds each all pass.
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastFrame).count();
    if (waited > limit) {
      // The peak so far, from the kernel, before the process goes.
      if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r")) {
        char line[256];
        // The kernel gives this high-water mark in KiB, the unit the child uses. The 6 skips the
        // label, and atol skips the blanks after it.
        while (std::fgets(line, sizeof line, f))
          if (std::strncmp(line, "VmHWM:", 6) == 0) r.peakKiB = std::atol(line + 6);
        std::fclose(f);
      }
      // SIGKILL cannot be caught or ignored, so it ends a child that is deep in a long
      // computation.
      kill(pid, SIGKILL);
      r.stopped = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Waking at least every 100 ms lets the limit be checked while the child is silent, so a stop
    // comes about a tenth of a second late at most. A timeout simply goes round again.
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[512];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    // 0 means that the child has closed its end by exiting, which is the normal way out of the
    // loop.
    if (n <= 0) break;
    text.append(buf, size_t(n));
    size_t eol;
    // A read may bring several lines or part of one. After "0.5123 204800 -1.0000" with its
    // newline and then "0.48", the first line is parsed and "0.48" stays in text until the rest
    // arrives.
    while ((eol = text.find('\n')) != std::string::npos) {
      const std::string line = text.substr(0, eol);
      text.erase(0, eol + 1);
      if (line.rfind("error", 0) == 0) {
        r.error = line;
        continue;
      }
      double t = 0, drawn = -1.0;
      long kib = 0;
      if (std::sscanf(line.c_str(), "%lf %ld %lf", &t, &kib, &drawn) == 3) {
        r.frames.push_back(t);
        // The peak does not fall, so the latest value is also the highest.
        r.peakKiB = kib;
        // The -1 of the earlier frames is passed over, so the initial "not known" survives unless
        // a real share arrives.
        if (drawn >= 0.0) r.drawn = drawn;
        lastFrame = std::chrono::steady_clock::now();
      }
    }
  }
  close(fds[0]);
  int status = 0;
  // Collects the ended child, whether it left by itself or was killed, so that none stay behind as
  // zombies over a long run.
  waitpid(pid, &status, 0);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  double limit = 20.0;
  uint32_t frames = 4;
  std::vector<std::string> only;
  bool every = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--limit" && i + 1 < argc) limit = std::atof(argv[++i]);
    else if (a == "--frames" && i + 1 < argc) frames = uint32_t(std::atoi(argv[++i]));
    else if (a == "--png" && i + 1 < argc) g_png_dir = argv[++i];
    else if (a == "--every") every = true;
    else only.push_back(a);
  }
  // One renderer thread, before any driver is loaded (each child loads its own).
  setenv("LP_NUM_THREADS", "1", 1);
  // The parent's process number keeps two runs at the same time from sharing the file. It is fixed
  // before the first fork, so all children use the same path.
  g_reference_file = "/tmp/bench_hostile_documents." + std::to_string(getpid()) + ".rgba";
  // Must come before the document lists are built, because two of them walk the class registries.
  RegisterAllClasses();
  const std::vector<uint8_t> picture = gfx::EncodePng(gallery::StructuredPicture(kWidth, kHeight));
  std::printf("%-30s %9s %14s %8s %9s %8s\n", "document (1280x720, 1 thread)", "first s", "slowest next s",
              "x empty", "peak MiB", "drawn %");
  double reference = 0.0;
  std::vector<Document> documents = Documents();
  for (Document& d : ParticleStallDocuments()) documents.push_back(std::move(d));
  for (Document& d : ObjectStallDocuments()) documents.push_back(std::move(d));
  if (every)
    for (Document& d : EveryValueDocuments()) documents.push_back(std::move(d));
  for (const Document& d : documents) {
    // The empty scene runs whatever the filter says, as the ratio and the drawn share of the other
    // rows depend on it. Several filters are alternatives: one match is enough.
    bool wanted = only.empty() || d.name == "empty scene";
    for (const std::string& o : only) wanted = wanted || d.name.find(o) != std::string::npos;
    if (!wanted) continue;
    // The document is built and saved in this process before the fork, so that work is not part of
    // the measured times.
    const Result r = Play(Save(d, picture), frames, limit, d.name);
    double slowest = 0.0;
    // Starts at the second frame, because the first also contains the opening of the document and
    // has a column of its own.
    for (size_t i = 1; i < r.frames.size(); ++i) slowest = std::max(slowest, r.frames[i]);
    char first[32], next[32], ratio[32];
    if (r.frames.empty()) std::snprintf(first, sizeof first, "> %.0f", limit);
    else std::snprintf(first, sizeof first, "%.3f", r.frames[0]);
    // A run stopped after two or more frames gets a lower bound. Taking the larger of limit and
    // slowest keeps it true if a finished frame took slightly longer than the limit.
    if (r.frames.size() >= 2 && !r.stopped) std::snprintf(next, sizeof next, "%.3f", slowest);
    else if (r.frames.size() >= 2) std::snprintf(next, sizeof next, "> %.0f", std::max(limit, slowest));
    else std::snprintf(next, sizeof next, "-");
    // Stays 0 when the empty scene has fewer than two frames, and the ratio column then shows "-".
    // With a reference of 0.010 s, a slowest frame of 0.250 s is shown as 25.0.
    if (d.name == "empty scene") reference = slowest;
    if (r.frames.size() >= 2 && reference > 0.0 && !r.stopped)
      std::snprintf(ratio, sizeof ratio, "%.1f", slowest / reference);
    else std::snprintf(ratio, sizeof ratio, "-");
    char drawn[32];
    if (r.drawn >= 0.0) std::snprintf(drawn, sizeof drawn, "%.2f", 100.0 * r.drawn);
    else std::snprintf(drawn, sizeof drawn, "-");
    std::printf("%-30s %9s %14s %8s %9.0f %8s%s\n", d.name.c_str(), first, next, ratio, double(r.peakKiB) / 1024.0,
                drawn, r.error.empty() ? "" : ("  " + r.error).c_str());
    // Shows each row as soon as it is known, and leaves nothing in the buffer for the next fork to
    // copy.
    std::fflush(stdout);
  }
  std::remove(g_reference_file.c_str());
  return 0;
}
