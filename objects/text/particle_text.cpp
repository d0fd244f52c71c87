/*
 * Shows a ready-made picture of text on one quad, either in place, scrolling across it, or
 * answering the pointer. Attaching picks the text effect; until one with both techniques is held,
 * CanDrawText stops every Render. For scrolling, UpdateQuad measures how much of the picture the
 * quad spans, StartCrossing and Update turn that extent into a position, and Render hands the
 * position to DrawText as a texture shift. Records are read in exactly the order they are written,
 * each class putting its own values before those of its base.
 */
#include "objects/text/particle_text.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "objects/singles/one_quad.h"
#include "particles/core/particle_system.h"
#include "particles/systems/burst.h"
#include "platform/gfx/effect.h"
#include "scene/objects/pointer_hooks.h"
#include "scene/render/render_context.h"

namespace {

// A picture's side as a divisor: 0 counts as 1.
float Side(uint32_t pixels) { return float(std::max(pixels, 1u)); }

// Consumes two values, colour then alpha, in the order WriteColour puts them out.
void ReadColour(ArchiveHolder& ar, ColorWithTransparency& c) {
  c.Color().Store(ar.Read<uint32_t>());
  // The alpha byte follows.
  c.Transparency().SetValue(ar.Read<uint32_t>());
}

void WriteColour(ArchiveHolder& ar, const ColorWithTransparency& c) {
  ar->WriteULong(c.Color().Value());
  ar->WriteUInt(c.Transparency().Value());
}

}  // namespace

// --- the text parameters -----------------------------------------------------------

void ReadTextParams(ArchiveHolder& ar, TextParams& p) {
  // The sequence must match WriteTextParams value for value. The caller's next reads follow
  // directly, so a value added or dropped on one side alone shifts everything after it in the
  // record.
  p.text.Store(ar.Read<tpx_string>());
  p.font.face.Store(ar.Read<tpx_string>());
  p.font.size.Store(ar.Read<uint32_t>());
  p.font.weight.Store(ar.Read<int32_t>());
  p.font.flag.Store(ar.Read<int32_t>());
  p.font.colour.Store(ar.Read<uint32_t>());
  p.style1.Store(ar.Read<int32_t>());
  p.style2.Store(ar.Read<int32_t>());
  p.style3.Store(ar.Read<int32_t>());
  p.styleColour1.Store(ar.Read<uint32_t>());
  p.style5.Store(ar.Read<uint32_t>());
  p.style6.Store(ar.Read<uint32_t>());
  p.style7.Store(ar.Read<int32_t>());
  p.styleColour2.Store(ar.Read<uint32_t>());
  p.style9.Store(ar.Read<uint32_t>());
}

void WriteTextParams(ArchiveHolder& ar, const TextParams& p) {
  ar->WriteWString(p.text.Value());
  ar->WriteWString(p.font.face.Value());
  ar->WriteUInt(p.font.size.Value());
  ar->WriteInt(p.font.weight.Value());
  ar->WriteInt(p.font.flag.Value());
  ar->WriteULong(p.font.colour.Value());
  ar->WriteInt(p.style1.Value());
  ar->WriteInt(p.style2.Value());
  ar->WriteInt(p.style3.Value());
  ar->WriteULong(p.styleColour1.Value());
  ar->WriteUInt(p.style5.Value());
  ar->WriteUInt(p.style6.Value());
  ar->WriteInt(p.style7.Value());
  ar->WriteULong(p.styleColour2.Value());
  ar->WriteUInt(p.style9.Value());
}

// --- ZQ_StaticText -------------------------------------------------------------------

void ZQ_StaticText::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  // The key goes in before the base attaches, so the base already finds the link naming the text
  // effect.
  appearance_.EffectLink().SetKey(CommonResKey(kEffectId));
  TPX_StaticObject::AttachRenderObject(mech);
  // The appearance stands our particle effect in for a link without its
  // techniques: the text takes its own effect, which needs both of its own.
  OwnEffect text;
  text.Load(appearance_.EffectLink(), kEffectId, kTechniques);
  const EffectRef& chosen = text.For(kTechniques);
  // The techniques are checked again on the chosen effect, since DrawText uses both. A null result
  // is a valid state: CanDrawText then answers false and the object stays undrawn.
  effect_ = chosen && HasTechniques(*chosen, kTechniques) ? chosen : nullptr;
}

void ZQ_StaticText::ReloadTextures() { appearance_.ReloadTextureFrames(); }

// Must hold before DrawText is called, which dereferences the effect, the picture and the mech
// without checking them.
bool ZQ_StaticText::CanDrawText() const {
  const ParticleTextureFrames* picture = OneQuadPicture(appearance_);
  return effect_ && mech_ && picture && picture->CurrentTexture();
}

void ZQ_StaticText::DrawText(float shiftX, float shiftY) const {
  gfx::Effect& e = *effect_;
  const ParticleTextureFrames& picture = *OneQuadPicture(appearance_);
  e.SetTexture(kTextureParam, picture.CurrentTexture());
  if (shadow_.Value() != 0) {
    // The distance is in texels, so dividing by the picture's side gives texture units. With
    // distance 4, direction 90 (x 0, y 1) and a picture 64 high, the shadow's v shift is shiftY -
    // 4/64, that is shiftY - 0.0625.
    const math::Vec4& d = shadow_direction_.Direction();
    const float s = float(shadow_distance_.Value());
    // Texture v grows downwards, the direction's y upwards.
    const float shift[2] = {shiftX + d.x * s / Side(picture.pictureWidth),
                            shiftY - d.y * s / Side(picture.pictureHeight)};
    // The lowest byte of the packed colour becomes the first float: 0x000080FF gives 1.0, about
    // 0.502 and 0.0, with the alpha as the fourth.
    const uint32_t c = shadow_colour_.Color().Value();
    const float colour[4] = {float(c & 0xFFu) / 255.0f, float((c >> 8) & 0xFFu) / 255.0f,
                             float((c >> 16) & 0xFFu) / 255.0f, float(shadow_colour_.Alpha()) / 255.0f};
    e.SetFloatArray(kColorParam, colour, 4);
    e.SetFloatArray(kShiftParam, shift, 2);
    mech_->DrawBatch(&e, kShadow, 0);
  }
  // Set again even after a shadow, whose draw left its own shift in the effect.
  const float shift[2] = {shiftX, shiftY};
  e.SetFloatArray(kShiftParam, shift, 2);
  mech_->DrawBatch(&e, kMain, 0);
}

// Makes one draw here and one or two in DrawText. QuadDraws reports the same totals, 2 without a
// shadow and 3 with one, so the two must change together.
void ZQ_StaticText::Render(ZQ_ABRender&, int32_t*) {
  if (!CanDrawText()) return;
  gfx::Effect& e = *effect_;
  e.SetTexture(kTextureParam, appearance_.CurrentTexture());
  const float none[2] = {0.0f, 0.0f};
  e.SetFloatArray(kShiftParam, none, 2);
  mech_->DrawBatch(&e, kMain, 0);
  DrawText(0.0f, 0.0f);
}

void ZQ_StaticText::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteTextParams(ar, text_params_);
  ar->WriteInt(shadow_.Value());
  WriteColour(ar, shadow_colour_);
  ar->WriteUInt(shadow_distance_.Value());
  ar->WriteUInt(shadow_direction_.Value());
  WriteColour(ar, second_colour_);
  WriteColour(ar, third_colour_);
  ar->WriteUInt(first_extra_.Value());
  ar->WriteUInt(second_extra_.Value());
  TPX_StaticObject::SaveRecord(ar);
}

void ZQ_StaticText::LoadFields(ArchiveHolder& ar, uint32_t) {
  ReadTextParams(ar, text_params_);
  shadow_.Store(ar.Read<int32_t>());
  ReadColour(ar, shadow_colour_);
  shadow_distance_.Store(ar.Read<uint32_t>());
  shadow_direction_.Store(ar.Read<uint32_t>());
  // DrawText reads the direction's vectors, not its angle, so they are recomputed once the angle
  // is stored.
  shadow_direction_.UpdateVectors();
  ReadColour(ar, second_colour_);
  ReadColour(ar, third_colour_);
  first_extra_.Store(ar.Read<uint32_t>());
  second_extra_.Store(ar.Read<uint32_t>());
  TPX_StaticObject::LoadRecord(ar);
}

// --- ZQ_ScrollingTex -------------------------------------------------------------------

int32_t ZQ_ScrollingTex::ScrollMode() const {
  // Only the value used for scrolling is corrected: a stored 7 scrolls as 0 but is still saved as
  // 7.
  const int32_t mode = mode_.Value();
  return mode >= kUp && mode <= kRight ? mode : kUp;
}

// The default case serves up and left, whose position falls from the extent. Down and right rise
// from minus the picture's length, or from -1 when there is no picture.
void ZQ_ScrollingTex::StartCrossing() {
  const ParticleTextureFrames* picture = OneQuadPicture(appearance_);
  switch (ScrollMode()) {
    case kDown:
      position_ = picture ? -picture->vScale : -1.0f;
      break;
    case kRight:
      position_ = picture ? -picture->uScale : -1.0f;
      break;
    default:
      position_ = extent_;
      break;
  }
}

void ZQ_ScrollingTex::Reset() {
  ZQ_StaticText::Reset();
  StartCrossing();
}

void ZQ_ScrollingTex::UpdateQuad() {
  OneQuadLock lock(mech_);
  DX_V::PCT* q = lock.Quad();
  const ParticleTextureFrames* picture = OneQuadPicture(appearance_);
  // Leaving here keeps the previous extent_, which Update and StartCrossing go on using.
  if (!q || !picture) return;
  WriteQuadCorners(q, quad_);
  const math::Vec3& c0 = quad_.Corner(0).Value();
  const math::Vec3& c3 = quad_.Corner(3).Value();
  float a = picture->uScale, b = picture->vScale;
  // Only the scrolled axis is rescaled; the other shows the picture's full length. With uScale 1,
  // a picture 600 wide and a quad 300 wide, a is 0.5: the quad shows half the picture at its own
  // scale, and 0.5 becomes the extent.
  if (ScrollMode() >= kLeft) {
    a *= (c3.x - c0.x) / Side(picture->pictureWidth);
    extent_ = a;
  } else {
    b *= (c3.y - c0.y) / Side(picture->pictureHeight);
    extent_ = b;
  }
  q[0].u = 0.0f, q[0].v = b;
  q[1].u = 0.0f, q[1].v = 0.0f;
  q[2].u = a, q[2].v = b;
  q[3].u = a, q[3].v = 0.0f;
}

void ZQ_ScrollingTex::Update(double t) {
  const float step = speed_.Advance(t);
  {
    OneQuadLock lock(mech_);
    if (lock.Quad()) mech_->SetQuadColor(TimeLineValueOf(Timing()), lock.Quad());
  }
  ChargeQuad(math::Matrix::Identity());
  const TPX_Timing* line = Timing().Current();
  const float visible = line ? line->GetVisibleDuration() : 0.0f;
  if (std::isfinite(visible) && visible > 0.0f && !Timing().IsOff()) {
    const ParticleTextureFrames* picture = OneQuadPicture(appearance_);
    const int32_t mode = ScrollMode();
    // The picture's length along the scroll; the 1 used without a picture matches the -1 in
    // StartCrossing.
    const float g = !picture ? 1.0f : mode <= kDown ? picture->vScale : picture->uScale;
    // A crossing covers the picture's length plus the extent in one visible duration; even modes
    // fall, odd ones rise. With length 1, extent 0.5 and 3 seconds visible, mode 2 moves at -0.5 a
    // second, from 0.5 to -1.
    const float rate = (mode % 2 == 0 ? -1.0f : 1.0f) * (g + extent_) / visible;
    const float position = position_ + step * rate;
    // A position that is not finite is dropped and the crossing restarts, so the bad value is not
    // carried into later frames.
    if (std::isfinite(position)) {
      rate_ = rate;
      position_ = position;
      return;
    }
  }
  // The base's part of Reset has nothing to do for a text, which has no
  // particles: the crossing alone starts again.
  StartCrossing();
}

// Unlike the base's Render, the picture is not drawn first underneath, which is why QuadDraws here
// is one lower.
void ZQ_ScrollingTex::Render(ZQ_ABRender&, int32_t*) {
  if (!CanDrawText()) return;
  if (ScrollMode() <= kDown) {
    DrawText(0.0f, position_);
  } else {
    DrawText(position_, 0.0f);
  }
}

void ZQ_ScrollingTex::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteInt(mode_.Value());
  ZQ_StaticText::SaveRecord(ar);
}

void ZQ_ScrollingTex::LoadFields(ArchiveHolder& ar, uint32_t) {
  // Stored as read, even when out of range; ScrollMode sorts that out at each use.
  mode_.Store(ar.Read<int32_t>());
  ZQ_StaticText::LoadRecord(ar);
}

// --- ZQ_TextLink -------------------------------------------------------------------------

bool ZQ_TextLink::HitTest(float x, float y) const {
  const RenderContext& context = CurrentRenderContext();
  // The inverse view is applied first and the inverse zoom to its result; swapping them would give
  // a different point whenever the two do not commute.
  const math::Vec4 p =
      math::Transform(math::Transform(math::Vec4(x, y, 0, 1), context.InverseView()), context.InverseZoomMatrix());
  const math::Vec3& c0 = quad_.Corner(0).Value();
  const math::Vec3& c3 = quad_.Corner(3).Value();
  // Relies on corner 0 holding the smaller x and y and corner 3 the larger; with them the other
  // way round no point would hit.
  return c0.x <= p.x && p.x <= c3.x && c0.y <= p.y && p.y <= c3.y;
}

int32_t ZQ_TextLink::OnMouseHover(int32_t x, int32_t y) { return LinkHover(*this, HitTest(float(x), float(y))) ? 1 : 0; }

bool ZQ_TextLink::OnMouseClick(int32_t x, int32_t y) { return LinkClick(*this, HitTest(float(x), float(y))); }

void ZQ_TextLink::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(link_value_.Value());
  ZQ_StaticText::SaveRecord(ar);
}

void ZQ_TextLink::LoadFields(ArchiveHolder& ar, uint32_t) {
  // The link value precedes the static text's record, as SaveRecord writes it.
  link_value_.Store(ar.Read<uint32_t>());
  ZQ_StaticText::LoadRecord(ar);
}
