/*
 * Assembles slide show documents in memory and saves each to a byte vector: the full underwater
 * scene, variants of it for particular classes, and a set of small seeds. A scene has two halves,
 * a root with the slides and a manager with the pictures, which meet through keys: an object links
 * a key, and the manager must carry a record under that same key unless it names a module.
 * MakeDefaultScene builds both halves, callers then add slides, objects or pictures, and
 * SaveSceneDocument comes last. Particle systems look in the manager's frame records, not its raw
 * records, so their pictures are carried there.
 */
#include "tools/scenebuild/default_scene.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "classes/all_classes.h"
#include "document/class_registry.h"
#include "scene/resman/doc_res_manager.h"
#include "effects/layers/fake_underwater.h"
#include "effects/layers/water_ring.h"
#include "objects/generators/air_brush.h"
#include "objects/generators/animated_font.h"
#include "objects/generators/aurora.h"
#include "objects/generators/bling.h"
#include "objects/generators/falling_stars.h"
#include "objects/generators/firework.h"
#include "objects/generators/lightning.h"
#include "objects/generators/plant.h"
#include "objects/generators/radial_rays.h"
#include "objects/generators/smoke.h"
#include "objects/mesh3d/butterfly.h"
#include "objects/mesh3d/clock.h"
#include "objects/mesh3d/leaves.h"
#include "objects/singles/brown_animation.h"
#include "objects/singles/path_animation.h"
#include "objects/singles/single_object_path.h"
#include "objects/singles/static_animation.h"
#include "objects/singles/static_object.h"
#include "objects/sprites/discharge_fx.h"
#include "objects/sprites/explosion.h"
#include "objects/sprites/fish_constructor.h"
#include "objects/sprites/flow_constructor.h"
#include "objects/sprites/light_sprites.h"
#include "objects/sprites/placed_sprites.h"
#include "objects/text/particle_text.h"
#include "particles/systems/brownian.h"
#include "particles/systems/burst.h"
#include "particles/systems/splash.h"
#include "particles/systems/through_space.h"
#include "objects/text/text_constructors.h"
#include "particles/systems/burst.h"
#include "particles/systems/fountain_variants.h"
#include "particles/systems/growing_sliding_lines.h"
#include "particles/systems/path_systems.h"
#include "particles/systems/rain_on_glass.h"
#include "particles/systems/ray_of_light.h"
#include "particles/systems/shooting_line.h"
#include "particles/systems/splash.h"
#include "particles/systems/stream.h"
#include "particles/systems/vortex.h"
#include "platform/gfx/image_write.h"
#include "platform/sound/riff_wave.h"
#include "platform/text.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/slides/audio_file.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_show.h"
#include "sound/mp3_constructor.h"
#include "sound/wav_constructor.h"
#include "tools/scenebuild/mp3/mp3_encoder.h"
#include "tools/scenebuild/underwater_ambience.h"
#include "tools/scenebuild/underwater_picture.h"

namespace scenebuild {
namespace {

const FileLinkKey kPictureKey{tpx_string(kPictureName), 0};

// Deriving the key from the species, and for plants from the shape, keeps the stored record and
// the object's link in step. The id is 0 in these keys, so the name alone has to be distinct.
FileLinkKey FishKey(FishSpecies species) { return {FishPictureName(species), 0}; }
const FileLinkKey kBubbleKey{tpx_string(kBubblePictureName), 0};
FileLinkKey PlantKey(PlantShape shape) { return {PlantPictureName(shape), 0}; }

// --- pictures: what the document's manager carries --------------------------------

// One picture under its link's key.
void CarryPicture(ZQ_DocResManager& manager, const FileLinkKey& key, std::vector<uint8_t> bytes) {
  // The record takes its name from the key, and the assignment replaces whatever list the key had,
  // so carrying a key twice keeps the last picture and leaves one record.
  ResourceRecord record(key.name);
  record.SetData(std::move(bytes));
  manager.Tables().rawRecords[key] = {std::move(record)};
}

// An animation: one record per frame under the key (the document's image
// table) and each frame's duration (its durations table).
void CarryAnimation(ZQ_DocResManager& manager, const FileLinkKey& key, std::vector<std::vector<uint8_t>> frames,
                    float duration) {
  // A reference into the table: the frames are refilled in place, after clear has dropped those of
  // an earlier call, and the final count sizes the durations below.
  std::vector<ResourceRecord>& records = manager.Tables().rawRecords[key];
  records.clear();
  const std::u16string stem = key.name.substr(0, key.name.rfind(u'.'));
  for (size_t i = 0; i < frames.size(); ++i) {
    // Pads the index to two digits by dropping the leading 1: frame 7 becomes 107 and then 07, so
    // the clown's record is fish_clown_07.png. The names stay distinct for indices 0 to 99.
    const std::string n = std::to_string(100 + i).substr(1);
    ResourceRecord record(stem + u"_" + std::u16string(n.begin(), n.end()) + u".png");
    record.SetData(std::move(frames[i]));
    records.push_back(std::move(record));
  }
  // One duration for each record, all equal. Taking the length from records keeps the two tables
  // in step even if frames is empty.
  manager.Tables().frameDurations[key] = std::vector<float>(records.size(), duration);
}

// Carries the three species whether or not a slide shows them, which lets the seed scenes link the
// tang or the angel by key alone. The species differ in the duration of a frame but not in the
// number of frames.
void CarryFishPictures(ZQ_DocResManager& manager, uint32_t width, uint32_t frames) {
  for (FishSpecies species : {FishSpecies::Clown, FishSpecies::Tang, FishSpecies::Angel})
    CarryAnimation(manager, FishKey(species), FishAnimationPng(species, width, frames), FishFrameDuration(species));
}

void CarryBubblePicture(ZQ_DocResManager& manager, uint32_t side) {
  CarryPicture(manager, kBubbleKey, BubbleStripPng(side));
}

// The particle systems read their pictures from the document's table of
// frame records, not from its image table: one picture as the one frame of
// the key.
void CarryParticleFrame(ZQ_DocResManager& manager, const FileLinkKey& key, const std::vector<uint8_t>& bytes) {
  // The bytes are copied into a buffer the record allocates, so the caller's vector stays usable.
  // The size is kept beside the buffer and has to match it. Assigning a one-element list replaces
  // any frames the key had.
  FrameRecord frame;
  frame.bytes.Allocate(bytes.size());
  std::copy(bytes.begin(), bytes.end(), frame.bytes.Data());
  frame.size = uint32_t(bytes.size());
  manager.FrameRecordsToSave()[key] = {frame};
}

// The placements decide what is carried: a shape placed twice is drawn twice and stored once, and
// a shape without a placement in kPlants is not stored at all. The seeds link the fan, the stems
// and the ribbons by key, so each has to stay placed there.
void CarryPlantPictures(ZQ_DocResManager& manager, uint32_t width) {
  for (const PlantPlacement& p : kPlants) CarryPicture(manager, PlantKey(p.shape), PlantPng(p.shape, width));
}

// --- objects ----------------------------------------------------------------------

std::unique_ptr<ZQ_FishConstructor> Fish(const FishPlacement& p) {
  // One constructor stands for a whole group: count sprites of one species, sharing the picture
  // linked here. The link holds only the key, so CarryFishPictures has to have stored the frames
  // in the same document.
  auto fish = std::make_unique<ZQ_FishConstructor>();
  fish->SetName(u"Fish");
  fish->SetFractions(p.left, p.right, p.top, p.bottom);
  fish->SpriteCount().SetValue(p.count);
  fish->Size().SetValue(p.size);
  fish->SetMaxSpeeds(p.maxSpeedX, p.maxSpeedY);
  fish->Image().SetKey(FishKey(p.species));
  // A picture facing left is turned to face right, as the fish expect.
  if (p.species == FishSpecies::Angel) fish->FlipHorizontal().SetValue(1);
  return fish;
}

// One quad of its picture on the bottom edge, swaying through our effect.
std::unique_ptr<ZQ_Plant> Plant(const PlantPlacement& p) {
  auto plant = std::make_unique<ZQ_Plant>();
  plant->SetName(u"Plant");
  plant->Speed().SetValue(p.speed);
  plant->Frequency().SetValue(kPlantFrequency);
  plant->WMagnitude().SetValue(kPlantMagnitude);
  plant->BMagnitude().SetValue(kPlantMagnitude);
  // Half the plant's height above the picture's bottom edge, so that the quad's lower side lies on
  // it. With a picture 1000 high and a plant of 300, for instance, the centre is at 850 and the
  // lower side at 1000.
  const math::Vec3 centre(p.x, float(kPictureHeight) - kPlantHeight * 0.5f, 0.0f);
  plant->Rectangle().SetCentered(kPlantWidth, kPlantHeight, centre);
  plant->Position().SetValue(centre);
  plant->BlendMode().SetValue(kPlantBlendMode);
  plant->EffectLink().SetKey({u"common_res.dll", ZQ_Plant::kEffectId});
  plant->ImageLinks().emplace_back(PlantKey(p.shape));
  // Placed: not moved to the middle of the screen when it starts.
  plant->SetKeepGuid(true);
  return plant;
}

std::unique_ptr<ZQ_FlowConstructor> Bubbles() {
  auto flow = std::make_unique<ZQ_FlowConstructor>();
  flow->SetName(u"Bubbles");
  flow->SetFlowSpeed(kBubbleSpeed);
  flow->Angle().SetValue(90u);
  flow->LateralAmplitude().SetValue(10u);
  flow->WanderRate().SetValue(2u);
  flow->SpriteCount().SetValue(kBubbleCount);
  flow->Size().SetValue(kBubbleSize);
  flow->SetSizeFactors(0.5f, 1.0f);
  flow->Opacity().SetValue(20u);
  flow->Image().SetKey(kBubbleKey);
  // The frame count has to agree with the strip stored under kBubbleKey, or the picture is cut in
  // the wrong places.
  flow->SetAtlas(kBubbleFrames, 8.0f, true);
  // Out at the top, back in along the bottom; bouncing off the sides.
  for (int32_t side : {ZQ_BoundControl::kTop, ZQ_BoundControl::kBottom}) {
    ZQ_BoundControl& c = flow->Bounds(side);
    c.Mode().SetValue(ZQ_BoundControl::kWrap);
    c.FadeOutTime().SetValue(500u);
    c.FadeInTime().SetValue(500u);
    c.MinWait().SetValue(0u);
    c.MaxWait().SetValue(2000u);
  }
  for (int32_t side : {ZQ_BoundControl::kLeft, ZQ_BoundControl::kRight})
    flow->Bounds(side).Mode().SetValue(ZQ_BoundControl::kBounce);
  return flow;
}

// The slide's objects. The layer draws its list from the last to the first,
// so the list holds them from the front to the back.
void AddObjects(ZQ_SlideContainer& slide) {
  // Gathered in drawing order first, then moved over in reverse. Two fish F1 and F2, a plant P and
  // the bubbles B land in the list as B, P, F2, F1; drawn from the last to the first, F1 comes out
  // at the back and the bubbles on top. The pointers left behind in the vector are null.
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> backToFront;
  for (const FishPlacement& p : kFish) backToFront.push_back(Fish(p));
  for (const PlantPlacement& p : kPlants) backToFront.push_back(Plant(p));
  backToFront.push_back(Bubbles());
  auto& list = slide.FirstConstructors();
  for (auto it = backToFront.rbegin(); it != backToFront.rend(); ++it) list.push_back(std::move(*it));
}

// The picture through moving water, with the fish, plants and bubbles
// unless the slide is only the picture.
std::unique_ptr<ZQ_SlideContainer> UnderwaterSlide(bool withObjects = true) {
  auto slide = std::make_unique<ZQ_SlideContainer>();
  slide->Name().Store(u"Underwater");
  // The picture and everything over it seen through moving water.
  auto layer = std::make_unique<FakeUndervater>();
  layer->ImageLink().SetKey(kPictureKey);
  layer->Underwater().Amplitude().SetValue(kUnderwaterAmplitude);
  layer->Underwater().Frequency().SetValue(kUnderwaterFrequency);
  slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
  if (withObjects) AddObjects(*slide);
  return slide;
}

// The music: the ambience as an MP3 in the root's audio list.
std::unique_ptr<ZQ_AudioFile> UnderwaterAmbience() {
  std::string why;
  std::vector<uint8_t> mp3 = EncodeMp3(MakeUnderwaterAmbience(), kAmbienceRate, kAmbienceKbps, &why);
  // An empty result is how the encoder reports failure, with the reason in why. Throwing stops the
  // build, so no document is saved with an empty sound.
  if (mp3.empty()) throw std::runtime_error("the ambience cannot be encoded: " + why);
  NamedBlob data{tpx_string(kAmbienceName)};
  data.SetData(std::move(mp3));
  return std::make_unique<ZQ_AudioFile>(tpx_string(kAmbienceName), std::move(data));
}

// One MP3 and one WAV object in each object list of the slide, the WAV's
// resource carried by the document.
void AddSoundObjects(SceneParts& parts) {
  // Two interleaved channels of 4410 samples, a tenth of a second at 44100. Both channels get the
  // same value because i / 2 is the same for a pair. The square wave repeats every 100 samples, 50
  // high and 50 low, which makes 441 Hz.
  std::vector<int16_t> tone(2 * 4410);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t((i / 2) % 100 < 50 ? 4000 : -4000);
  std::string why;
  std::vector<uint8_t> mp3 = EncodeMp3(tone, 44100, 64, &why);
  if (mp3.empty()) throw std::runtime_error("the seed sound cannot be encoded: " + why);
  // A twentieth of a second at 8000 samples a second. The two levels lie 32 either side of 128,
  // the middle of unsigned 8-bit sound, and a period of 20 samples gives 400 Hz.
  std::vector<uint8_t> pcm(400);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i % 20 < 10 ? 96 : 160);
  const FileLinkKey wav{u"sounds.dll", 3001};
  ResourceRecord record(int32_t(wav.id), wav.name);
  record.SetData(sound::MakeRiffWave({1, 8, 8000}, pcm));
  parts.manager->Tables().rawRecords[wav] = {std::move(record)};
  // front needs at least one slide in the root; MakeDefaultScene provides it.
  ZQ_SlideContainer& slide = *parts.root->Slides().front();
  for (auto* list : {&slide.FirstConstructors(), &slide.SecondConstructors()}) {
    auto music = std::make_unique<ZQ_MP3_Constructor>();
    music->Data().SetName(u"C:\\sounds\\seed.mp3");
    // Copied, not moved, because the second list's object needs the bytes too. The sound is thus
    // stored in each MP3 object, while the WAV objects share one record through their key.
    music->Data().SetData(std::vector<uint8_t>(mp3));
    music->Volume().Assign(80);
    list->push_back(std::move(music));
    auto drop = std::make_unique<ZQ_WAV_Constructor>();
    drop->SoundLink().SetKey(wav);
    drop->Balance().Assign(20);
    drop->Timing().Kind().SetValue(1);
    list->push_back(std::move(drop));
  }
}

// One painted-point generator of each class in front of the slide's
// objects, drawing the fish and bubble pictures over a scene of w x h: a
// custom air brush of the clown fish's frames, a bling of the bubble, a row
// of twinkling stars and an aurora screening the picture.
// In front of the slide's objects: a static text and a scroller moving
// left, each with the picture of its text stored under its key (white
// blocks), and a link without one.
void AddTextConstructors(ZQ_SlideContainer& slide, ZQ_DocResManager& manager, float w, float h) {
  // Takes the object over, so whatever needs it, such as store, has to run first. The sizes are
  // cut to whole numbers: a scene of 32 x 18 gives a width of 16 and a height of 2, from 2.25.
  auto add = [&](std::unique_ptr<ZQ_StaticTextConstructor> text, float y) {
    text->Centre().SetValue(math::Vec3(w * 0.5f, h * y, 0.0f));
    text->Width().SetValue(unsigned(w * 0.5f));
    text->Height().SetValue(unsigned(h * 0.125f));
    slide.FirstConstructors().push_back(std::move(text));
  };
  auto still = std::make_unique<ZQ_StaticTextConstructor>();
  still->Text().SetValue(u"Driftpane");
  gfx::Pixels picture;
  picture.width = 8;
  picture.height = 2;
  // White throughout, with the alpha switching from pixel to pixel. The width of 8 is even, so
  // both rows start alike and the opaque pixels form columns.
  for (uint32_t i = 0; i < picture.width * picture.height; ++i)
    picture.rgba.insert(picture.rgba.end(), {0xFF, 0xFF, 0xFF, uint8_t(i % 2 ? 0xFF : 0x00)});
  NamedBlob blob(u"text.png");
  blob.SetData(gfx::EncodePng(picture));
  auto store = [&](const ZQ_StaticTextConstructor& text) {
    // The entry is filed under the guid of the text's own key, which is how the object and its
    // stored picture are matched. The blob is copied, so both texts can use it.
    manager.Tables().guidImages.emplace(text.TextKey().guid, GuidImage{text.TextKey(), blob});
  };
  store(*still);
  auto scroller = std::make_unique<ZQ_ScrollingTextConstructor>();
  scroller->Period().SetValue(4u);
  scroller->Mode().SetValue(ZQ_ScrollingTextConstructor::kLeft);
  scroller->SetTextSize(w * 0.25f, h * 0.125f);
  store(*scroller);
  auto link = std::make_unique<ZQ_TextLinkConstructor>();
  link->LinkValue().SetValue(1u);
  add(std::move(still), 0.25f);
  add(std::move(scroller), 0.5f);
  add(std::move(link), 0.75f);
}

// In front of the slide's objects, over a scene of w x h: a turning static
// object, a static text with its shadow, a scroller on a random line, a
// link and an object on a path, their picture (a piece of the underwater
// picture) in the document's table of particle frames.
void AddSingleQuads(ZQ_SlideContainer& slide, ZQ_DocResManager& manager, float w, float h) {
  const FileLinkKey key{u"single_quad.png", 1};
  CarryParticleFrame(manager, key, gfx::EncodePng(MakeUnderwaterPicture(16, 8)));
  // x and y place the quad's centre as fractions of the scene. On 32 x 18 a quad is 8 by 2.25, and
  // 0.25, 0.25 puts its centre at 8, 4.5. The four calls below combine 0.25 and 0.75, so each quad
  // sits in its own quarter of the scene.
  auto add = [&](std::unique_ptr<TPX_StaticObject> s, float x, float y) {
    s->Appearance().ImageSet().MutableValue().frames.emplace_back(key);
    s->Quad().SetCentered(w * 0.25f, h * 0.125f, math::Vec3(w * x, h * y, 0.0f));
    slide.FirstConstructors().push_back(std::move(s));
  };
  auto turning = std::make_unique<TPX_StaticObject>();
  turning->TurnSpeed().SetValue(225u);
  turning->Reverse().SetValue(1);
  add(std::move(turning), 0.25f, 0.25f);
  auto text = std::make_unique<ZQ_StaticText>();
  text->TextParameters().text.Store(u"Driftpane");
  text->Shadow().SetValue(1);
  text->ShadowDistance().SetValue(2u);
  text->ShadowDirection().SetValue(300u);
  add(std::move(text), 0.75f, 0.25f);
  auto scroller = std::make_unique<ZQ_ScrollingTex>();
  scroller->Mode().SetValue(ZQ_ScrollingTex::kRight);
  scroller->Timing().SetTimeLine(std::make_unique<TPX_RandomTimeLine>());
  add(std::move(scroller), 0.25f, 0.75f);
  auto link = std::make_unique<ZQ_TextLink>();
  link->LinkValue().SetValue(3u);
  add(std::move(link), 0.75f, 0.75f);
  // Across the middle and back, turning with the path.
  auto walker = std::make_unique<TPX_SigleObjectPath>();
  walker->Appearance().ImageSet().MutableValue().frames.emplace_back(key);
  walker->Appearance().Size().Store(50u);
  walker->Path().AppendPoint(DX_SmartPnt(math::Vec3(w * 0.25f, h * 0.5f, 0.0f)), nullptr);
  walker->Path().AppendPoint(DX_SmartPnt(math::Vec3(w * 0.75f, h * 0.6f, 0.0f)), nullptr);
  // The speed grows with the scene: 1920 wide gives 60, 32 gives 1. The lower limit matters below
  // a width of 32, where the cast would turn a fraction such as 0.5 into a speed of 0.
  walker->TravelSpeed().SetValue(uint32_t(std::max(1.0f, w / 32.0f)));
  walker->Orientation().SetValue(TPX_SigleObjectPath::kAlongPath);
  slide.FirstConstructors().push_back(std::move(walker));
}

void AddPaintedGenerators(ZQ_SlideContainer& slide, float w, float h) {
  // Spreads n points evenly from the first position to the last, both included, given as fractions
  // of the scene. Six points from 0.1 to 0.4 are 0.06 apart, so on a width of 32 they run from 3.2
  // in steps of 1.92 to 12.8. The test on n keeps a single point from dividing by zero.
  auto row = [&](ZQ_AirBrush& g, int n, float x0, float y0, float x1, float y1) {
    for (int i = 0; i < n; ++i) {
      const float f = n > 1 ? float(i) / float(n - 1) : 0.0f;
      g.BrushPoints().emplace_back(math::Vec3((x0 + (x1 - x0) * f) * w, (y0 + (y1 - y0) * f) * h, 0.0f));
      // Staggers the points: point 0 gets 0 and point 3 gets 1.2, with 1.5 in the extra value, so
      // that neighbours are not in step.
      g.BrushPoints().back().channels[ParticleState::kLife] = 0.4f * float(i);
      g.BrushPoints().back().extra[4] = 0.5f * float(i);
    }
  };
  auto brush = std::make_unique<ZQ_CustomAirBrush>();
  brush->BrushImage().SetKey(FishKey(FishSpecies::Clown));
  brush->BrushSize().Store(48);
  row(*brush, 6, 0.1f, 0.1f, 0.4f, 0.2f);
  auto bling = std::make_unique<ZQ_Bling>();
  bling->ImageLinks() = {ZQ_ImageFileLink(kBubbleKey), ZQ_ImageFileLink(kBubbleKey)};
  bling->SecondColour().Color().Store(0x0080FFFFu);
  bling->BrushSize().Store(40);
  bling->GlintSpeed().SetValue(50u);
  // A short cycle: the glints start again within a few frames.
  bling->GrowTime().SetValue(8u);
  bling->ShrinkTime().SetValue(12u);
  bling->SpinSpeed().SetValue(25u);
  bling->MinimumSize().SetValue(10u);
  bling->BlendMode().Store(3);
  row(*bling, 6, 0.6f, 0.1f, 0.9f, 0.3f);
  auto stars = std::make_unique<ZQ_TwinklingStars>();
  stars->ImageLinks() = {ZQ_ImageFileLink(kBubbleKey)};
  stars->BrushSize().Store(12);
  stars->TwinkleSpeed().SetValue(100u);
  row(*stars, 24, 0.05f, 0.35f, 0.95f, 0.3f);
  auto aurora = std::make_unique<ZQ_Aurora>();
  aurora->ImageLinks() = {ZQ_ImageFileLink(kBubbleKey)};
  aurora->BrushSize().Store(10);
  aurora->RayHeight().Store(120);
  aurora->Waves(ZQ_Aurora::kHeightWave).amplitude.SetValue(30u);
  aurora->Waves(ZQ_Aurora::kBrightnessWave).amplitude.SetValue(40u);
  aurora->Waves(ZQ_Aurora::kSwayWave).amplitude.SetValue(15u);
  aurora->SwayDirection().Store(10);
  aurora->BlendMode().Store(1);
  row(*aurora, 24, 0.2f, 0.6f, 0.8f, 0.6f);
  // Each insert goes to the very front, so the order comes out reversed: brush, bling, stars,
  // aurora, then the slide's own objects. As the layer draws from the last to the first, the brush
  // ends up on top and the aurora just over the slide's objects.
  auto& list = slide.FirstConstructors();
  list.insert(list.begin(), std::move(aurora));
  list.insert(list.begin(), std::move(stars));
  list.insert(list.begin(), std::move(bling));
  list.insert(list.begin(), std::move(brush));
}

// A time line with cycles that is on from the start: 0.6 s of every
// second. A random line begins off and fades in, which the two frames the
// opener's fuzz target shows a seed's second slide never get past.
void OnFromTheStart(TPX_SmartTiming& timing) {
  // The kind has to be set first, because the cast looks at the line that is current then. If that
  // is not a manual line, the cast gives null and the timing keeps its kind with nothing further
  // set. The interval ends at 0.6 of a second, while the period counts hundredths: 100 is the one
  // second.
  timing.Kind().SetValue(2);
  if (auto* line = dynamic_cast<TPX_ManualTimeLine*>(timing.Current())) {
    line->Period().SetValue(100u);
    line->Intervals().Insert({0.0f, 0.6f, 0.0f, 0.5f});
  }
}

std::vector<uint8_t> Picture(uint32_t width, uint32_t height) {
  return gfx::EncodeJpeg(MakeUnderwaterPicture(width, height), 90);
}

}  // namespace

// Makes a small document around one class: a root with a single slide, its layer and two pictures.
// Both pointers are dereferenced and then given away, so neither may be null. Whatever picture the
// layer linked before is overwritten, which makes each class of layer link the given one.
std::vector<uint8_t> SaveClassDocument(std::unique_ptr<ZQ_SlideContainer> slide, std::unique_ptr<ZQ_2D_Light> layer,
                                       const std::vector<uint8_t>& picture) {
  ZQ_DocResManager manager;
  CarryPicture(manager, kPictureKey, picture);
  // The first placement is also the plant that BuildClassDocuments puts on its time line slides,
  // so the picture that plant links is found here. The two have to go on using the same entry of
  // kPlants.
  const PlantShape plant = kPlants[0].shape;
  CarryPicture(manager, PlantKey(plant), PlantPng(plant, kSeedSpritePictures.plantWidth));
  layer->ImageLink().SetKey(kPictureKey);
  slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
  ZQ_SlideShow_Light root;
  root.Slides().emplace_back(std::move(slide));
  return SaveSceneDocument(root, manager);
}

// Walks the registries of objects, layers, slides and time lines and wraps each class in an
// otherwise plain document, so a newly registered class gets its document without a change here.
// The result follows the order of the walks, with the extra water ring document between the layers
// and the slides.
std::vector<ClassDocument> BuildClassDocuments(const std::vector<uint8_t>& picture,
                                               const std::function<bool(std::string_view)>& leaveOut) {
  // Has to come first: the walks below see only what is registered.
  RegisterAllClasses();
  std::vector<ClassDocument> documents;
  const PlantPlacement& plant = kPlants[0];
  auto save = [&](ClassRegistryKind registry, std::u16string_view name, std::unique_ptr<ZQ_SlideContainer> slide,
                  std::unique_ptr<ZQ_2D_Light> layer) {
    std::string utf8 = plat::ToUtf8(name);
    // An empty function leaves nothing out. The objects are made by the caller before this test,
    // so a class that is left out is still created, just not saved.
    if (leaveOut && leaveOut(utf8)) return;
    documents.push_back({std::move(utf8), registry, SaveClassDocument(std::move(slide), std::move(layer), picture)});
  };
  ReaderRegistry().ForEach([&](std::u16string_view name, const IOF_Virtual_Reader& entry) {
    auto slide = std::make_unique<ZQ_SlideContainer>();
    slide->FirstConstructors().push_back(entry.Create());
    save(ClassRegistryKind::SceneObject, name, std::move(slide), std::make_unique<ZQ_2D_Light>());
  });
  LightReaderRegistry().ForEach([&](std::u16string_view name, const IOF_Virtual_ReaderII<ZQ_2D_Light>& entry) {
    save(ClassRegistryKind::Layer, name, std::make_unique<ZQ_SlideContainer>(), entry.Create());
  });
  // The water rings' other mode draws from the captured slide.
  auto rings = std::make_unique<ZQ_WaterRingLight>();
  rings->Mode().SetValue(ZQ_WaterRingLight::kCaptureMode);
  // The suffix keeps this document's name apart from the plain class name, and it is the suffixed
  // name that leaveOut is asked about.
  save(ClassRegistryKind::Layer, u"ZQ_WaterRingLight_capture", std::make_unique<ZQ_SlideContainer>(),
       std::move(rings));
  SlideReaderRegistry().ForEach([&](std::u16string_view name, const IOF_Virtual_ReaderII<ZQ_SlideContainer>& entry) {
    save(ClassRegistryKind::Slide, name, entry.Create(), std::make_unique<ZQ_2D_Light>());
  });
  TimeLineReaderRegistry().ForEach([&](std::u16string_view name, const IOF_Virtual_ReaderII<TPX_Timing>& entry) {
    auto slide = std::make_unique<ZQ_SlideContainer>();
    // A time line is not an object for the slide's list, so a plant carries it. The plant is held
    // as its own type until its timing is set, and its picture is the one SaveClassDocument
    // stores.
    std::unique_ptr<ZQ_Plant> timed = Plant(plant);
    timed->Timing().SetTimeLine(entry.Create());
    slide->FirstConstructors().push_back(std::move(timed));
    save(ClassRegistryKind::TimeLine, name, std::move(slide), std::make_unique<ZQ_2D_Light>());
  });
  return documents;
}


// The shorter the time, the faster the fish moves through its frames: with the same number of
// them, the clown's cycle lasts twice as long as the tang's. The default is the angel's value, and
// a species added later would get it too.
float FishFrameDuration(FishSpecies species) {
  switch (species) {
    case FishSpecies::Clown: return 0.04f;
    case FishSpecies::Tang: return 0.02f;
    default: return 0.016f;
  }
}

std::u16string PlantPictureName(PlantShape shape) {
  switch (shape) {
    case PlantShape::Ribbons: return u"plant_ribbons.png";
    case PlantShape::Stems: return u"plant_stems.png";
    default: return u"plant_fan.png";
  }
}

// These names are keys as well, and CarryAnimation builds the frame names from the part before the
// dot. A new species needs its own case here, or its frames replace the angel's.
std::u16string FishPictureName(FishSpecies species) {
  switch (species) {
    case FishSpecies::Clown: return u"fish_clown.png";
    case FishSpecies::Tang: return u"fish_tang.png";
    default: return u"fish_angel.png";
  }
}

// Builds a scene that is ready to save but still open to change: callers get the root and the
// manager and may alter either first. The pictures the default slide links are carried here under
// the same keys. The sprite sizes come from the caller, so the seeds can have small pictures in
// the same scene.
SceneParts MakeDefaultScene(const std::vector<uint8_t>& picture, const SpritePictureSizes& sprites) {
  RegisterAllClasses();
  SceneParts parts;
  parts.root = std::make_unique<ZQ_SlideShow_Light>();
  parts.root->Slides().emplace_back(UnderwaterSlide());
  parts.manager = std::make_unique<ZQ_DocResManager>();
  CarryPicture(*parts.manager, kPictureKey, picture);
  CarryFishPictures(*parts.manager, sprites.fishWidth, sprites.fishFrames);
  CarryBubblePicture(*parts.manager, sprites.bubbleSide);
  CarryPlantPictures(*parts.manager, sprites.plantWidth);
  return parts;
}

// Keeps the default slide's fish, plants and bubbles and puts the given layer in place of the
// moving water. The layer must not be null, and any picture it linked is exchanged for the scene's
// background.
std::vector<uint8_t> BuildLayerScene(std::unique_ptr<ZQ_2D_Light> layer, uint32_t width, uint32_t height) {
  SceneParts parts = MakeDefaultScene(Picture(width, height), kSeedSpritePictures);
  layer->ImageLink().SetKey(kPictureKey);
  parts.root->Slides().front()->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
  return SaveSceneDocument(*parts.root, *parts.manager);
}

// The scene with its music: this is the one builder here that encodes the ambience, so it throws
// when the encoder fails. The width and height size the background picture alone; the plants are
// placed by kPictureHeight.
std::vector<uint8_t> BuildDefaultScene(uint32_t width, uint32_t height) {
  SceneParts parts = MakeDefaultScene(Picture(width, height));
  parts.root->AudioFiles().emplace_back(UnderwaterAmbience());
  return SaveSceneDocument(*parts.root, *parts.manager);
}

std::vector<uint8_t> BuildPaintedGeneratorScene(uint32_t width, uint32_t height) {
  SceneParts parts = MakeDefaultScene(Picture(width, height), kSeedSpritePictures);
  AddPaintedGenerators(*parts.root->Slides().front(), float(width), float(height));
  return SaveSceneDocument(*parts.root, *parts.manager);
}

std::vector<uint8_t> BuildTextScene(uint32_t width, uint32_t height) {
  SceneParts parts = MakeDefaultScene(Picture(width, height), kSeedSpritePictures);
  AddTextConstructors(*parts.root->Slides().front(), *parts.manager, float(width), float(height));
  return SaveSceneDocument(*parts.root, *parts.manager);
}

namespace {

// A particle system on the slide with the document's bubble for its
// picture, at size 8.
void AddDressedSystem(ZQ_SlideContainer& slide, std::unique_ptr<TPX_ParticleSystemCtrl> s) {
  // A frame link is looked up in the frame records, so the scene has to come from particleScene,
  // which stores the bubble there; MakeDefaultScene alone carries it only as a raw record. The
  // parameter is the base class, so settings of the concrete class have to be made before the
  // call.
  s->Appearance().ImageSet().MutableValue().frames.emplace_back(kBubbleKey);
  s->Appearance().Size().Store(8u);
  slide.FirstConstructors().push_back(std::move(s));
}

}  // namespace

std::vector<uint8_t> BuildSingleQuadScene(uint32_t width, uint32_t height) {
  SceneParts parts = MakeDefaultScene(Picture(width, height), kSeedSpritePictures);
  AddSingleQuads(*parts.root->Slides().front(), *parts.manager, float(width), float(height));
  return SaveSceneDocument(*parts.root, *parts.manager);
}

// Each block builds a fresh scene, changes it and saves it under its own name, so no block depends
// on another's changes. Only small and particleScene are shared. Coordinates written as plain
// numbers below are positions on that 32 x 18 picture, with 16, 9 as its middle.
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildSeedDocuments() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  const std::vector<uint8_t> small = Picture(32, 18);
  // The default scene with the bubble strip also where the particle
  // systems read it.
  const auto particleScene = [&] {
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    CarryParticleFrame(*parts.manager, kBubbleKey, BubbleStripPng(kSeedSpritePictures.bubbleSide));
    return parts;
  };
  {
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    seeds.emplace_back("default_small.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // Three slides, one staying, and two audio files.
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    for (int i = 0; i < 2; ++i) {
      auto slide = UnderwaterSlide(false);
      // The loop index also sets the values: the fade-in is 0.5 and then 1.5, the switching mode 0
      // and then 1, so the two slides differ in the saved document.
      slide->FadeIn().Assign(0.5f + i);
      slide->ShowTime().Assign(2.0f);
      slide->SwitchingMode().Assign(i);
      parts.root->Slides().emplace_back(std::move(slide));
    }
    for (int i = 0; i < 2; ++i) {
      NamedBlob data(i == 0 ? u"song.mp3" : u"sounds\\drop.wav");
      // Sixteen bytes of value 1 or 2 in place of sound. Both files have the same path and are
      // told apart by the name in their data, of which one includes a folder.
      data.SetData(std::vector<uint8_t>(16, uint8_t(i + 1)));
      parts.root->AudioFiles().emplace_back(std::make_unique<ZQ_AudioFile>(u"C:\\music\\x", std::move(data)));
    }
    seeds.emplace_back("three_slides_audio.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // The sprite classes the default scene does not use: rain, a bird and
    // a ghost on a random time line.
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    // A second slide, added behind the default one, holds the classes; the first stays as
    // MakeDefaultScene made it.
    auto slide = UnderwaterSlide(false);
    auto rain = std::make_unique<ZQ_RainConstructor>();
    rain->Image().SetKey(kBubbleKey);
    rain->SetAlphaRange(0.5f, 0.2f, 0.9f);
    auto bird = std::make_unique<ZQ_BirdConstructor>();
    bird->Image().SetKey(FishKey(FishSpecies::Tang));
    auto ghost = std::make_unique<ZQ_GhostConstructor>();
    ghost->Image().SetKey(FishKey(FishSpecies::Angel));
    ghost->AttachLegacyTimeLine();
    slide->FirstConstructors().push_back(std::move(rain));
    slide->FirstConstructors().push_back(std::move(bird));
    slide->FirstConstructors().push_back(std::move(ghost));
    parts.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("sprite_classes.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // The light and placed sprite classes (the sparkle has its class
    // document only), the lightning on its random time line, on the
    // document's sprite pictures.
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    auto slide = UnderwaterSlide(false);
    auto& list = slide->FirstConstructors();
    // Gives the shared settings and takes the object as its base class, so what belongs to one
    // class, such as the lightning's time line or the placed sprite's angle, is set before the
    // call. Count, size and alpha are overwritten here for each of them.
    auto add = [&](std::unique_ptr<ZQ_ParticleSystemCtrl> c, const FileLinkKey& picture) {
      c->Image().SetKey(picture);
      c->SpriteCount().SetValue(2u);
      c->Size().SetValue(8u);
      c->SetAlphaRange(0.5f, 0.2f, 0.9f);
      list.push_back(std::move(c));
    };
    add(std::make_unique<ZQ_GodRayConstructor>(), kBubbleKey);
    add(std::make_unique<ZQ_FogConstructor>(), kBubbleKey);
    auto lightning = std::make_unique<ZQ_LightingConstructor>();
    lightning->PlayOnRandomTimeLine();
    add(std::move(lightning), kBubbleKey);
    auto placed = std::make_unique<ZQ_StatObjConstructor>();
    placed->Angle().SetValue(30u);
    add(std::move(placed), PlantKey(PlantShape::Fan));
    add(std::make_unique<ZQ_FlowerConstructor>(), PlantKey(PlantShape::Stems));
    auto discharge = std::make_unique<ZQ_DischargeConstructor>();
    discharge->SetAtlas(kBubbleFrames, 8.0f, true);
    add(std::move(discharge), kBubbleKey);
    add(std::make_unique<ZQ_GrassConstructor>(), PlantKey(PlantShape::Ribbons));
    parts.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("light_placed_sprites.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // The effect sprites: a discharge with its glow on the module's bolt.
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    auto slide = UnderwaterSlide(false);
    auto discharge = std::make_unique<ZQ_DischargeFXConstructor>();
    discharge->Start().SetValue(math::Vec3(2, 3, 0));
    discharge->End().SetValue(math::Vec3(30, 15, 0));
    discharge->SpriteCount().SetValue(4u);
    discharge->SecondImage().SetKey({u"common_res.dll", ZQ_DischargeFXConstructor::kThinBoltId});
    slide->FirstConstructors().push_back(std::move(discharge));
    parts.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("effect_sprites.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // The text constructors, pictures stored for the static and the
    // scrolling one.
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    // These have to match the size of small, since positions are worked out as fractions of them.
    AddTextConstructors(*parts.root->Slides().front(), *parts.manager, 32.0f, 18.0f);
    seeds.emplace_back("text.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // The explosion: seeded bursts of the bubble torn by a plant picture.
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    auto slide = UnderwaterSlide(false);
    auto explosion = std::make_unique<ZQ_ExplosionConstructor>();
    explosion->Image().SetKey(kBubbleKey);
    // Found only as long as kPlants places a fan, since the plant pictures are carried by
    // placement.
    explosion->SecondImage().SetKey(PlantKey(PlantShape::Fan));
    explosion->Size().SetValue(16u);
    explosion->Seed().SetValue(7u);
    slide->FirstConstructors().push_back(std::move(explosion));
    parts.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("explosion.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // A layer linking a module picture the document does not carry.
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    parts.root->Slides().emplace_back(std::make_unique<ZQ_SlideContainer>());
    seeds.emplace_back("module_layer.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // The burst family of particle systems, each with its switches on.
    SceneParts parts = particleScene();
    auto slide = UnderwaterSlide(false);
    // Holds the slide by reference, so its last call has to come before slide is moved into the
    // root.
    auto dressed = [&](std::unique_ptr<TPX_ParticleSystemCtrl> s) { AddDressedSystem(*slide, std::move(s)); };
    auto burst = std::make_unique<TPX_BurstPtclSys>();
    burst->Count().Store(30u);
    burst->Focus().Store(1);
    burst->Spread().Store(20u);
    burst->Sector().Width().Store(60u);
    dressed(std::move(burst));
    auto fountain = std::make_unique<TPX_FontainPtclSys>();
    fountain->Depth().Store(1);
    fountain->Range().Store(100u);
    fountain->ParticleSpeed().SetValue(10u);
    dressed(std::move(fountain));
    auto splash = std::make_unique<TPX_SplashPtclSys>();
    splash->EmitterChoice().Store(1);
    splash->Count().Store(20u);
    splash->Lifetime().SetValue(100u);
    dressed(std::move(splash));
    auto spray = std::make_unique<TPX_SprayPtclSys>();
    spray->Lifetime().SetValue(100u);
    spray->Direction().Width().Store(360u);
    dressed(std::move(spray));
    parts.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("burst_family.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // The variants of the fountain.
    SceneParts parts = particleScene();
    auto slide = UnderwaterSlide(false);
    auto dressed = [&](std::unique_ptr<TPX_ParticleSystemCtrl> s) { AddDressedSystem(*slide, std::move(s)); };
    auto fire = std::make_unique<ZQ_PtclFire>();
    fire->Range().Store(100u);
    fire->ParticleSpeed().SetValue(10u);
    fire->Appearance().Gravity().SetValue(4u);
    dressed(std::move(fire));
    auto smoke = std::make_unique<ZQ_PtclSmoke>();
    smoke->Range().Store(100u);
    smoke->Wind().SetValue(60u);
    smoke->Appearance().AirResistance().SetValue(10u);
    dressed(std::move(smoke));
    // These three keep the values their constructors give them, apart from the picture and the
    // size that dressed sets.
    dressed(std::make_unique<ZQ_PtclFireStream>());
    dressed(std::make_unique<ZQ_WaterJet>());
    dressed(std::make_unique<ZQ_LightBeams>());
    parts.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("burst_variants.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // The variants of the spray, the vortex, the stream and the second
    // smoke.
    SceneParts parts = particleScene();
    auto slide = UnderwaterSlide(false);
    auto dressed = [&](std::unique_ptr<TPX_ParticleSystemCtrl> s) { AddDressedSystem(*slide, std::move(s)); };
    auto fog = std::make_unique<ZQ_PtclFog>();
    fog->Lifetime().SetValue(100u);
    dressed(std::move(fog));
    dressed(std::make_unique<ZQ_BokehLights>());
    auto vortex = std::make_unique<TPX_VortexPtclSys>();
    vortex->Radial().SetValue(10u);
    vortex->Angular().SetValue(50u);
    vortex->Range().Store(20u);
    vortex->Arms().Store(3u);
    dressed(std::move(vortex));
    auto stream = std::make_unique<ZQ_StreamPtclSys>();
    // Covers x from 4 to 28 and y from 2 to 16, which leaves a margin of 4 and 2 on the 32 x 18
    // picture.
    stream->Quad().SetCentered(24.0f, 14.0f, math::Vec3(16, 9, 0));
    stream->Lifetime().SetValue(100u);
    stream->ParticleSpeed().SetValue(5u);
    stream->Deviation().SetValue(50u);
    dressed(std::move(stream));
    dressed(std::make_unique<ZQ_PtclSmoke2>());
    parts.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("vortex_stream.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // The line systems: a growing line multiplied over the slide with its
    // head and glows, and a sliding line changing direction every cycle.
    SceneParts parts = particleScene();
    auto slide = UnderwaterSlide(false);
    // Does its own dressing because a line has two appearances, the strip along the path and the
    // particles, and each takes its own picture link. The three points lead down and up again
    // across the picture. Neither blend nor glow modes are touched, so those set before the call
    // stay.
    auto dressed = [&](std::unique_ptr<TPX_StaticLineCtrl> line) {
      for (const math::Vec3& p : {math::Vec3(2, 3, 0), math::Vec3(16, 15, 0), math::Vec3(30, 4, 0)})
        line->Path().AppendPoint(DX_SmartPnt(p), nullptr);
      line->WidthProfile().width.SetValue(3u);
      line->HeadSwitch().Store(1);
      line->StripAppearance().ImageSet().MutableValue().frames.emplace_back(kBubbleKey);
      line->Appearance().ImageSet().MutableValue().frames.emplace_back(kBubbleKey);
      line->Appearance().Size().Store(4u);
      slide->FirstConstructors().push_back(std::move(line));
    };
    auto growing = std::make_unique<TPX_GrovingLine>();
    growing->StripAppearance().BlendMode().Store(1);
    growing->StripAppearance().GlowMode().Store(2);
    growing->Appearance().GlowMode().Store(2);
    dressed(std::move(growing));
    auto sliding = std::make_unique<TPX_SlidingLine>();
    sliding->Window().Store(10u);
    sliding->Mode().Store(1);
    sliding->Timing().Kind().SetValue(1);  // a random time line: the line has cycles
    dressed(std::move(sliding));
    parts.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("line_systems.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // The systems on a path: a shooting line whose trails multiply the
    // slide with the glows and the tears; then a particle path swinging by a
    // harmonic between its ramps, one by noise, and a trace on a time line
    // with cycles, drifting and turning with its path.
    const auto onPath = [](ZQ_SlideContainer& slide, auto system) {
      for (const math::Vec3& p : {math::Vec3(2, 3, 0), math::Vec3(16, 15, 0), math::Vec3(30, 4, 0)})
        system->Path().AppendPoint(DX_SmartPnt(p), nullptr);
      AddDressedSystem(slide, std::move(system));
    };
    // Hands the line back as its own type, so that further settings can follow, as they do for the
    // shooting line; the tears go straight onto the slide. The trail has an appearance of its own
    // and needs its own link to the bubble, beside the one that AddDressedSystem adds.
    const auto shooting = [](auto line) {
      line->Counter().Lower().Store(0.1f);
      line->Counter().Upper().Store(0.3f);
      line->LineSpeed().SetValue(20u);
      line->LateralAmplitude().Store(3u);
      line->TrailLength().Store(10u);
      line->TrailWidth().width.SetValue(2u);
      line->WobbleFrequency().SetValue(1000u);
      line->SparkSwitch().Store(1);
      line->TrailAppearance().ImageSet().MutableValue().frames.emplace_back(kBubbleKey);
      return line;
    };
    SceneParts lines = particleScene();
    auto slide = UnderwaterSlide(false);
    auto line = shooting(std::make_unique<TPX_ShootingLine>());
    line->TrailAppearance().BlendMode().Store(1);
    line->TrailAppearance().GlowMode().Store(2);
    line->Appearance().GlowMode().Store(2);
    onPath(*slide, std::move(line));
    onPath(*slide, shooting(std::make_unique<TPX_Tears>()));
    lines.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("shooting_lines.kwd", SaveSceneDocument(*lines.root, *lines.manager));

    SceneParts paths = particleScene();
    // The old pointer was moved into the first document's root, so a new slide is needed before
    // onPath can use it.
    slide = UnderwaterSlide(false);
    // Two paths alike in all but the noise switch: 0 leaves the swing to the harmonic, 1 to the
    // noise.
    for (int32_t noise : {0, 1}) {
      auto path = std::make_unique<TPX_ParticlePath>();
      path->TravelSpeed().SetValue(20u);
      path->SpeedSpread().SetValue(50u);
      path->LateralAmplitude().Store(4u);
      path->NoiseSwitch().Store(noise);
      path->Frequency().SetValue(500u);
      path->RampInEnd().SetValue(20u);
      path->RampOutStart().SetValue(80u);
      path->StartFactor().SetValue(10u);
      onPath(*slide, std::move(path));
    }
    auto trace = std::make_unique<TPX_ParticleTrace>();
    trace->Count().Store(12u);
    trace->Lifetime().SetValue(100u);
    trace->ScatterRadius().Store(1u);
    trace->DriftSpeed().SetValue(5u);
    trace->Appearance().RotationMode().Store(ParticleAppearance::kRotationAlongVelocity);
    OnFromTheStart(trace->Timing());  // the trace has on phases
    onPath(*slide, std::move(trace));
    paths.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("paths_traces.kwd", SaveSceneDocument(*paths.root, *paths.manager));
  }
  {
    // The single quads, their picture in the table of particle frames.
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    AddSingleQuads(*parts.root->Slides().front(), *parts.manager, 32.0f, 18.0f);
    seeds.emplace_back("single_quads.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // Rain on glass whose drops run and merge, and rays of light.
    SceneParts parts = particleScene();
    auto slide = UnderwaterSlide(false);
    auto rain = std::make_unique<ZQ_RainOnGlass>();
    // Centred at 8, 9 and 16 wide, the glass covers x from 0 to 16, the left half. The rays' quad
    // below runs from 17 to 31, so the two do not overlap.
    rain->Glass().Rect().SetCentered(16.0f, 18.0f, math::Vec3(8, 9, 0));
    rain->Counter().Rate().SetValue(50u);
    rain->RunSpeed().SetValue(30u);
    rain->RunDirection().SetValue(270u);
    rain->Appearance().ImageSet().MutableValue().frames.emplace_back(kBubbleKey);
    rain->Appearance().Size().Store(3u);
    rain->Appearance().AngleSpread().Store(15u);
    slide->FirstConstructors().push_back(std::move(rain));
    auto rays = std::make_unique<ZQ_RayOfLight>();
    rays->Quad().SetCentered(14.0f, 16.0f, math::Vec3(24, 9, 0));
    rays->RayCount().Store(6u);
    rays->Lifetime().SetValue(20u);
    rays->Width().SetValue(3u);
    rays->Drift().SetValue(200u);
    rays->Widening().SetValue(20u);
    rays->TopFade().SetValue(20u);
    rays->BottomFade().SetValue(20u);
    rays->EdgeFade().SetValue(20u);
    rays->Appearance().ImageSet().MutableValue().frames.emplace_back(kBubbleKey);
    slide->FirstConstructors().push_back(std::move(rays));
    parts.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("rain_rays.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // Flight through space turning the other way, a swarm and fireflies
    // with glowing trails.
    SceneParts parts = particleScene();
    auto slide = UnderwaterSlide(false);
    // Takes a reference instead of the ownership, so the object is still at hand under its own
    // type afterwards: the fireflies have their tracer set up only after wandering has run.
    auto dressed = [&](TPX_ParticleSystemCtrl& s) {
      s.Appearance().ImageSet().MutableValue().frames.emplace_back(kBubbleKey);
      s.Appearance().Size().Store(8u);
    };
    auto space = std::make_unique<TPX_ThroughSpaceCtrl>();
    space->Emitter().Rect().SetCentered(32.0f, 18.0f, math::Vec3(16, 9, 0));
    space->VanishingPoint().Store(math::Vec3(16, 9, 0));
    space->RotationDirection().Store(1);
    space->SetOutward(true);
    dressed(*space);
    slide->FirstConstructors().push_back(std::move(space));
    auto wandering = [&](TPX_BrownAnimation& s, unsigned count) {
      s.Count().Store(count);
      s.Displacement().SetValue(25u);
      s.Emitter().Rect().SetCentered(32.0f, 18.0f, math::Vec3(16, 9, 0));
      dressed(s);
    };
    auto swarm = std::make_unique<TPX_BrownAnimation>();
    wandering(*swarm, 10u);
    slide->FirstConstructors().push_back(std::move(swarm));
    auto flies = std::make_unique<TPX_Firefly>();
    wandering(*flies, 5u);
    // The tracer has its own appearance, which dressed does not reach, so it links the picture
    // itself.
    flies->Tracer().Appearance().ImageSet().MutableValue().frames.emplace_back(kBubbleKey);
    flies->Tracer().Appearance().Size().Store(4u);
    flies->Tracer().Appearance().GlowMode().Store(2);
    flies->Tracer().Lifetime().SetValue(50u);
    flies->Tracer().SizeFactor().SetValue(100u);
    slide->FirstConstructors().push_back(std::move(flies));
    parts.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("swarms.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // An MP3 and a WAV object in each list of the slide.
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    AddSoundObjects(parts);
    seeds.emplace_back("sound_objects.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // One painted-point generator of each class.
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    // These have to match the size of small; at this width the 24 stars of the row stand about
    // 1.25 apart.
    AddPaintedGenerators(*parts.root->Slides().front(), 32.0f, 18.0f);
    seeds.emplace_back("painted_generators.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // A clock on our module's mesh and pictures.
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    auto slide = UnderwaterSlide(false);
    // No link is set, so the clock goes into the document exactly as its constructor leaves it.
    slide->FirstConstructors().push_back(std::make_unique<ZQ_ClockConstructor>());
    parts.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("clock.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // Butterflies with our wing picture and leaves on our module's leaf.
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    auto slide = UnderwaterSlide(false);
    auto butterflies = std::make_unique<ZQ_ButterflyConstructor>();
    butterflies->Count().SetValue(3u);
    butterflies->Image().SetKey({u"common_res.dll", ZQ_ButterflyConstructor::kWingImageId});
    slide->FirstConstructors().push_back(std::move(butterflies));
    auto leaves = std::make_unique<ZQ_3D_in_2D_array_Constructor>();
    leaves->LinkOurLeaf();
    leaves->Count().Store(8u);
    leaves->Drift().size.Store(40u);
    leaves->Drift().spread.Store(20u);
    leaves->Drift().changeFrequency.Store(10u);
    leaves->Drift().SetDirection(300u);
    slide->FirstConstructors().push_back(std::move(leaves));
    parts.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("butterflies_leaves.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // An animated font of two glyphs, the second the clown fish's frames.
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    auto slide = UnderwaterSlide(false);
    auto font = std::make_unique<ZQ_AnimatedFont>();
    const FileLinkKey clown = FishKey(FishSpecies::Clown);
    font->Text().Store(u"ab");
    // Letter, picture and origin go together: a is the bubble at 2, 2 and b the clown at 14, 2.
    // The images and origins are in the order of the text, so the three lists and the text have to
    // change together.
    font->GlyphMap() = {{u'a', kBubbleKey}, {u'b', clown}};
    font->GlyphImages() = {ZQ_ImageFileLink(kBubbleKey), ZQ_ImageFileLink(clown)};
    font->Origins() = {ParticleState(math::Vec3(2, 2, 0)), ParticleState(math::Vec3(14, 2, 0))};
    font->FontScale().SetValue(100u);
    font->FrameSpeed().SetValue(100u);
    slide->FirstConstructors().push_back(std::move(font));
    parts.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("animated_font.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // A jittered fan of rays, swinging, shrinking with its time line.
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    auto slide = UnderwaterSlide(false);
    auto rays = std::make_unique<ZQ_RadialRays>();
    rays->ImageLinks() = {ZQ_ImageFileLink(kBubbleKey)};
    rays->Position().SetValue(math::Vec3(16, 9, 0));
    rays->RayLength().Store(12);
    rays->RayWidth().Store(3);
    rays->RayCount().Store(6);
    rays->JitterSwitch().Store(1);
    rays->Seed().Store(77);
    rays->Jitter().SetValue(40u);
    rays->RotationMode().Store(2);
    rays->SwingAmplitude().SetValue(25u);
    rays->FadeFloor().SetValue(50u);
    slide->FirstConstructors().push_back(std::move(rays));
    parts.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("radial_rays.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // Each emitting generator on a slide of its own document, drawing the
    // bubble picture: a smoke, falling stars, fireworks and a lightning.
    auto seed = [&](const char* name, std::unique_ptr<ZQ_TexParticleGenerator> g) {
      SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
      auto slide = UnderwaterSlide(false);
      g->BlendMode().Store(1);
      slide->FirstConstructors().push_back(std::move(g));
      parts.root->Slides().emplace_back(std::move(slide));
      seeds.emplace_back(name, SaveSceneDocument(*parts.root, *parts.manager));
    };
    auto smoke = std::make_unique<ZQ_Smoke>();
    smoke->ImageLinks() = {ZQ_ImageFileLink(kBubbleKey)};
    smoke->Position().Store(math::Vec3(16, 16, 0));
    smoke->OriginRate().Store(20);
    smoke->OriginLifetime().SetValue(25u);
    smoke->OriginSize().Store(8);
    smoke->Sector().Store(90);
    smoke->Sector().Width().Store(20);
    smoke->Wind().SetValue(60u);
    seed("smoke.kwd", std::move(smoke));
    auto stars = std::make_unique<ZQ_FallingStars>();
    stars->ImageLinks().assign(4, ZQ_ImageFileLink(kBubbleKey));
    stars->Region().SetCentered(32, 18, math::Vec3(16, 9, 0));
    stars->StarRate().SetValue(200u);
    stars->FallSpeed().SetValue(5u);
    stars->Direction().Store(250);
    stars->StarSize().Store(4);
    stars->ShineTime().SetValue(30u);
    stars->EmissionSwitch().Store(1);
    stars->EmissionRate().SetValue(10u);
    stars->Lifetime().SetValue(20u);
    seed("falling_stars.kwd", std::move(stars));
    auto fireworks = std::make_unique<ZQ_FireworkSimple>();
    fireworks->ImageLinks() = {ZQ_ImageFileLink(kBubbleKey)};
    fireworks->Position().Store(math::Vec3(16, 9, 0));
    fireworks->ShellCount().Store(2);
    fireworks->ShellSpeed().SetValue(5u);
    fireworks->ParticleSize().Store(3);
    fireworks->EmissionSwitch().Store(1);
    fireworks->EmissionRate().SetValue(10u);
    fireworks->Lifetime().SetValue(50u);
    fireworks->Timing().Kind().SetValue(1);
    seed("fireworks.kwd", std::move(fireworks));
    // A seeded bolt with every level of branches, on a random line, so that
    // mutations reach the growth and its budget.
    auto lightning = std::make_unique<ZQ_LightningGN>();
    lightning->ImageLinks() = {ZQ_ImageFileLink(kBubbleKey)};
    // The bolt runs level through the middle, 28 long, with 9 free on either side for the
    // displacement and the branches.
    lightning->StartPoint().Store(math::Vec3(2, 9, 0));
    lightning->EndPoint().Store(math::Vec3(30, 9, 0));
    lightning->BoltWidth().Store(2);
    lightning->GlowWidth().Store(6);
    lightning->Iterations().Store(5);
    lightning->Displacement().SetValue(40u);
    lightning->Seed().Store(7);
    lightning->BranchLength().SetValue(40u);
    lightning->BranchAngle().SetValue(30u);
    lightning->Taper().SetValue(60u);
    lightning->Branches().Store(3);
    lightning->SubBranches().Store(2);
    lightning->Twigs().Store(2);
    lightning->Flicker().SetValue(50u);
    lightning->Timing().Kind().SetValue(1);
    seed("lightning.kwd", std::move(lightning));
  }
  {
    // The frame animations on the bubble: a quad turning along a path with
    // a segment of no length, a reversed static one and wanderers.
    SceneParts parts = MakeDefaultScene(small, kSeedSpritePictures);
    auto slide = UnderwaterSlide(false);
    auto path = std::make_unique<ZQ_PathAnimtion>();
    path->ImageLinks() = {ZQ_ImageFileLink(kBubbleKey)};
    // The point 30, 2 has to stay in twice: the segments are 28, 0 and 14 long, and the one of
    // length 0 is the case in which a direction cannot be had by dividing by the length.
    for (math::Vec3 p : {math::Vec3(2, 2, 0), math::Vec3(30, 2, 0), math::Vec3(30, 2, 0), math::Vec3(30, 16, 0)})
      path->Path().AppendPoint(DX_SmartPnt(p), nullptr);
    path->MotionSpeed().SetValue(10u);
    path->QuadSize().SetValue(50u);
    path->Orientation().Store(1);
    auto still = std::make_unique<ZQ_StaticAnimation>();
    still->ImageLinks() = {ZQ_ImageFileLink(kBubbleKey)};
    still->Rectangle().SetCentered(8, 8, math::Vec3(16, 9, 0));
    still->Reverse().Store(1);
    auto brown = std::make_unique<ZQ_BrownAnimation>();
    brown->ImageLinks() = {ZQ_ImageFileLink(kBubbleKey)};
    brown->Region().SetCentered(32, 18, math::Vec3(16, 9, 0));
    brown->Count().Store(8);
    brown->QuadSize().SetValue(25u);
    brown->WanderSpeed().SetValue(25u);
    slide->FirstConstructors().push_back(std::move(path));
    slide->FirstConstructors().push_back(std::move(still));
    slide->FirstConstructors().push_back(std::move(brown));
    parts.root->Slides().emplace_back(std::move(slide));
    seeds.emplace_back("animations.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  // The fuzzer spends its time on the class, not on a large picture around it.
  for (ClassDocument& d : BuildClassDocuments(Picture(16, 9)))
    seeds.emplace_back("class_" + d.className + ".kwd", std::move(d.bytes));
  return seeds;
}

}  // namespace scenebuild
