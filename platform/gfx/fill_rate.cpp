/*
 * Times repeated coats of small blended quads over an offscreen target and turns the longest timed
 * batch into pixels a second. The target, picture and vertex buffer are made and filled first, and
 * each early return comes before any device state is touched. Then SavedStates copies the device's
 * state, and its destructor puts back what the drawing changed. Batches grow from the pace of the
 * one before until one is long enough or the time is used up.
 */
#include "platform/gfx/fill_rate.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/gfx/gl_device.h"

namespace gfx {

namespace {

// The members lie in the order kQuadFormat implies: 16 bytes of position, 4 of colour, 8 of
// coordinates. The size, 28 bytes, is also the stream's stride, so a member added here needs a
// matching format bit.
struct QuadVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
constexpr VertexFormat kQuadFormat = fvf::XyzRhw | fvf::Diffuse | fvf::Tex1;
constexpr uint32_t kPictureSide = 64;
// On one software renderer thread quads of this side fill about as fast as
// a frame's particles do; a whole-target quad would fill twice as fast.
constexpr uint32_t kQuadSide = 32;

// A render state that MeasureFillRate sets must be in this list, since the destructor restores no
// others; one left out would leak into the scene's next draw.
constexpr RenderState kSetStates[] = {RenderState::ZEnable,     RenderState::ZWriteEnable,     RenderState::AlphaBlendEnable,
                                      RenderState::SrcBlend,    RenderState::DestBlend,        RenderState::BlendOp,
                                      RenderState::CullMode,    RenderState::ColorWriteEnable, RenderState::ClipPlaneEnable,
                                      RenderState::Lighting};
constexpr TextureStageState kSetStageStates[] = {TextureStageState::ColorOp,  TextureStageState::ColorArg1,
                                                 TextureStageState::ColorArg2, TextureStageState::AlphaOp,
                                                 TextureStageState::AlphaArg1, TextureStageState::AlphaArg2};

// What the measurement changes, and puts back when it ends.
class SavedStates {
 public:
  // The state is copied by value, so the sets that follow do not alter it, and its shared pointers
  // keep the scene's target, texture and stream alive meanwhile.
  explicit SavedStates(Device& device) : device_(device), state_(device.State()) {}
  ~SavedStates() {
    // The target goes back before the viewport, so the saved viewport is the one that stands
    // whatever a change of target does to it.
    device_.SetRenderTarget(0, state_.renderTarget);
    device_.SetViewport(state_.viewport);
    for (RenderState s : kSetStates) device_.SetRenderState(s, state_.Render(s));
    for (uint32_t stage : {0u, 1u})
      for (TextureStageState s : kSetStageStates) device_.SetTextureStageState(stage, s, state_.Stage(stage, s));
    device_.SetTexture(0, state_.textures[0]);
    device_.SetFVF(state_.fvf);
    device_.SetStreamSource(0, state_.stream, state_.streamOffset, state_.streamStride);
  }
  SavedStates(const SavedStates&) = delete;
  SavedStates& operator=(const SavedStates&) = delete;

 private:
  Device& device_;
  const DeviceState state_;
};

}  // namespace

FillMeasurement MeasureFillRate(GlDevice& device, uint32_t width, uint32_t height, std::chrono::milliseconds least,
                                std::chrono::milliseconds most) {
  using Clock = std::chrono::steady_clock;
  FillMeasurement m;
  if (width == 0 || height == 0) return m;
  const std::shared_ptr<Texture> target = device.CreateTexture(width, height, 1, UsageRenderTarget, Format::A8R8G8B8);
  const std::shared_ptr<Texture> picture = device.CreateTexture(kPictureSide, kPictureSide, 1, 0, Format::A8R8G8B8);
  // One pass covers the target once with quads of a particle's size, each
  // with its whole picture: what a screen of the frame's quads costs, their
  // own setup included.
  const uint32_t side = kQuadSide;
  // Rounded up so the right and bottom edges are covered: a width of 100 takes (100 + 31) / 32 = 4
  // columns, whose last quad hangs over the edge.
  const uint32_t columns = (width + side - 1) / side, rows = (height + side - 1) / side;
  const uint64_t vertices = uint64_t(columns) * rows * 6;
  // The 1 GiB cap keeps the byte size and the vertex count within 32 bits for the casts below. A
  // 1920 x 1080 target needs 60 * 34 * 6 = 12240 vertices, or 342720 bytes.
  if (vertices * sizeof(QuadVertex) > (uint64_t(1) << 30) || !target || !picture) return m;
  const std::shared_ptr<VertexBuffer> quads =
      device.CreateVertexBuffer(uint32_t(vertices * sizeof(QuadVertex)), UsageWriteOnly, kQuadFormat);
  if (!quads) return m;
  {
    // Half transparent and not flat, as a particle's picture: the blend
    // reads the target, and the sampler works.
    const LockedRect r = picture->LockRect(0);
    if (!r.bits) return m;
    for (uint32_t y = 0; y < kPictureSide; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + size_t(y) * size_t(r.pitch));
      for (uint32_t x = 0; x < kPictureSide; ++x) row[x] = (((x / 8 + y / 8) & 1) ? 0x80FF8040u : 0x60FFFFFFu);
    }
    picture->UnlockRect(0);
  }
  {
    auto* v = static_cast<QuadVertex*>(quads->Lock(0, 0));
    if (!v) return m;
    const uint32_t c = 0xC0FFFFFFu;
    for (uint32_t j = 0; j < rows; ++j) {
      for (uint32_t i = 0; i < columns; ++i) {
        const float x0 = float(i * side), y0 = float(j * side), x1 = x0 + float(side), y1 = y0 + float(side);
        const QuadVertex a{x0, y0, 0, 1, c, 0, 0}, b{x1, y0, 0, 1, c, 1, 0}, d{x0, y1, 0, 1, c, 0, 1},
            e{x1, y1, 0, 1, c, 1, 1};
        // Two triangles, a b d and d b e, share the diagonal. Culling is off for the measurement,
        // so their winding does not matter.
        for (const QuadVertex& q : {a, b, d, d, b, e}) *v++ = q;
      }
    }
    quads->Unlock();
  }
  const uint32_t triangles = uint32_t(vertices / 3);

  // Declared after the resources, so it is destroyed before them: the device gets its old target
  // and stream back while the measurement's own still exist.
  SavedStates saved(device);
  device.SetRenderTarget(0, target->GetSurfaceLevel(0));
  device.SetRenderState(RenderState::ZEnable, false);
  device.SetRenderState(RenderState::ZWriteEnable, false);
  device.SetRenderState(RenderState::AlphaBlendEnable, true);
  device.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
  device.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
  device.SetRenderState(RenderState::BlendOp, BlendOp::Add);
  device.SetRenderState(RenderState::CullMode, Cull::None);
  device.SetRenderState(RenderState::ColorWriteEnable, uint32_t(0xF));
  device.SetRenderState(RenderState::ClipPlaneEnable, uint32_t(0));
  device.SetRenderState(RenderState::Lighting, false);
  device.SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
  device.SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
  device.SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Diffuse);
  device.SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
  device.SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
  device.SetTextureStageState(0, TextureStageState::AlphaArg2, TextureArg::Diffuse);
  device.SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Disable);
  device.SetTextureStageState(1, TextureStageState::AlphaOp, TextureOp::Disable);
  device.SetTexture(0, picture);
  device.SetFVF(kQuadFormat);
  device.SetStreamSource(0, quads, 0, sizeof(QuadVertex));
  device.Clear(ClearTarget, 0xFF204060u, 1.0f, 0);

  // Finish comes before the clock is read because GL only queues the draws; without it the time
  // would be that of submitting them.
  auto batch = [&](uint32_t passes) {
    const auto start = Clock::now();
    for (uint32_t i = 0; i < passes; ++i) device.DrawPrimitive(PrimitiveType::TriangleList, 0, triangles);
    device.Finish();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const auto begin = Clock::now();
  // The program is made by the first draw.
  const double first = batch(1);
  const double leastSeconds = std::chrono::duration<double>(least).count();
  constexpr uint32_t kMostPasses = 1u << 16;
  // The floor of 1e-9 keeps the division below from dividing by zero. With `least` at 30 ms and a
  // first pass of 5 ms, the next batch has ceil(37.5 / 5) = 8 passes; if they take 16 ms, the one
  // after has ceil(37.5 / 2) = 19.
  double perPass = std::max(first, 1e-9);  // at first an upper bound
  for (;;) {
    // Sized to take a quarter more than `least` at the last batch's pace.
    const uint32_t passes =
        uint32_t(std::clamp(std::ceil(1.25 * leastSeconds / perPass), 1.0, double(kMostPasses)));
    const double took = batch(passes);
    // The longest batch is the least swayed by the time a Finish costs.
    if (took > m.seconds) {
      m.passes = passes;
      m.seconds = took;
    }
    perPass = std::max(took / passes, 1e-9);
    // The time limit is looked at only between batches, so a batch under way is finished and can
    // run past `most`.
    if (took >= leastSeconds || passes == kMostPasses || Clock::now() - begin >= most) break;
  }
  // Counts the target's own pixels, without the quads' overhang: 19 passes over 1920 x 1080 in 38
  // ms give about 1.04 thousand million pixels a second.
  m.pixelsPerSecond = m.seconds > 0 ? double(m.passes) * double(width) * double(height) / m.seconds : 0.0;
  return m;
}

}  // namespace gfx
