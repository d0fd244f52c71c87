/*
 * Writes sprite animation as text, in two strings that grow together in the export state: key
 * frames, and the segments that join them. ExportFrame is called once per frame and decides
 * whether the frame ends a segment; ExportSprites writes one key frame from the current records.
 * The number helpers keep NaN and infinity out of the text. The calls must come in frame order,
 * with the last one flagged, or the lists stay open.
 */
#include "objects/sprites/sprite_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "objects/sprites/base_sprite_prop.h"
#include "objects/sprites/particle_geom_array.h"
#include "scene/render/render_context.h"
#include "scene/timing/time_line.h"

namespace sprite_export {

void AppendInt(std::string& out, int64_t v) {
  // The longest 64-bit value takes 20 characters, so the conversion cannot run out of room.
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendInt(std::string& out, float v) {
  constexpr double kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
  // Clamped as a double, which holds both int32 limits exactly, before the cast: -2.7 gives -2 and
  // 3e9 gives 2147483647.
  const double t = std::isfinite(v) ? std::trunc(double(v)) : 0.0;
  AppendInt(out, int64_t(std::clamp(t, kLow, kHigh)));
}

void AppendFloat(std::string& out, float v) {
  // Adding 0 turns -0 into 0.
  const double d = std::isfinite(v) ? double(v) + 0.0 : 0.0;
  char buf[32];
  // Six significant digits hide the float's rounding: 0.1f prints as 0.1.
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 6);
  out.append(buf, r.ptr);
}

}  // namespace sprite_export

namespace {

using sprite_export::AppendFloat;
using sprite_export::AppendInt;

// An owner with no current time line counts as on, so its state never splits a segment.
int32_t TimeLineState(const ZQ_BaseSpriteProp& owner) {
  const TPX_Timing* line = owner.Timing().Current();
  return line ? line->GetState() : TPX_Timing::kOn;
}

// A half size of 0 keeps its axis as it is, as a positive one does.
float SignOf(float half) { return half < 0.0f ? -1.0f : 1.0f; }

}  // namespace

void ParticleGeomArray::ExportFrame(TextExportState& s, bool last) {
  if (!owner_) return;
  const int32_t state = TimeLineState(*owner_);
  // Counted before the tests below, so a frame that closes a segment belongs to it.
  s.segmentFrames += 1;
  const bool first = s.segments.empty();
  if (first) {
    s.segments += "[ [0,1,";
    s.keyFrames += "[ ";
    ExportSprites(s.keyFrames);
  }
  if (last) {
    // Also when it is the first: both lists are closed, its one frame the
    // key frame at both ends of the one segment.
    ExportSprites(s.keyFrames);
    s.keyFrames += " ]";
    AppendInt(s.segments, int64_t(s.segmentFrames));
    s.segments += "] ]";
  } else if (!first && (owner_->IsExportGroupFull(uint32_t(s.segmentFrames)) || state != last_export_state_)) {
    ExportSprites(s.keyFrames);
    // Key frame k ends the old segment and starts the next: if the first closes after 12 frames,
    // the text reads "[ [0,1,12],[1,2," and waits for its own count.
    const int64_t k = ++s.segmentNumber;
    AppendInt(s.segments, int64_t(s.segmentFrames));
    s.segments += "],[";
    AppendInt(s.segments, k);
    s.segments += ',';
    AppendInt(s.segments, k + 1);
    s.segments += ',';
    s.segmentFrames = 0;
  }
  last_export_state_ = state;
}

void ParticleGeomArray::ExportSprites(std::string& text) const {
  if (!owner_) return;
  const math::Matrix& view = CurrentRenderContext().View();
  // The smaller of the two counts, so the iterator never passes the end of the list.
  const size_t n = std::min<size_t>(owner_->CappedSpriteCount(), sprites_.size());
  // A key frame is built whole, then appended.
  std::string frame;
  frame.reserve(8 + n * 112);
  frame += "[ ";
  auto it = sprites_.cbegin();
  for (size_t i = 0; i < n; ++i, ++it) {
    const SpriteParticle& s = *it;
    // The quad's corner at minus both half axes: centre (100, 50), half sizes 20 and 10 and unit
    // axes give (80, 40).
    const math::Vec3 o = s.position - s.xAxis * s.halfWidth - s.yAxis * s.halfHeight;
    const math::Vec4 at = math::Transform(math::Vec4(o.x, o.y, o.z, 1.0f), view);
    // The size goes through the whole view, translation too.
    const math::Vec4 size =
        math::Transform(math::Vec4(2.0f * std::fabs(s.halfWidth), 2.0f * std::fabs(s.halfHeight), 0.0f, 1.0f), view);
    math::Matrix axes;
    // The size above is written without its sign, so a negative half size mirrors the axis
    // instead.
    const math::Vec3 x = s.xAxis * SignOf(s.halfWidth), y = s.yAxis * SignOf(s.halfHeight);
    axes.m[0][0] = x.x, axes.m[0][1] = x.y, axes.m[0][2] = x.z;
    axes.m[1][0] = y.x, axes.m[1][1] = y.y, axes.m[1][2] = y.z;
    // A singular (or not finite) matrix inverts to the identity.
    const math::Matrix t = math::Inverse(axes);
    // Alpha is the top byte of the owner's colour, scaled to 0..1: 128 is written as 0.501961.
    const float alpha = float(owner_->GetVertexColor(s.color) >> 24) / 255.0f;

    frame += "{x:";
    AppendInt(frame, at.x);
    frame += ",y:";
    AppendInt(frame, at.y);
    frame += ",cx:";
    AppendInt(frame, size.x);
    frame += ",cy:";
    AppendInt(frame, size.y);
    frame += ",tr:[";
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) {
        AppendFloat(frame, t.m[r][c]);
        frame += r == 1 && c == 2 ? "]," : ",";
      }
    frame += "a:";
    AppendFloat(frame, alpha);
    // Every entry ends with a comma, the last one too, so a key frame closes as "}, ],".
    frame += "},";
  }
  frame += " ],";
  text += frame;
}
