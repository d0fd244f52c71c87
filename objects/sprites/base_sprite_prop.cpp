/*
 * Turns the stored settings of a sprite object into the values its sprites are drawn with, and
 * reads and writes those settings as versioned records. LoadFields accepts older layouts and keeps
 * the inline pictures of version 1 in the legacy members. CreateRenderObject converts those
 * pictures on the clone it hands over, while SaveRecord converts them into temporary links.
 * StepTime moves the object and animation clocks together; Stop sets both back and returns the
 * sprite share that CappedSpriteCount obtained.
 */
#include "objects/sprites/base_sprite_prop.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "objects/sprites/sprite_array_obj.h"
#include "scene/objects/image_collection.h"

namespace {

// A float setting that is not a number takes its default.
float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// trunc(v) as a byte, clamped: never a wrapped or undefined conversion.
uint32_t ClampedByte(float v) {
  // The negated test also sends a NaN to 0, since a NaN fails the comparison. Values from 255 up,
  // infinity included, are caught before the cast: 254.9 gives 254, 300 gives 255.
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

}  // namespace

// --- ZQ_BaseSpriteProp -----------------------------------------------------------

ZQ_BaseSpriteProp::ZQ_BaseSpriteProp() {
  // The stored value is a transparency percentage; the result its alpha byte.
  opacity_.SetScaleOffset(-2.55f, 255.0f);
  // The stored speed is a percentage: 100 x 0.01 gives a factor of 1.
  anim_speed_.SetScaleOffset(0.01f, 0.0f);
  anim_speed_.SetValue(100u);
}

// Members are listed by hand, so a setting missing here would fall back to its default in every
// clone. sprite_grant_ is not copied: the copy starts without a share of the sprite budget and
// asks for its own.
ZQ_BaseSpriteProp::ZQ_BaseSpriteProp(const ZQ_BaseSpriteProp& other)
    : ZQ_ViewObjCtrl(other),
      count_(other.count_),
      size_(other.size_),
      opacity_(other.opacity_),
      blend_mode_(other.blend_mode_),
      color_(other.color_),
      alpha_rate_(FiniteOr(other.alpha_rate_, 0.0f)),
      min_alpha_(FiniteOr(other.min_alpha_, 0.0f)),
      max_alpha_(FiniteOr(other.max_alpha_, 1.0f)),
      min_size_(FiniteOr(other.min_size_, 1.0f)),
      max_size_(FiniteOr(other.max_size_, 1.0f)),
      image_(other.image_),
      second_image_(other.second_image_),
      reserved_value_(other.reserved_value_),
      reserved_factor_(other.reserved_factor_),
      atlas_count_(other.atlas_count_),
      atlas_rate_(FiniteOr(other.atlas_rate_, 0.0f)),
      animate_atlas_(other.animate_atlas_),
      image_kind_(other.image_kind_),
      flip_v_(other.flip_v_),
      flip_h_(other.flip_h_),
      frozen_(other.frozen_),
      legacy_durations_(other.legacy_durations_),
      legacy_images_(other.legacy_images_),
      legacy_second_(other.legacy_second_),
      anim_speed_(other.anim_speed_),
      hidden_(other.hidden_) {}

ZQ_BaseSpriteProp::~ZQ_BaseSpriteProp() = default;

PreviewImage ZQ_BaseSpriteProp::GetPreviewImage(bool) {
  PreviewImage preview;
  // Points into this object, so the preview must not outlive it.
  preview.link = &image_;
  preview.kind = image_kind_;
  preview.packed = image_kind_ == kImagePackedSet;
  preview.scale = 1.0f / float(AtlasFrames());
  return preview;
}

void ZQ_BaseSpriteProp::CollectImages(ImageCollection& images) const { images.Add(image_, color_.Value()); }

int32_t ZQ_BaseSpriteProp::NextFrame(int32_t frame) const {
  // The sum is made in 64 bits, so the largest int32_t cannot overflow. The second modulo brings
  // negative frames into range: with 4 frames, 3 wraps to 0, and -3 gives -2, then 2.
  const int64_t n = AtlasFrames();
  return static_cast<int32_t>(((int64_t(frame) + 1) % n + n) % n);
}

uint32_t ZQ_BaseSpriteProp::GetVertexColor(uint32_t packed) const {
  const TPX_Timing* line = Timing().Current();
  const float v = line ? line->GetValue() : 1.0f;
  // Without a current time line the alpha stays as it is. An alpha byte of 200 becomes 100 at a
  // value of 0.5 and stops at 255 at 1.5; the colour bits pass through unchanged.
  return (packed & 0x00FFFFFFu) | ClampedByte(v * float(packed >> 24)) << 24;
}

void ZQ_BaseSpriteProp::StepTime(double t) {
  AdvanceObjectClock(t);
  anim_speed_.Advance(t);
}

void ZQ_BaseSpriteProp::ConvertLegacyImages() {
  if (!image_.Name().empty()) return;
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  // Without a manager the legacy data stays in place, so a later call can still convert it.
  if (!manager) return;
  image_ = manager->AddImageRecords({legacy_images_.begin(), legacy_images_.end()}, legacy_durations_);
  if (legacy_second_.ResourceId() != 0) second_image_ = manager->AddImageRecord(legacy_second_);
  legacy_images_.clear();
  legacy_durations_.clear();
}

SpriteSetup ZQ_BaseSpriteProp::MakeSpriteSetup() const {
  SpriteSetup s;
  s.textureAspect = CurrentTextureAspect(image_);
  s.frameStrip = animate_atlas_;
  s.frameCount = atlas_count_;
  s.minSizeFactor = min_size_;
  s.maxSizeFactor = max_size_;
  s.spriteSize = size_.Value();
  // OpacityByte rather than the raw result, so a transparency above 100 % gives 0 here as it does
  // in PackedColor.
  s.opacity = OpacityByte();
  s.colorref = color_.Value();
  s.baseRate = alpha_rate_;
  return s;
}

uint32_t ZQ_BaseSpriteProp::PackedColor(float alpha) const {
  const uint32_t c = color_.Value();
  const uint32_t a = ClampedByte(float(OpacityByte()) * alpha);
  // A COLORREF has red in its low byte and ARGB has blue there, so the two swap while green stays.
  // Colour 0xFF8040 with opacity byte 255 and alpha 0.5 gives 0x7F4080FF.
  return a << 24 | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}

uint8_t ZQ_BaseSpriteProp::OpacityByte() const {
  // Above 100 % the scaled result would wrap into a visible byte.
  return opacity_.Value() >= 100u ? 0 : opacity_.Result();
}

void ZQ_BaseSpriteProp::Stop() {
  sprite_grant_.Reset();
  // The clocks of a new object: the sprites made at the next start see them.
  ZQ_ViewObjCtrl::Reset();
  // The animation clock belongs to this class, so it is reset here beside the object clock.
  anim_speed_.ResetClock();
  ZQ_ViewObjCtrl::Stop();
}

uint32_t ZQ_BaseSpriteProp::CappedSpriteCount() const {
  // The limit is applied before the budget is asked, so a count of 20000 requests 16384. The grant
  // is mutable because this const method updates it.
  return uint32_t(sprite_grant_.Allow(DocumentBudget::Pool::Sprites, std::min(count_.Value(), kMaxSprites)));
}

// --- record --------------------------------------------------------------------

void ZQ_BaseSpriteProp::SaveRecord(ArchiveHolder& ar) const {
  // The order of the writes below is the file format: LoadFields must read the same fields in the
  // same order. A new field goes at the end, with a higher kVersion and a version test in
  // LoadFields.
  ar.WriteRecordHeader(kClassName, kVersion);
  ZQ_ViewObjCtrl::SaveRecord(ar);
  ar->WriteUInt(count_.Value());
  ar->WriteUInt(size_.Value());
  ar->WriteUInt(opacity_.Value());
  ar->WriteInt(blend_mode_.Value());
  ar->WriteULong(color_.Value());
  for (float f : {alpha_rate_, min_alpha_, max_alpha_, min_size_, max_size_}) ar->WriteFloat(f);
  // Frames read inline from an old document have no link yet: they go into
  // the document's pictures now, so that saving never loses them.
  ZQ_ImageFileLink image = image_, second = second_image_;
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  if (manager && image.Name().empty() && !legacy_images_.empty()) {
    // The method is const, so the new links go only into the local copies; the object keeps its
    // legacy data and its empty link.
    image = manager->AddImageRecords({legacy_images_.begin(), legacy_images_.end()}, legacy_durations_);
    if (legacy_second_.ResourceId() != 0) second = manager->AddImageRecord(legacy_second_);
  }
  WriteImageFileLink(ar, image);
  WriteImageFileLink(ar, second);
  ar->WriteUInt(reserved_value_);
  ar->WriteFloat(reserved_factor_);
  ar->WriteUInt(atlas_count_);
  ar->WriteFloat(atlas_rate_);
  ar->WriteBool(animate_atlas_);
  ar->WriteInt(image_kind_);
  ar->WriteInt(flip_v_.Value());
  ar->WriteInt(flip_h_.Value());
  ar->WriteInt(frozen_.Value());
  ar->WriteUInt(anim_speed_.Value());
}

void ZQ_BaseSpriteProp::LoadFields(ArchiveHolder& ar, uint32_t version) {
  const bool legacy = version < 2;
  ZQ_ViewObjCtrl::LoadRecord(ar);
  count_.Store(ar.Read<uint32_t>());
  // Records before version 3 carried the view object's speed here.
  if (version < 3) Speed().Store(ar.Read<uint32_t>());
  size_.Store(ar.Read<uint32_t>());
  opacity_.SetValue(ar.Read<uint32_t>());
  blend_mode_.Store(ar.Read<int32_t>());
  color_.Store(ar.Read<uint32_t>());
  // Taken as stored, even if not finite; the copy constructor replaces such values, so a clone
  // made for playing has usable ones.
  for (float* f : {&alpha_rate_, &min_alpha_, &max_alpha_, &min_size_, &max_size_}) *f = ar.Read<float>();
  if (legacy) {
    ar.ReadResourceRecordList(legacy_images_);
    ar->ReadResourceBlob(legacy_second_);
  } else {
    ReadImageFileLink(ar, image_);
    ReadImageFileLink(ar, second_image_);
  }
  reserved_value_ = ar.Read<uint32_t>();
  reserved_factor_ = ar.Read<float>();
  atlas_count_ = ar.Read<uint32_t>();
  atlas_rate_ = ar.Read<float>();
  animate_atlas_ = ar.Read<bool>();
  // Version 1 keeps its frame durations here and ends with them. The return leaves the later
  // settings at the values they had before loading.
  if (legacy) {
    legacy_durations_.resize(ar.ReadCount(4));
    for (float& d : legacy_durations_) d = ar.Read<float>();
    return;
  }
  // Each block is read only if the record's version contains it. A version 5 record has the image
  // kind and both flips but no frozen setting or animation speed; reading those would run past its
  // end.
  if (version >= 4) image_kind_ = ar.Read<int32_t>();
  if (version >= 5) {
    flip_v_.Store(ar.Read<int32_t>());
    flip_h_.Store(ar.Read<int32_t>());
  }
  if (version >= 6) frozen_.Store(ar.Read<int32_t>());
  if (version >= 7) anim_speed_.Store(ar.Read<uint32_t>());
}

// --- ZQ_ParticleSystemCtrl -----------------------------------------------------------

std::unique_ptr<ZQ_ABObj> ZQ_ParticleSystemCtrl::CreateRenderObject() const {
  // Only the clone ever plays: its legacy pictures become the document's.
  std::unique_ptr<ZQ_ParticleSystemCtrl> clone = Clone();
  clone->ConvertLegacyImages();
  return std::make_unique<ZQ_SpriteArrayObj>(std::move(clone));
}
