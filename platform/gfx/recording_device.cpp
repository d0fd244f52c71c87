/*
 * Stands in for a graphics device by keeping records instead of drawing. Both draw methods start
 * from Snapshot, which copies the device state and the active effect's parameters, then add the
 * draw's own arguments and the vertex bytes, and append the result to the list. Copying at draw
 * time keeps a record's numbers unchanged when buffers or parameters are changed later. Call texts
 * collect separately, and ClearRecords empties both lists.
 */
#include "platform/gfx/recording_device.h"

#include <algorithm>

#include "platform/gfx/effect.h"

namespace gfx {

RecordingDevice::RecordingDevice(uint32_t width, uint32_t height) {
  InitBackBuffer(width ? width : 1, height ? height : 1);
  tracing_ = true;
}

void RecordingDevice::ClearRecords() {
  calls_.clear();
  draws_.clear();
}

std::shared_ptr<EffectBackend> RecordingDevice::CompileEffect(const std::shared_ptr<const EffectDesc>&,
                                                              std::string*) {
  return std::make_shared<EffectBackend>();
}

bool RecordingDevice::DoCreateRenderTarget(Texture& t) { return t.Width() <= maxTarget_ && t.Height() <= maxTarget_; }

void RecordingDevice::DoResetBackBuffer(uint32_t width, uint32_t height) {
  auto tex = std::make_shared<Texture>(width, height, 1, UsageRenderTarget, Format::X8R8G8B8);
  tex->name = "backbuffer";
  auto color = std::make_shared<Surface>(Surface::Kind::BackBuffer, tex->GetLevelDesc(0), tex);
  auto depth = std::make_shared<Surface>(Surface::Kind::DepthStencil,
                                         SurfaceDesc{Format::D24S8, width, height, UsageDepthStencil}, nullptr);
  SetBackBuffer(color, depth);
}

Pixels RecordingDevice::DoReadPixels(const Surface& surface) {
  Pixels p;
  p.width = surface.GetDesc().width;
  p.height = surface.GetDesc().height;
  // No pixels exist to read, so the result has the surface's size and is zero throughout, alpha
  // included.
  p.rgba.assign(size_t(p.width) * p.height * 4, 0);
  return p;
}

RecordedDraw RecordingDevice::Snapshot() const {
  RecordedDraw d;
  d.state = state_;
  d.stride = state_.streamStride;
  // Without an active effect the names stay empty and the pass stays -1.
  if (Effect* e = ActiveEffect()) {
    d.effect = e->Name();
    d.technique = e->GetCurrentTechnique();
    d.pass = e->ActivePass();
    const EffectDesc& desc = e->Desc();
    for (size_t i = 0; i < desc.params.size(); ++i) {
      // Texture parameters are kept as shared pointers: the record keeps the texture alive but
      // does not copy its contents.
      if (desc.params[i].texture)
        d.effectTextures[desc.params[i].name] = e->TextureValue(int(i));
      else
        d.effectFloats[desc.params[i].name] = e->Floats(int(i));
    }
  }
  return d;
}

void RecordingDevice::DoDraw(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
  RecordedDraw d = Snapshot();
  d.type = type;
  d.startVertex = startVertex;
  d.primitiveCount = primitiveCount;
  const VertexBuffer& vb = *state_.stream;
  d.vertexCount = VerticesForPrimitives(type, primitiveCount);
  size_t begin = state_.streamOffset + size_t(startVertex) * d.stride;
  size_t end = std::min<size_t>(vb.Length(), begin + size_t(d.vertexCount) * d.stride);
  d.vertices.assign(vb.Data() + begin, vb.Data() + end);
  // Fills up with zeros where the buffer ends early. With stride 32, 160 bytes and 3 vertices from
  // vertex 3, bytes 96 to 159 are copied and the last 32 are zero.
  d.vertices.resize(size_t(d.vertexCount) * d.stride);
  draws_.push_back(std::move(d));
}

void RecordingDevice::DoDrawIndexed(PrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                                    uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) {
  RecordedDraw d = Snapshot();
  d.indexed = true;
  d.type = type;
  d.baseVertex = baseVertexIndex;
  d.minIndex = minIndex;
  d.numVertices = numVertices;
  d.startIndex = startIndex;
  d.primitiveCount = primitiveCount;
  const VertexBuffer& vb = *state_.stream;
  size_t begin = std::min<size_t>(vb.Length(), state_.streamOffset);
  // Counts whole vertices only: 100 bytes at stride 32 give 3, and the last 4 bytes are left out.
  // The stride must not be zero.
  d.vertexCount = uint32_t((vb.Length() - begin) / d.stride);
  d.vertices.assign(vb.Data() + begin, vb.Data() + begin + size_t(d.vertexCount) * d.stride);
  uint32_t n = VerticesForPrimitives(type, primitiveCount);
  // Added as signed 64-bit numbers so that a negative base works: index 5 with base -2 is recorded
  // as 3. The recorded indices thus point straight into `vertices`.
  for (uint32_t i = 0; i < n; ++i) d.indices.push_back(uint32_t(int64_t(state_.indices->Index(startIndex + i)) + baseVertexIndex));
  draws_.push_back(std::move(d));
}

}  // namespace gfx
