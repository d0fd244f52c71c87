// The light-layer benchmarks' side of the program: the thread's slots, the
// pictures handed to the document's manager as a slide's start leaves them,
// and the frames of one layer on a headless GL device.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/budget_check.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/resman/doc_res_slot.h"
#include "platform/gfx/gl_device.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/quad_vertex_set.h"
#include "scene/render/render_context.h"

namespace bench {

// The thread's device, render context and document for one benchmark, and
// the size screen-sized targets are made for (none unless given).
struct Scope {
  explicit Scope(gfx::Device* device, const CaptureSizeRequest& capture = {})
      : scoped_device(device), scoped_context(&context) {
    ViewRectStack::Clear();
    SetCaptureSizeRequest(capture);
  }
  ~Scope() {
    SetCaptureSizeRequest({});
    ViewRectStack::Clear();
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ScopedCurrentDevice scoped_device;
  RenderContext context;
  ScopedRenderContext scoped_context;
  ZQ_DocResManager manager;
  ScopedDocResManager scoped_manager{&manager};
};

template <class T>
std::vector<uint8_t> AsBytes(const std::vector<T>& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(v.data());
  return std::vector<uint8_t>(p, p + v.size() * sizeof(T));
}

// The picture of link is t, shown at w x h.
inline void Provide(ZQ_DocResManager& manager, const ZQ_ImageFileLink& link, TextureRef t, uint32_t w, uint32_t h) {
  TextureSet& set = manager.GetTextureSet(link);
  set.textures = {t};
  TextureInfo info;
  info.Set(std::move(t), w, h);
  set.TakeSize(info);
}

// The layer's device resources made and its view the whole w x h screen.
inline void StartLayer(ZQ_2D_Light& layer, uint32_t w, uint32_t h) {
  layer.OnResetDevice();
  layer.CreateResources();
  QuadVertexSet view;
  view.SetRect(float(w), float(h));
  layer.SetViewRect(view);
}

// A headless w x h GL device with the thread's slots set to it, and a Layer
// made in them; the benchmark is skipped when there is no GL.
template <class Layer>
class LayerFrames {
 public:
  LayerFrames(benchmark::State& state, uint32_t w, uint32_t h, const CaptureSizeRequest& capture = {}) {
    std::string err;
    device_ = gfx::GlDevice::CreateHeadless(w, h, &err);
    if (!device_) {
      state.SkipWithError(("no GL: " + err).c_str());
      return;
    }
    scope_.emplace(device_.get(), capture);
    layer_.emplace();
  }
  explicit operator bool() const { return layer_.has_value(); }
  gfx::GlDevice& device() { return *device_; }
  Scope& scope() { return *scope_; }
  Layer& layer() { return *layer_; }

  // frame(n) draws frame n of the layer, then the frame is presented and
  // waited for: warm frames first, not timed (the device makes its programs
  // on first use), then the timed ones; n counts on from first. The row
  // fails when its document met a budget.
  template <class Frame>
  void Run(benchmark::State& state, Frame&& frame, int warm = 0, int first = 0) {
    int n = first;
    auto draw = [&] {
      frame(n++);
      device_->Present();
      device_->Finish();
    };
    for (int i = 0; i < warm; ++i) draw();
    for (auto _ : state) draw();
    RowMeetsBudget(state, scope_->manager);
  }

 private:
  // Made in this order, undone in the reverse.
  std::unique_ptr<gfx::GlDevice> device_;
  std::optional<Scope> scope_;
  std::optional<Layer> layer_;
};

}  // namespace bench
