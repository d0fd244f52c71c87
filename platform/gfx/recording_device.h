#pragma once
// RecordingDevice: a device without a GPU. It records every call as text and
// every draw with the full state, the effect parameters and the vertex data
// it reads, so tests can check exact numbers.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

namespace gfx {

struct RecordedDraw {
  bool indexed = false;
  PrimitiveType type = PrimitiveType::TriangleList;
  uint32_t startVertex = 0, primitiveCount = 0;
  int32_t baseVertex = 0;
  uint32_t minIndex = 0, numVertices = 0, startIndex = 0;
  DeviceState state;
  // Vertex bytes read from the stream: `vertexCount` vertices `stride` apart.
  // Non-indexed: from startVertex; indexed: the whole stream from its offset.
  std::vector<uint8_t> vertices;
  uint32_t vertexCount = 0, stride = 0;
  std::vector<uint32_t> indices;  // indexed: the indices drawn, base vertex added
  std::string effect, technique;
  int pass = -1;
  std::map<std::string, std::vector<float>> effectFloats;
  std::map<std::string, std::shared_ptr<Texture>> effectTextures;

  template <class V>
  V Vertex(uint32_t i) const {
    V v{};
    if (i < vertexCount) std::memcpy(&v, vertices.data() + size_t(i) * stride, std::min<size_t>(sizeof(V), stride));
    return v;
  }
  template <class V>
  std::vector<V> Vertices() const {
    std::vector<V> out;
    for (uint32_t i = 0; i < vertexCount; ++i) out.push_back(Vertex<V>(i));
    return out;
  }
};

class RecordingDevice : public Device {
 public:
  explicit RecordingDevice(uint32_t width = 800, uint32_t height = 600);

  const std::vector<std::string>& Calls() const { return calls_; }
  const std::vector<RecordedDraw>& Draws() const { return draws_; }
  void ClearRecords();
  // Render targets larger than this (either side) cannot be made.
  void SetMaxRenderTargetSize(uint32_t side) { maxTarget_ = side; }

 protected:
  std::shared_ptr<EffectBackend> CompileEffect(const std::shared_ptr<const EffectDesc>& desc,
                                               std::string* error) override;
  void DoDraw(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
  void DoDrawIndexed(PrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex, uint32_t numVertices,
                     uint32_t startIndex, uint32_t primitiveCount) override;
  void DoClear(uint32_t, Color, float, uint32_t) override {}
  Pixels DoReadPixels(const Surface& surface) override;
  bool DoWriteTarget(Texture&, const Pixels&) override { return true; }
  bool DoCreateRenderTarget(Texture& t) override;
  void DoResetBackBuffer(uint32_t width, uint32_t height) override;
  void Trace(std::string line) override { calls_.push_back(std::move(line)); }

 private:
  RecordedDraw Snapshot() const;
  std::vector<std::string> calls_;
  std::vector<RecordedDraw> draws_;
  uint32_t maxTarget_ = 16384;
};

}  // namespace gfx
