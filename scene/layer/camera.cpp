/*
 * Moves the view over a picture, by random glides or along a stored path, and hands the result to
 * the current render context. ApplyView records the picture size and sets the visible part; Reset
 * puts the camera at its start; Update advances the clock, picks a new target when a leg has ended
 * and eases from p_ to q_. The picture size must be known before Reset, from ApplyView or a copy,
 * because the start is half that size unless a path gives it.
 */
#include "scene/layer/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/random.h"
#include "scene/render/quad_vertex_set.h"
#include "scene/render/render_context.h"
#include "scene/render/resource_cache.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kRandMax = 32767.0f;

// A zoom of 0 (or not a number) from a document would divide by zero.
float SafeZoom(float z) { return (std::isfinite(z) && z > 0.0f) ? z : 0.01f; }
}  // namespace

ZQM_Camera::ZQM_Camera() {
  // With scale 0.01 the stored 120 means a zoom of 1.2; with 0.02 the stored 50 means a speed of
  // 1.
  zoom_.SetScaleOffset(0.01f, 0.0f);
  zoom_.SetValue(120u);
  speed_.SetScaleOffset(0.02f, 0.0f);
  speed_.SetValue(50u);
}

// The order of the writes is the file format: the version 3 branch of LoadFields reads the same
// fields in the same order, so both must change together.
void ZQM_Camera::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteInt(mode_.Value());
  ar->WriteUInt(view_width_.Value());
  ar->WriteUInt(view_height_.Value());
  WriteCamPathPoints(ar, path_.Points());
  ar->WriteUInt(zoom_.Value());
  ar->WriteUInt(speed_.Value());
  WriteFileLink(ar, image_link_);
}

void ZQM_Camera::LoadFields(ArchiveHolder& ar, uint32_t version) {
  if (version >= 3) {
    mode_.Store(ar.Read<int32_t>());
    view_width_.Store(ar.Read<uint32_t>());
    view_height_.Store(ar.Read<uint32_t>());
    ReadCamPathPoints(ar, path_.Points());
    zoom_.Store(ar.Read<uint32_t>());
    speed_.Store(ar.Read<uint32_t>());
    ReadFileLink(ar, image_link_);
    return;
  }
  // Older cameras had an on/off switch for the random glide only.
  mode_.Assign(ar.Read<int32_t>() != 0 ? kRandom : kStill);
  zoom_.SetValue(ar.Read<uint32_t>());
  speed_.Store(ar.Read<uint32_t>());
  // Records before version 2 hold no link; reading one would consume the bytes that follow.
  if (version == 2) ReadFileLink(ar, image_link_);
}

void ZQM_Camera::CopyValuesFrom(const ZQM_Camera& other) {
  if (this == &other) return;
  mode_.Assign(other.mode_.Value());
  zoom_.CopyFrom(other.zoom_);
  speed_.CopyFrom(other.speed_);
  // The clock is copied along with the leg's ends and switch times below, so the copy carries on
  // mid-leg.
  speed_.SetClock(other.speed_.Step(), other.speed_.Total(), other.speed_.LastTime());
  running_.Assign(other.running_.Value());
  image_link_.SetKey(other.image_link_.Key());
  view_width_.Assign(other.view_width_.Value());
  view_height_.Assign(other.view_height_.Value());
  path_.Points() = other.path_.Points();
  p_ = other.p_;
  q_ = other.q_;
  previous_scale_ = other.previous_scale_;
  target_scale_ = other.target_scale_;
  previous_switch_ = other.previous_switch_;
  next_switch_ = other.next_switch_;
  image_width_ = other.image_width_;
  image_height_ = other.image_height_;
  cursor_ = other.cursor_;
  forward_ = other.forward_;
}

float ZQM_Camera::EffectiveZoom() const { return SafeZoom(zoom_.Result()); }

void ZQM_Camera::Reset() {
  // With both times at 0, the first moving Update whose clock is 0 or more picks a target at once.
  previous_switch_ = next_switch_ = 0.0;
  previous_scale_ = target_scale_ = 1.0f;
  cursor_ = 0;
  forward_ = true;
  p_ = q_ = {float(image_width_) * 0.5f, float(image_height_) * 0.5f, 0.0f};
  if (mode_.Value() == kPath && path_.GetPointCount() > 0) {
    const DX_CamPathPnt& first = *path_.Points().front();
    p_ = q_ = first.Position();
    previous_scale_ = target_scale_ = float(first.Zoom().Value()) * 0.01f;
  }
}

void ZQM_Camera::Update(double t) {
  speed_.Advance(t);
  const double c = speed_.Elapsed();
  RenderContext& context = CurrentRenderContext();
  if (mode_.Value() == kStill || running_.Value() != 1) {
    context.SetCameraView(float(image_width_), float(image_height_), centre_, scale_, false);
    return;
  }
  // At most one leg starts per call, counted from the current clock, so a long gap between frames
  // is not caught up leg by leg.
  if (c >= next_switch_) ChooseNextTarget(c);

  // A travel time of 0 (or less) arrives at once instead of dividing by 0.
  const double span = next_switch_ - previous_switch_;
  float e = 1.0f;
  // Half a cosine wave gives a soft start and stop: a quarter of the way through the time e is
  // about 0.15, halfway 0.5, at the end 1.
  if (span > 0.0) e = (1.0f - std::cos(kPi * static_cast<float>((c - previous_switch_) / span))) * 0.5f;
  if (!std::isfinite(e)) e = 1.0f;

  centre_ = {p_.x + (q_.x - p_.x) * e, p_.y + (q_.y - p_.y) * e};
  scale_ = 1.0f;
  if (mode_.Value() == kPath && path_.GetPointCount() >= 2) {
    scale_ = previous_scale_ + (target_scale_ - previous_scale_) * e;
  }
  context.SetCameraView(float(image_width_), float(image_height_), centre_, scale_, true);
}

void ZQM_Camera::ChooseNextTarget(double c) {
  // A leg starts at the previous target; where q_ is then left alone, as in the random pause, the
  // camera stands still.
  p_ = q_;
  previous_scale_ = target_scale_;
  previous_switch_ = c;

  if (mode_.Value() == kRandom) {
    const int r = plat::Rand();
    if (r % 2 == 0) {
      next_switch_ = c + 0.5;  // a pause of half a second
      return;
    }
    const float z = EffectiveZoom();
    // With a zoom below 1/2 the window is wider than the picture; the
    // target still stays on it.
    const float k = std::clamp((1.0f - z) / z, -1.0f, 1.0f);
    // The random numbers become -1..1, scaled by k around the centre. Zoom 1.25 gives k = -0.2, so
    // x lies in 0.4 W to 0.6 W; the visible width is 0.8 W, so the window just reaches the
    // picture's edges.
    const float W = float(image_width_), H = float(image_height_);
    const float r1 = float(plat::Rand()), r2 = float(plat::Rand());
    q_.x = (k * (2.0f * r1 / kRandMax - 1.0f) + 1.0f) * W * 0.5f;
    q_.y = ((2.0f * r2 / kRandMax - 1.0f) * k + 1.0f) * H * 0.5f;
    // A glide lasts 5 to 7 seconds of the camera's clock.
    next_switch_ = c + 5.0f + 2.0f * float(plat::Rand()) / kRandMax;
    return;
  }

  if (mode_.Value() != kPath) return;
  const auto& points = path_.Points();
  const int32_t n = path_.GetPointCount();
  // With fewer than two points next_switch_ is not moved on, so the span is not positive and
  // Update holds the camera at q_.
  if (n < 2 || cursor_ < 0 || cursor_ >= n) return;
  auto travel = [&](int32_t i) {
    const float s = points[size_t(i)]->TravelTime().Value();
    return std::isfinite(s) ? s : 0.0f;
  };
  // A leg's time is kept in its lower-numbered point, in both directions: with three points the
  // targets run 1, 2, 1, 0, 1 and the times come from points 0, 1, 1, 0, 0.
  if (forward_ || cursor_ == 0) {
    forward_ = true;
    next_switch_ = c + travel(cursor_);
    ++cursor_;
  } else {
    --cursor_;
    next_switch_ = c + travel(cursor_);
  }
  // Stepping past the last point turns the camera round: with n = 3 the cursor 3 becomes 1, and
  // point 1's time replaces the one just taken from point 2.
  if (cursor_ >= n) {
    forward_ = false;
    cursor_ = n - 2;
    next_switch_ = c + travel(cursor_);
  }
  if (cursor_ == 0) forward_ = true;
  const DX_CamPathPnt& target = *points[size_t(cursor_)];
  q_ = target.Position();
  target_scale_ = float(target.Zoom().Value()) * 0.01f;
}

void ZQM_Camera::ApplyView(float x0, float y0, float x1, float y1, const TextureInfo& image,
                           int32_t picturePosition, bool pushed) {
  image_width_ = image.width;
  image_height_ = image.height;
  uint32_t visibleWidth = image.width, visibleHeight = image.height;
  if (running_.Value() == 1 && picturePosition != kPictureCapture) {
    if (mode_.Value() == kRandom) {
      const float z = EffectiveZoom();
      // The cap keeps the value within uint32_t, as converting a larger float is undefined.
      visibleWidth = uint32_t(std::min(float(image.width) / z, 4.0e9f));
      visibleHeight = uint32_t(std::min(float(image.height) / z, 4.0e9f));
    } else if (mode_.Value() == kPath && view_width_.Value() > 0 && view_height_.Value() > 0) {
      // A view size of 0 (never set) shows the whole picture.
      visibleWidth = view_width_.Value();
      visibleHeight = view_height_.Value();
    }
  }
  CurrentRenderContext().SetupView(x0, y0, x1, y1, image.width, image.height, visibleWidth, visibleHeight,
                                   picturePosition, pushed);
}

void ZQM_Camera::ApplyView(const QuadVertexSet& r, const TextureInfo& image, int32_t picturePosition,
                           bool pushed) {
  // Corner 1 is left-top and corner 2 right-bottom, which is enough to span the rectangle.
  ApplyView(r[1].x, r[1].y, r[2].x, r[2].y, image, picturePosition, pushed);
}

void ZQM_Camera::SetDefaultViewSize(uint32_t width, uint32_t height) {
  view_width_.SetValue(uint32_t(float(width) * 0.8f));
  view_height_.SetValue(uint32_t(float(height) * 0.8f));
}
