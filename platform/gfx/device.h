#pragma once
// gfx::Device: the drawing device every scene object draws through. It is a
// state machine shaped like the fixed-function device the engine was written
// for: states persist between calls until changed, draws use whatever is set.
// GlDevice draws with OpenGL; RecordingDevice only records (tests).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/gfx/effect.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/types.h"
#include "platform/math.h"

namespace gfx {

// Everything a draw depends on.
struct DeviceState {
  uint32_t render[size_t(RenderState::Count)] = {};
  uint32_t sampler[kMaxStages][size_t(SamplerState::Count)] = {};
  uint32_t stage[kMaxStages][size_t(TextureStageState::Count)] = {};
  math::Matrix transforms[size_t(TransformState::Count)];
  math::Vec4 clipPlanes[kMaxClipPlanes];
  std::shared_ptr<Texture> textures[kMaxStages];
  VertexFormat fvf = 0;
  std::shared_ptr<VertexBuffer> stream;
  uint32_t streamOffset = 0, streamStride = 0;
  std::shared_ptr<IndexBuffer> indices;
  Viewport viewport;
  std::shared_ptr<Surface> renderTarget;
  std::shared_ptr<Surface> depthStencil;
  Light lights[kMaxLights];
  bool lightEnabled[kMaxLights] = {};
  Material material;

  uint32_t Render(RenderState s) const { return render[size_t(s)]; }
  uint32_t Sampler(uint32_t i, SamplerState s) const { return sampler[i][size_t(s)]; }
  uint32_t Stage(uint32_t i, TextureStageState s) const { return stage[i][size_t(s)]; }
  const math::Matrix& Transform(TransformState s) const { return transforms[size_t(s)]; }

  // The device's power-on values (also restored by Reset).
  static DeviceState Defaults();
};

class Device {
 public:
  Device();
  virtual ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // --- objects -------------------------------------------------------------
  std::shared_ptr<VertexBuffer> CreateVertexBuffer(uint32_t length, uint32_t usage, VertexFormat format);
  std::shared_ptr<IndexBuffer> CreateIndexBuffer(uint32_t length, uint32_t usage, IndexFormat format);
  // levels 0 = full chain. Null when the size or format is not possible, or a
  // render target is asked for while the device is lost.
  std::shared_ptr<Texture> CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                         Format format);
  std::shared_ptr<Surface> CreateDepthStencilSurface(uint32_t width, uint32_t height);
  // Parses and compiles an effect (see platform/gfx/EFFECTS.md). Null on error,
  // with `error` naming the effect and the line. `includes` finds the files
  // the effect includes.
  std::shared_ptr<Effect> CreateEffect(std::string_view source, std::string_view name, std::string* error = nullptr,
                                       const EffectIncludes& includes = {});

  // --- targets -------------------------------------------------------------
  // Only target 0 exists. Setting it resets the viewport to the whole target.
  bool SetRenderTarget(uint32_t index, std::shared_ptr<Surface> surface);
  std::shared_ptr<Surface> GetRenderTarget(uint32_t index) const;
  void SetDepthStencilSurface(std::shared_ptr<Surface> surface);
  std::shared_ptr<Surface> GetDepthStencilSurface() const { return state_.depthStencil; }
  std::shared_ptr<Surface> GetBackBuffer() const { return backBuffer_; }
  SurfaceDesc GetBackBufferDesc() const;
  SurfaceDesc GetRenderTargetDesc() const;
  void SetViewport(const Viewport& vp);
  const Viewport& GetViewport() const { return state_.viewport; }
  // Clears the viewport of the current target; write masks do not apply.
  void Clear(uint32_t flags, Color color, float z, uint32_t stencil = 0);

  // --- states --------------------------------------------------------------
  void SetRenderState(RenderState s, uint32_t value);
  template <class E>
    requires std::is_enum_v<E>
  void SetRenderState(RenderState s, E value) {
    SetRenderState(s, static_cast<uint32_t>(value));
  }
  void SetRenderState(RenderState s, bool value) { SetRenderState(s, uint32_t(value ? 1 : 0)); }
  void SetRenderState(RenderState s, int value) { SetRenderState(s, static_cast<uint32_t>(value)); }
  uint32_t GetRenderState(RenderState s) const { return state_.Render(s); }

  void SetSamplerState(uint32_t sampler, SamplerState s, uint32_t value);
  template <class E>
    requires std::is_enum_v<E>
  void SetSamplerState(uint32_t sampler, SamplerState s, E value) {
    SetSamplerState(sampler, s, static_cast<uint32_t>(value));
  }
  void SetSamplerState(uint32_t sampler, SamplerState s, int value) {
    SetSamplerState(sampler, s, static_cast<uint32_t>(value));
  }
  uint32_t GetSamplerState(uint32_t sampler, SamplerState s) const;

  void SetTextureStageState(uint32_t stage, TextureStageState s, uint32_t value);
  template <class E>
    requires std::is_enum_v<E>
  void SetTextureStageState(uint32_t stage, TextureStageState s, E value) {
    SetTextureStageState(stage, s, static_cast<uint32_t>(value));
  }
  void SetTextureStageState(uint32_t stage, TextureStageState s, int value) {
    SetTextureStageState(stage, s, static_cast<uint32_t>(value));
  }
  uint32_t GetTextureStageState(uint32_t stage, TextureStageState s) const;

  void SetTexture(uint32_t stage, const std::shared_ptr<Texture>& texture);
  std::shared_ptr<Texture> GetTexture(uint32_t stage) const;
  void SetTransform(TransformState s, const math::Matrix& m);
  const math::Matrix& GetTransform(TransformState s) const { return state_.Transform(s); }
  void SetClipPlane(uint32_t index, const math::Vec4& plane);
  math::Vec4 GetClipPlane(uint32_t index) const;

  // Only light 0, when enabled and directional, is drawn; the others are kept.
  void SetLight(uint32_t index, const Light& light);
  Light GetLight(uint32_t index) const;
  void LightEnable(uint32_t index, bool enable);
  bool GetLightEnable(uint32_t index) const;
  void SetMaterial(const Material& material);
  const Material& GetMaterial() const { return state_.material; }

  void SetFVF(VertexFormat format);
  VertexFormat GetFVF() const { return state_.fvf; }
  void SetStreamSource(uint32_t stream, const std::shared_ptr<VertexBuffer>& buffer, uint32_t offset, uint32_t stride);
  void SetIndices(const std::shared_ptr<IndexBuffer>& buffer);

  const DeviceState& State() const { return state_; }

  // --- drawing -------------------------------------------------------------
  void BeginScene();
  void EndScene();
  void DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount);
  void DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                            uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount);
  // Shows the back buffer (window) or finishes the frame (headless).
  DeviceStatus Present();

  // RGBA pixels of a target (top row first); empty while lost.
  Pixels ReadPixels(const Surface& surface);
  // Makes the backend's copy of the texture's bytes now instead of at its
  // first draw, so textures made while a scene loads cost its frames
  // nothing. Later changes of the bytes still reach the next draw. A
  // backend may leave it to the first draw (the GL device does on a thread
  // other than the one it draws on).
  void PrepareTexture(const Texture& texture);
  // Copies level 0 of `source` into level 0 of `dest`, resized with the filter
  // (None: top-left corner, Point, Linear/Triangle). False when either cannot be used.
  bool CopySurface(Texture& source, Texture& dest, TextureFilter filter);

  // --- device loss ---------------------------------------------------------
  DeviceStatus TestCooperativeLevel() const { return status_; }
  // The device behaves as lost until Reset; render targets must be released first.
  void SimulateLoss();
  // Ends a loss (or resizes the back buffer when width and height are given).
  // False while render targets or depth surfaces made by the caller still exist.
  bool Reset(uint32_t width = 0, uint32_t height = 0);

  // Bound effect pass (set by Effect::BeginPass).
  Effect* ActiveEffect() const { return activeEffect_; }

 protected:
  // What changed since the backend last drew, by the phase of a draw that has
  // to look again. Each setter marks every phase its state feeds; a backend
  // clears `dirty_` once it has drawn, and marks what it disturbed itself.
  enum Dirty : uint32_t {
    DirtyTarget = 1 << 0,        // render target, depth surface
    DirtyViewport = 1 << 1,
    DirtyRenderStates = 1 << 2,  // blend, cull, depth, colour mask, clip plane switches
    DirtyProgram = 1 << 3,       // what picks the program: texture stages, which stages hold a
                                 // texture, vertex format, effect pass, render states a program reads
    DirtyBuiltins = 1 << 4,      // values the device's uniforms carry: transforms, viewport, clip
                                 // planes, texture factor, vertex format, bump matrices,
                                 // lights, material, ambient
    DirtyEffectValues = 1 << 5,  // the effect pass (the values carry the effect's serial)
    DirtyTextures = 1 << 6,
    DirtySamplers = 1 << 7,
    DirtyStream = 1 << 8,  // vertex format, stream source
    DirtyIndices = 1 << 9,
    DirtyAll = 0xFFFFFFFF,
  };

  // --- backend hooks ---------------------------------------------------------
  // A backend (GL, recording, a future one) implements these. The base keeps
  // every state in `state_` and has checked what each hook lists before
  // calling it, so a backend does not check again; what is not listed is the
  // backend's to handle. `state_.renderTarget` is never null once the back
  // buffer exists, and `dirty_` says which phases of a draw changed since the
  // backend last cleared it (backends that do not cache ignore it).

  // Required. `desc` is a parsed effect (at least one technique, each pass
  // with a fragment program, at most kMaxStages textures) that has no live
  // compiled copy yet; `error` is never null. Null with "effect NAME line N:
  // ..." in `error` when the programs do not build. May run while lost.
  virtual std::shared_ptr<EffectBackend> CompileEffect(const std::shared_ptr<const EffectDesc>& desc,
                                                       std::string* error) = 0;
  // Required. Checked: not lost; primitiveCount > 0; a vertex buffer is bound,
  // unlocked, with a non-zero stride and a vertex format with a position; every
  // vertex the primitives read lies inside the buffer. Not checked: whether
  // a bound texture is locked, or is the target being drawn.
  virtual void DoDraw(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
  // Required. Checked as DoDraw, and: an index buffer is bound and unlocked,
  // the indices read lie inside it, and every index plus baseVertexIndex
  // addresses a vertex inside the vertex buffer. minIndex and numVertices are
  // the caller's hints, not checked.
  virtual void DoDrawIndexed(PrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                             uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) = 0;
  // Required. Checked: not lost. Clears the viewport of the current target,
  // whatever the write masks; depth and stencil only when a depth surface is
  // set (not checked).
  virtual void DoClear(uint32_t flags, Color color, float z, uint32_t stencil) = 0;
  // Required. Checked: not lost; `surface` is the back buffer or a render
  // target's level (the base answers ordinary textures from their bytes and
  // refuses depth surfaces). A backend that draws reads X8R8G8B8 back with
  // alpha 255.
  virtual Pixels DoReadPixels(const Surface& surface) = 0;
  // Required. Checked: not lost; `dest` is a render target and `pixels` has
  // its size (the base has resized them).
  virtual bool DoWriteTarget(Texture& dest, const Pixels& pixels) = 0;
  // May be left out (headless and recording: nothing to show). Checked: not lost.
  virtual void DoPresent() {}
  // May be left out when render targets need no object of the backend.
  // Checked: not lost; the size is within MaxTextureSize; the format is
  // A8R8G8B8 or X8R8G8B8 with one level. False: it cannot be made now.
  virtual bool DoCreateRenderTarget(Texture&) { return true; }
  // May be left out, as above. Checked: not lost; the size is within MaxTextureSize.
  virtual bool DoCreateDepthSurface(Surface&) { return true; }
  // Required. Makes a back buffer (and its depth surface) of the size, at
  // least 1 x 1 (not checked against MaxTextureSize), and hands them to
  // SetBackBuffer. Called at start
  // (InitBackBuffer) and by Reset when the size changes, after the base has
  // let go of the old ones and found no render target or depth surface of
  // the caller's alive.
  virtual void DoResetBackBuffer(uint32_t width, uint32_t height) = 0;
  // May be left out (a backend without copies of its own). Checked: not
  // lost; `texture` is not a render target.
  virtual void DoPrepareTexture(const Texture&) {}
  // May be left out: the largest texture side the backend can make.
  virtual uint32_t MaxTextureSize() const { return 16384; }
  // May be left out. Called with each setter's text while `tracing_` is on.
  virtual void Trace(std::string) {}

  void InitBackBuffer(uint32_t width, uint32_t height);
  void SetBackBuffer(std::shared_ptr<Surface> color, std::shared_ptr<Surface> depth);

  DeviceState state_;
  uint32_t dirty_ = DirtyAll;
  // Objects that call back into the device (effects) check it still exists.
  std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
  bool tracing_ = false;

 private:
  friend class Effect;
  void SetActiveEffect(Effect* e);

  DeviceStatus status_ = DeviceStatus::Ok;
  std::shared_ptr<Surface> backBuffer_;
  std::shared_ptr<Surface> autoDepth_;
  std::vector<std::weak_ptr<Texture>> renderTargets_;
  std::vector<std::weak_ptr<Surface>> depthSurfaces_;
  // Compiled effects by name and text: the same effect compiles once.
  struct Compiled {
    std::weak_ptr<const EffectDesc> desc;
    std::weak_ptr<EffectBackend> backend;
  };
  std::map<std::string, Compiled, std::less<>> compiled_;
  Effect* activeEffect_ = nullptr;
};

// Fixed-function colours are floats in [0, 1]; a helper for tests and callers.
math::Vec4 ColorToVec4(Color c);

}  // namespace gfx
