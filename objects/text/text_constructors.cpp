/*
 * Shows a stored picture of a text as a quad, still or scrolling, tests a pointer against it, and
 * reads and writes the matching records. Loading the effect settles the text key and fetches the
 * picture under it; updates then place sprites, and a render draws them with that picture. The
 * scrolling kind also turns clock-driven offsets into shifts during the update, and its render
 * hands the latest shifts to the effect. A derived record holds its own fields first and the
 * static text's record last, so saving and loading must keep the same order.
 */
#include "objects/text/text_constructors.h"

#include <cmath>

#include "document/archive_holder.h"
#include "platform/gfx/device.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"
#include "scene/objects/pointer_hooks.h"
#include "scene/render/current_device.h"
#include "scene/render/render_surfaces.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/timing/legacy_time_line.h"

// --- ZQ_StaticTextConstructor ----------------------------------------------------------

ZQ_StaticTextConstructor::ZQ_StaticTextConstructor() {
  Color().Store(0x0000FFu);
  Timing().Effect().Store(1);
  // Bit 0 is added to the flags already there, so the other flags keep their state.
  Timing().SetFlags(Timing().Flags() | 1u);
}

ZQ_StaticTextConstructor::ZQ_StaticTextConstructor(const ZQ_StaticTextConstructor&) = default;

ZQ_StaticTextConstructor::~ZQ_StaticTextConstructor() = default;

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_StaticTextConstructor::Clone() const {
  return std::make_unique<ZQ_StaticTextConstructor>(*this);
}

// The key has to be settled before the lookup at the end, which reads the picture stored under it.
// Without a manager the texture becomes null, and DrawPicture then draws nothing.
void ZQ_StaticTextConstructor::LoadEffect() {
  if (!KeepGuid()) text_key_ = GuidLink();
  ZQ_StatBaseFXCtrl::LoadEffect();
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  text_texture_ = manager ? manager->GetGuidTexture(text_key_.guid) : nullptr;
}

// The sprite's alpha is read here to pack the colour, so it must be set before the call. Halves
// are taken in float: a width of 101 gives 50.5.
void ZQ_StaticTextConstructor::PlaceSprite(SpriteParticle& sprite) const {
  sprite.position = Centre().Value();
  sprite.halfWidth = float(Width().Value()) * 0.5f;
  sprite.halfHeight = float(Height().Value()) * 0.5f;
  sprite.color = PackedColor(sprite.alpha);
}

void ZQ_StaticTextConstructor::UpdateSprite(SpriteParticle& sprite) { PlaceSprite(sprite); }

bool ZQ_StaticTextConstructor::DrawPicture(ZQ_ABRender& layer, ParticleGeomArray& geometry,
                                           std::string_view technique) const {
  gfx::Effect* effect = GetEffect().get();
  gfx::Device* device = CurrentDevice();
  // No picture: the texture would read opaque white.
  if (!effect || !device || !text_texture_) return false;
  using gfx::TextureStageState;
  // Picture and vertex colour are multiplied, so white parts of the picture take the object's
  // colour and black parts stay black.
  device->SetTextureStageState(0, TextureStageState::ColorOp, gfx::TextureOp::Modulate);
  device->SetTextureStageState(0, TextureStageState::AlphaOp, gfx::TextureOp::Modulate);
  device->SetTextureStageState(0, TextureStageState::ColorArg1, gfx::TextureArg::Texture);
  device->SetTextureStageState(0, TextureStageState::ColorArg2, gfx::TextureArg::Diffuse);
  // The background is kept by one minus the source alpha: at alpha 0.25, three quarters of it
  // shows through.
  device->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
  effect->SetTechnique(technique);
  effect->SetTexture(kTextureParam, text_texture_);
  layer.DrawColoredWithEffect(geometry, effect);
  return false;
}

bool ZQ_StaticTextConstructor::RenderEffect(ZQ_ABRender& layer, ParticleGeomArray& geometry) {
  return DrawPicture(layer, geometry, kStaticTechnique);
}

// Although const, this changes the manager's picture under the key. The object's own texture is
// left alone, so a later save resizes from the picture taken at load and not from an already
// resized copy. If the copy fails, the stored picture stays as it was.
void ZQ_StaticTextConstructor::SaveRecord(ArchiveHolder& ar) const {
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  if (manager && text_texture_) {
    // The stored picture always has the object's current size.
    if (TextureRef copy = CopyTextureResized(text_texture_, Width().Value(), Height().Value(), gfx::Format::Unknown))
      manager->GetGuidTexture(text_key_.guid) = std::move(copy);
  }
  // From here the order of writes is the file format: LoadFields reads the same fields in the same
  // order, with the base record last.
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteInt(first_setting_.Value());
  ar->WriteInt(second_setting_.Value());
  ar->WriteWString(text_.Value());
  WriteFontData(ar, font_.Value());
  ar.WriteGuid(text_key_.guid);
  ar->WriteWString(text_key_.name);
  ar->WriteBool(text_key_.created);
  ZQ_StatBaseFXCtrl::SaveRecord(ar);
}

// The fields present depend on the version: 1 has four lengths and no key, 2 has neither, 3 has
// the key alone. Reading a field the version lacks would shift everything after it.
void ZQ_StaticTextConstructor::LoadFields(ArchiveHolder& ar, uint32_t version) {
  first_setting_.Store(ar.Read<int32_t>());
  second_setting_.Store(ar.Read<int32_t>());
  text_.Store(ar.Read<tpx_string>());
  ReadFontData(ar, font_.MutableValue());
  // Milliseconds.
  uint32_t fadeIn = 0, fadeOut = 0, on = 0, off = 0;
  // The lengths come before the base record in the stream, but wait in locals because the time
  // line made from them must replace the object's after that record is read.
  if (version < 2) {
    fadeIn = ar.Read<uint32_t>();
    fadeOut = ar.Read<uint32_t>();
    on = ar.Read<uint32_t>();
    off = ar.Read<uint32_t>();
  }
  if (version >= 3) {
    ar.ReadGuid(text_key_.guid);
    ar->ReadWString(text_key_.name);
    text_key_.created = ar.Read<bool>();
  }
  ZQ_StatBaseFXCtrl::LoadRecord(ar);
  // Equal low and high bounds leave nothing to chance: an on length of 2500 ms gives 250 for both.
  // The division drops the last digit, so 1005 ms gives 100.
  if (version < 2 && on != 0) {
    // In hundredths of a second; the kind stays as read.
    ::AttachLegacyTimeLine(Timing(), {.onLow = on / 10,
                                      .onHigh = on / 10,
                                      .offLow = off / 10,
                                      .offHigh = off / 10,
                                      .fadeIn = fadeIn / 10,
                                      .fadeOut = fadeOut / 10,
                                      .setsKind = false});
  }
}

// --- ZQ_ScrollingTextConstructor ---------------------------------------------------------

ZQ_ScrollingTextConstructor::ZQ_ScrollingTextConstructor() = default;
ZQ_ScrollingTextConstructor::ZQ_ScrollingTextConstructor(const ZQ_ScrollingTextConstructor& other) = default;
ZQ_ScrollingTextConstructor::~ZQ_ScrollingTextConstructor() = default;

// The offsets are copied with the settings, so a clone goes on from the same point of the scroll
// cycle.
std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_ScrollingTextConstructor::Clone() const {
  return std::make_unique<ZQ_ScrollingTextConstructor>(*this);
}

// Only the value used for scrolling is corrected. The stored mode is left as it is, and SaveRecord
// writes it back unchanged.
int32_t ZQ_ScrollingTextConstructor::ScrollMode() const {
  const int32_t mode = mode_.Value();
  return mode >= kUp && mode <= kRight ? mode : kUp;
}

// Traced: offset 0.5 gives 0.5, 1/3 gives 0, and 0 takes the second branch and gives 1. Negative
// offsets mirror this, so -0.5 gives -0.5 and -1/3 gives 0.
float ZQ_ScrollingTextConstructor::ShiftOf(float offset) {
  const float a = offset - std::trunc(offset);
  return a > 0.0f ? 3.0f * a - 1.0f : 3.0f * a + 1.0f;
}

// A box of 200 over a picture of 100 gives 2. The negated comparison also catches NaN, and the
// last test catches a quotient that overflows because the length is tiny.
float ZQ_ScrollingTextConstructor::RangeOf(unsigned boxLength, float pictureLength) {
  if (!(pictureLength > 0.0f) || !std::isfinite(pictureLength)) return 1.0f;
  const float range = float(boxLength) / pictureLength;
  return std::isfinite(range) ? range : 1.0f;
}

// Period 0 returns before the division, and a step that is not finite returns before it can spoil
// the offset for good. A clock step of 0.5 with period 10 moves the offset by 0.05.
void ZQ_ScrollingTextConstructor::Scroll() {
  const unsigned period = period_.Value();
  if (period == 0) return;
  const float step = ClockStep() / float(period);
  if (!std::isfinite(step)) return;
  const int32_t mode = ScrollMode();
  // Only the offset of the current axis moves; the other keeps its value.
  float& offset = mode >= kLeft ? u_offset_ : v_offset_;
  offset += (mode == kUp || mode == kLeft) ? step : -step;
  // Whole cycles change nothing that is drawn; dropping them keeps the
  // float exact after days of play.
  offset -= std::trunc(offset);
}

void ZQ_ScrollingTextConstructor::UpdateSprite(SpriteParticle& sprite) {
  PlaceSprite(sprite);
  // Every sprite moves the one offset: a text of n sprites scrolls n times
  // as fast, the speed documents were made for.
  if (Timing().IsOff()) {
    // This also clears the initial u offset of 1/3. After an off phase a horizontal scroller
    // therefore starts from offset 0, which is shift 1.
    u_offset_ = v_offset_ = 0.0f;
  } else {
    Scroll();
  }
  // The axis that does not scroll gets shift 0, whatever its offset holds, so the picture stays in
  // place along it.
  if (ScrollMode() >= kLeft) {
    u_shift_ = ShiftOf(u_offset_);
    v_shift_ = 0.0f;
  } else {
    u_shift_ = 0.0f;
    v_shift_ = ShiftOf(v_offset_);
  }
  // With a text size of 0, as after loading version 1, the range is 1 and the whole picture is
  // stretched over the box.
  sprite.uStart = 0.0f;
  sprite.uEnd = RangeOf(Width().Value(), text_width_);
  sprite.vStart = 0.0f;
  sprite.vEnd = RangeOf(Height().Value(), text_height_);
}

bool ZQ_ScrollingTextConstructor::RenderEffect(ZQ_ABRender& layer, ParticleGeomArray& geometry) {
  if (gfx::Effect* effect = GetEffect().get()) {
    // The shift must be set before DrawPicture draws. One pair serves all the quads, so it is the
    // one left by the last sprite updated.
    const float shift[2] = {u_shift_, v_shift_};
    effect->SetFloatArray(kShiftParam, shift, 2);
  }
  return DrawPicture(layer, geometry, kScrollTechnique);
}

void ZQ_ScrollingTextConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(period_.Value());
  ar->WriteInt(mode_.Value());
  // Height goes before width, the reverse of SetTextSize; LoadFields reads them in this order.
  ar->WriteFloat(text_height_);
  ar->WriteFloat(text_width_);
  ZQ_StaticTextConstructor::SaveRecord(ar);
}

void ZQ_ScrollingTextConstructor::LoadFields(ArchiveHolder& ar, uint32_t version) {
  period_.Store(ar.Read<uint32_t>());
  mode_.Store(ar.Read<int32_t>());
  if (version >= 2) {
    // Infinity counts as 0 too. Negative sizes pass through, and RangeOf answers them with 1.
    auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    text_height_ = finite(ar.Read<float>());
    text_width_ = finite(ar.Read<float>());
  }
  ZQ_StaticTextConstructor::LoadRecord(ar);
}

// --- ZQ_TextLinkConstructor ------------------------------------------------------------------

ZQ_TextLinkConstructor::ZQ_TextLinkConstructor() = default;

ZQ_TextLinkConstructor::ZQ_TextLinkConstructor(const ZQ_TextLinkConstructor&) = default;

ZQ_TextLinkConstructor::~ZQ_TextLinkConstructor() = default;

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_TextLinkConstructor::Clone() const {
  return std::make_unique<ZQ_TextLinkConstructor>(*this);
}

// Whole-number halving makes an odd size slightly smaller than what is drawn: width 101 reaches 50
// to each side, while PlaceSprite uses 50.5. The scene point's z is ignored.
bool ZQ_TextLinkConstructor::HitTest(float x, float y) const {
  const SceneSettings& settings = ZQ_DocResManager::GetSceneSettings();
  const math::Vec3 q = settings.WindowToScene(x * settings.xScale, y * settings.yScale, 0.0f);
  const math::Vec3& c = Centre().Value();
  const float halfWidth = float(Width().Value() / 2u);
  const float halfHeight = float(Height().Value() / 2u);
  return c.x - halfWidth <= q.x && q.x <= c.x + halfWidth && c.y - halfHeight <= q.y && q.y <= c.y + halfHeight;
}

int32_t ZQ_TextLinkConstructor::OnMouseHover(int32_t x, int32_t y) {
  return LinkHover(*this, HitTest(float(x), float(y))) ? 1 : 0;
}

bool ZQ_TextLinkConstructor::OnMouseClick(int32_t x, int32_t y) {
  return LinkClick(*this, HitTest(float(x), float(y)));
}

void ZQ_TextLinkConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(link_value_.Value());
  ZQ_StaticTextConstructor::SaveRecord(ar);
}

// The version is not needed, since the link value is read for every version.
void ZQ_TextLinkConstructor::LoadFields(ArchiveHolder& ar, uint32_t) {
  link_value_.Store(ar.Read<uint32_t>());
  ZQ_StaticTextConstructor::LoadRecord(ar);
}
