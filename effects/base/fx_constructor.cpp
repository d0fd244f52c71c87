/*
 * Takes a background effect from its stored record to the screen. LoadFields fills the settings,
 * CreateRenderObject clones the object into a ZQ_BrushObj, and that constructor loads the shader
 * effect and mask into the clone. In a frame, ZQ_BrushObj::Update advances the clock and asks
 * FitsDrawnArea for room; the answer stays in drawn_, which gates Draw and NeedsBackground, so
 * Update has to run before them. The drawing helpers are called from a concrete effect's Draw and
 * return without drawing while no effect is available.
 */
#include "effects/base/fx_constructor.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/pass_budget.h"
#include "scene/render/view_state.h"
#include "scene/timing/time_line.h"

// --- ZQ_FX_Constructor ---------------------------------------------------------

ZQ_FX_Constructor::ZQ_FX_Constructor() {
  scale_.SetScaleOffset(0.02f, 0.0f);
  // 50 x 0.02 gives a texture scale of 1.0; for the phase below, a stored 50 would give 3.14159,
  // half a cycle.
  scale_.SetValue(50u);
  phase_.SetScaleOffset(kPhaseScale, 0.0f);
  phase_.SetValue(0u);
}

// The member list is written by hand: a new field left out of it would silently fall back to its
// default in every clone. The mask GUID is copied too, so a clone finds the same mask in the
// document.
ZQ_FX_Constructor::ZQ_FX_Constructor(const ZQ_FX_Constructor& other)
    : ZQ_ABObj_Constructor(other),
      speed_(other.speed_),
      background_use_(other.background_use_),
      effect_link_(other.effect_link_),
      scale_(other.scale_),
      corners_(other.corners_),
      quad_option_(other.quad_option_),
      phase_(other.phase_),
      mask_id_(other.mask_id_),
      mask_(other.mask_),
      effect_(other.effect_),
      grid_(other.grid_) {}

ZQ_FX_Constructor::~ZQ_FX_Constructor() = default;

void ZQ_FX_Constructor::Reset() { speed_.ResetClock(); }

bool ZQ_FX_Constructor::GetBounds(std::vector<BoundsRect>& bounds) const {
  // Corners 0 and 3 are taken as opposite ends and are not sorted, unlike the box in
  // FitsDrawnArea. The region is appended, so earlier entries in the vector stay.
  const math::Vec3 first = corners_.Corner(0).Value();
  const math::Vec3 fourth = corners_.Corner(3).Value();
  bounds.push_back({first.x, first.y, fourth.x, fourth.y});
  return true;
}

std::unique_ptr<ZQ_ABObj> ZQ_FX_Constructor::CreateRenderObject() const {
  return std::make_unique<ZQ_BrushObj>(Clone());
}

void ZQ_FX_Constructor::RenewIdentity() {
  // With the picture gone, SaveRecord has nothing to store under the new GUID until a mask is set
  // again.
  mask_.reset();
  mask_id_ = GuidLink(plat::Guid::Create(), tpx_string(), true);
}

void ZQ_FX_Constructor::LoadResources(const TextureRef& mask) {
  // Loads for every technique the class may select, not just the current one, because Effect()
  // chooses again at each call from the techniques in use then.
  effect_.Load(effect_link_, OwnEffectId(), SelectedTechniques());
  SetMask(mask);
}

void ZQ_FX_Constructor::CreateGrid(int32_t columns, int32_t rows) {
  // The buffers must exist first, since UpdateGrid returns at once without them.
  grid_.Create(columns, rows);
  UpdateGrid();
}

void ZQ_FX_Constructor::UpdateGrid() {
  if (!grid_.vertices.buffer) return;
  const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
  // A scene without a size maps its corners as if it were 1 x 1.
  const float W = SafeExtent(float(scene.sceneWidth));
  const float H = SafeExtent(float(scene.sceneHeight));
  DX_V::PT c[4];
  for (int i = 0; i < 4; ++i) {
    const math::Vec3 p = corners_.Corner(i).Value();
    // The last two values are the corner's share of the scene: (480, 270) in a 960 x 540 scene
    // gives (0.5, 0.5). Later changes to the corners reach the grid when UpdateGrid runs again.
    c[i] = {p.x, p.y, p.z, p.x / W, p.y / H};
  }
  grid_.SetCorners(c[0], c[1], c[2], c[3]);
}

void ZQ_FX_Constructor::Update(double t) { speed_.Advance(t); }

void ZQ_FX_Constructor::SetMask(const TextureRef& mask) {
  // GetMask hands out a reference to mask_, so a caller may pass the member back to itself.
  if (&mask == &mask_) return;
  mask_ = mask;
}

float ZQ_FX_Constructor::GetModulation(int32_t mode) const {
  // In double: the clock grows for the life of the scene.
  const double t = EffectClock();
  const double p = phase_.Result();
  switch (mode) {
    case 2: {
      // The fraction of a turn is folded at its middle and stretched to -1..1. At phase 0, a = 0
      // gives -1, 0.25 gives 0, 0.5 gives 1 and 0.75 gives 0 again.
      double a = t / 6.2831855 + p;
      a -= std::floor(a);
      return static_cast<float>(((a > 0.5 ? 1.0 - a : a) - 0.25) * 4.0);
    }
    case 3:
      return static_cast<float>(std::sin(p + t));
    case 4:
      return static_cast<float>(OctaveNoise1D(3, (p + t) * 50.0, 75.0, 0.5));
    default:
      return 0.0f;
  }
}

float ZQ_FX_Constructor::PeriodicTime(double t, double period) {
  if (!std::isfinite(t)) return 0.0f;
  // Written as a negated test so that a NaN period also leaves the time unwrapped.
  if (!(period > 0.0)) return static_cast<float>(t);
  const double wrapped = std::fmod(t, period);
  // fmod keeps the sign of t, so a negative rest is moved up by one period: -1 with a period of
  // 6.283 gives 5.283.
  return static_cast<float>(wrapped < 0.0 ? wrapped + period : wrapped);
}

std::string_view ZQ_FX_Constructor::TechniqueName() const {
  return kMainTechniques[background_use_.Value() != 0 ? 1 : 0];
}

float ZQ_FX_Constructor::TimeLineValue() const {
  const TPX_Timing* line = Timing().Current();
  return line ? line->GetValue() : 1.0f;
}

float ZQ_FX_Constructor::Aspect(const ZQ_ABRender& layer) const {
  return SafeExtent(float(layer.GetTargetWidth())) / SafeExtent(float(layer.GetTargetHeight()));
}

float ZQ_FX_Constructor::SafeScale() const {
  // A scale of 0 would divide by zero: it counts as 1.
  return SafeExtent(scale_.Result());
}

void ZQ_FX_Constructor::SetTextures(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  effect->SetTexture("Mask", mask_);
  effect->SetTexture("Background", layer.GetBackgroundTexture());
}

void ZQ_FX_Constructor::SetCommonParams(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  const float a = Aspect(layer), s = SafeScale();
  // The second pair holds the reciprocals of the first. A 1920 x 1080 target at scale 2 gives
  // 0.889, 0.5, 1.125 and 2.
  const float scale[4] = {a / s, 1.0f / s, s / a, s};
  effect->SetFloatArray("Scale", scale, 4);
  SetTextures(layer);
  effect->SetTechnique(TechniqueName());
}

void ZQ_FX_Constructor::DrawOnLight(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  const float a = Aspect(layer), s = SafeScale();
  effect->SetTechnique(TechniqueName());
  // Just the first pair of the four values SetCommonParams sends. Technique and textures are set
  // here as well, so an effect that needs no second pair can call this alone.
  const float scale[2] = {a / s, 1.0f / s};
  effect->SetFloatArray("Scale", scale, 2);
  SetTextures(layer);
  layer.DrawWithEffect(layer.GetScreenQuad(), effect);
}

void ZQ_FX_Constructor::DrawMeshOnLight(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  // MeshOnLightDrawsGrid must follow the same condition, or FitsDrawnArea would count a different
  // area from the one drawn here.
  if (background_use_.Value() != 0) {
    effect->SetTechnique(kMainTechniques[1]);
    layer.DrawWithEffect(layer.GetScreenQuad(), effect);
  } else {
    effect->SetTechnique(kMainTechniques[0]);
    layer.DrawIndexedWithEffect(grid_, effect);
  }
}

bool ZQ_FX_Constructor::FitsDrawnArea(DrawnQuads& area, double scale) const {
  // The take draws the slide drawn so far into the next capture target, or
  // onto the screen for the last user.
  if (NeedsBackground() > 0 && !area.FitsScreens(kEffectTakeCost * scale)) return false;
  // Starts at 1 so that an effect without techniques still counts as one pass. The largest pass
  // count of any technique is used, whichever one is selected.
  size_t passes = 1;
  if (const gfx::Effect* effect = Effect().get())
    for (const gfx::EffectTechniqueDesc& t : effect->Desc().techniques) passes = std::max(passes, t.passes.size());
  // Each pass of the effect's program costs more than a screen of quads
  // (the area counts the grid's box PassCost() times).
  const uint64_t draws = uint64_t(DrawCount()) * passes;
  // One draw with a two-pass technique at scale 1 asks for 2 x PassCost() screens.
  if (!DrawsGrid()) return area.FitsScreens(double(draws) * scale * PassCost());
  const math::Vec3 c[4] = {corners_.Corner(0).Value(), corners_.Corner(1).Value(), corners_.Corner(2).Value(),
                           corners_.Corner(3).Value()};
  // All four corners are compared because they may lie in any order; using just two could give an
  // empty or inverted box.
  const float left = std::min({c[0].x, c[1].x, c[2].x, c[3].x}), right = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
  const float top = std::min({c[0].y, c[1].y, c[2].y, c[3].y}), bottom = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
  for (uint64_t i = 0; i < draws; ++i)
    if (!area.Fits(left, top, right, bottom)) return false;
  return true;
}

void ZQ_FX_Constructor::SaveRecord(ArchiveHolder& ar) const {
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) {
    // The mask travels with the document under the mask GUID.
    if (mask_) {
      // A failed copy leaves the manager's entry for this GUID as it was.
      if (TextureRef copy = CopyTextureResized(mask_, kMaskSide, kMaskSide, gfx::Format::Unknown))
        manager->GetGuidTexture(mask_id_.guid) = std::move(copy);
    }
    manager->AddResourceToSave(effect_link_);
  }
  // The order below is the order LoadFields reads, so a new field needs a higher kVersion and a
  // version test there.
  ar.WriteRecordHeader(kClassName, kVersion);
  // Raw values are stored, not results: changing a scale or offset in a constructor changes how
  // existing documents look.
  ar->WriteULong(speed_.Value());
  ar->WriteInt(background_use_.Value());
  ar.WriteGuid(mask_id_.guid);
  ar->WriteWString(mask_id_.name);
  ar->WriteBool(mask_id_.created);
  WriteFileLink(ar, effect_link_);
  ar->WriteULong(scale_.Value());
  WriteMediaQuad(ar, corners_);
  ar->WriteInt(quad_option_.Value());
  ar->WriteULong(phase_.Value());
  ZQ_ABObj_Constructor::SaveRecord(ar);
}

void ZQ_FX_Constructor::LoadFields(ArchiveHolder& ar, uint32_t version) {
  // The speed is stored plainly: its result follows when the render side
  // copies the object.
  speed_.Store(ar.Read<uint32_t>());
  background_use_.Store(ar.Read<int32_t>());
  ar.ReadGuid(mask_id_.guid);
  ar->ReadWString(mask_id_.name);
  mask_id_.created = ar.Read<bool>();
  ReadFileLink(ar, effect_link_);
  // Older records leave the scale, and before version 3 the corners and quad option, as the
  // constructor set them. The phase is different: it is put back to 0 explicitly.
  if (version >= 2) scale_.SetValue(ar.Read<uint32_t>());
  if (version >= 3) {
    ReadMediaQuad(ar, corners_);
    quad_option_.Store(ar.Read<int32_t>());
  }
  phase_.SetValue(version >= 4 ? ar.Read<uint32_t>() : 0u);
  ZQ_ABObj_Constructor::LoadRecord(ar);
}

// --- ZQ_BrushObj ------------------------------------------------------------------

void ZQ_BrushObj::Update(double t) {
  ZQ_FX_Constructor& effect = Copy();
  // The clock advances even in a frame without room, so the effect resumes at the right moment
  // instead of lagging behind.
  effect.Update(t);
  const DocumentBudget* budget = DocumentBudget::Current();
  DrawnQuads area(drawn_share_, effect.PassCost());
  // An effect with nothing to draw takes no room from the area and still counts as drawn. Without
  // a document budget, one target screen counts as one picture screen.
  drawn_ = !effect.DrawsThisFrame() || effect.FitsDrawnArea(area, budget ? budget->TargetScale() : 1.0);
}

// The copy must not be null, as it is used at once. Taking only this type is what makes the
// static_cast in Copy() valid.
ZQ_BrushObj::ZQ_BrushObj(std::unique_ptr<ZQ_FX_Constructor> copy) : ZQ_ABObj(std::move(copy)) {
  ZQ_FX_Constructor& effect = Copy();
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  const TextureRef none;
  // This is the GUID under which SaveRecord stores the picture. Without a manager the effect loads
  // with an empty mask.
  effect.LoadResources(manager ? manager->GetGuidTexture(effect.MaskId().guid) : none);
}
