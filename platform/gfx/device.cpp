/*
 * Keeps the drawing state and guards the calls that reach a backend. Setters store into state_ and
 * mark the matching bits of dirty_, usually after dropping values that change nothing; draws check
 * the bound buffers against that state, then pass on to the Do hooks. The status gates drawing,
 * clearing, presenting, pixel access and the making of targets, while setters keep working during
 * a loss. Render targets and depth surfaces made here are remembered weakly, so Reset can tell
 * whether callers still hold them. Compiled effects are also held weakly and shared between
 * effects with equal text.
 */
#include "platform/gfx/device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/gfx/effect.h"
#include "platform/gfx/image.h"
#include "platform/gfx/log.h"

namespace gfx {
namespace {

// The longest result, 0xFFFFFFFF, takes 11 bytes with its terminator, so the 16-byte buffer cannot
// truncate it.
std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// Gives traces a readable word in every case: an unnamed texture reads as "texture" and a missing
// one as "null".
std::string TexName(const std::shared_ptr<Texture>& t) {
  if (!t) return "null";
  return t->name.empty() ? std::string("texture") : t->name;
}

// The two kinds without a texture of their own are answered first; a texture level takes the name
// of the texture it belongs to.
std::string SurfaceName(const std::shared_ptr<Surface>& s) {
  if (!s) return "null";
  if (s->GetKind() == Surface::Kind::BackBuffer) return "backbuffer";
  if (s->GetKind() == Surface::Kind::DepthStencil) return "depth";
  return TexName(s->GetTexture());
}

const char* PrimName(PrimitiveType t) {
  switch (t) {
    case PrimitiveType::PointList: return "PointList";
    case PrimitiveType::LineList: return "LineList";
    case PrimitiveType::LineStrip: return "LineStrip";
    case PrimitiveType::TriangleList: return "TriangleList";
    case PrimitiveType::TriangleStrip: return "TriangleStrip";
    case PrimitiveType::TriangleFan: return "TriangleFan";
  }
  // Reached only by a value cast from outside the enum, so a trace line is still written for it.
  return "?";
}

}  // namespace

// Render, sampler and stage entries not listed here stay zero from the member initialisers, so a
// new state whose default is not zero has to be added below. Nothing is bound in the result:
// targets, textures and buffers are null until SetBackBuffer and the setters fill them.
DeviceState DeviceState::Defaults() {
  DeviceState s;
  auto rs = [&](RenderState k, uint32_t v) { s.render[size_t(k)] = v; };
  rs(RenderState::ZEnable, 1);
  rs(RenderState::ZWriteEnable, 1);
  rs(RenderState::ZFunc, uint32_t(CompareFunc::LessEqual));
  rs(RenderState::AlphaBlendEnable, 0);
  rs(RenderState::SrcBlend, uint32_t(Blend::One));
  rs(RenderState::DestBlend, uint32_t(Blend::Zero));
  rs(RenderState::BlendOp, uint32_t(BlendOp::Add));
  rs(RenderState::CullMode, uint32_t(Cull::CCW));
  rs(RenderState::ColorWriteEnable, 0xF);
  rs(RenderState::ClipPlaneEnable, 0);
  rs(RenderState::AlphaTestEnable, 0);
  rs(RenderState::AlphaRef, 0);
  rs(RenderState::AlphaFunc, uint32_t(CompareFunc::Always));
  rs(RenderState::Lighting, 1);
  rs(RenderState::Ambient, 0);
  rs(RenderState::SpecularEnable, 0);
  rs(RenderState::TextureFactor, 0xFFFFFFFF);
  rs(RenderState::ShadeMode, uint32_t(ShadeMode::Gouraud));
  rs(RenderState::DitherEnable, 0);
  for (int i = 0; i < kMaxStages; ++i) {
    auto ss = [&](SamplerState k, uint32_t v) { s.sampler[i][size_t(k)] = v; };
    ss(SamplerState::AddressU, uint32_t(TextureAddress::Wrap));
    ss(SamplerState::AddressV, uint32_t(TextureAddress::Wrap));
    ss(SamplerState::AddressW, uint32_t(TextureAddress::Wrap));
    ss(SamplerState::MagFilter, uint32_t(TextureFilter::Point));
    ss(SamplerState::MinFilter, uint32_t(TextureFilter::Point));
    ss(SamplerState::MipFilter, uint32_t(TextureFilter::None));
    auto ts = [&](TextureStageState k, uint32_t v) { s.stage[i][size_t(k)] = v; };
    // Only stage 0 is active at first: colour is texture times current, and alpha is taken from
    // the texture alone. Stages from 1 up are disabled but already have their arguments set, so
    // enabling one needs just its operation.
    ts(TextureStageState::ColorOp, uint32_t(i == 0 ? TextureOp::Modulate : TextureOp::Disable));
    ts(TextureStageState::ColorArg1, uint32_t(TextureArg::Texture));
    ts(TextureStageState::ColorArg2, uint32_t(TextureArg::Current));
    ts(TextureStageState::AlphaOp, uint32_t(i == 0 ? TextureOp::SelectArg1 : TextureOp::Disable));
    ts(TextureStageState::AlphaArg1, uint32_t(TextureArg::Texture));
    ts(TextureStageState::AlphaArg2, uint32_t(TextureArg::Current));
    // Each stage reads the coordinate set of its own number, so stage 2 starts with set 2.
    ts(TextureStageState::TexCoordIndex, uint32_t(i));
    ts(TextureStageState::TextureTransformFlags, 0);
  }
  return s;
}

// The packed order is alpha, red, green, blue from the top byte down, while the vector is red,
// green, blue, alpha. 0x80FF0000 becomes {1, 0, 0, 0.502}, the alpha being 128 / 255.
math::Vec4 ColorToVec4(Color c) {
  return {float((c >> 16) & 0xFF) / 255.f, float((c >> 8) & 0xFF) / 255.f, float(c & 0xFF) / 255.f,
          float(c >> 24) / 255.f};
}

Device::Device() : state_(DeviceState::Defaults()) {}
Device::~Device() = default;

// Separate from the constructor because a virtual call made there would not reach the derived
// class. A backend calls it once it is able to create surfaces.
void Device::InitBackBuffer(uint32_t width, uint32_t height) { DoResetBackBuffer(width, height); }

// The way a backend hands over its surfaces, from DoResetBackBuffer or again from a Reset at the
// same size. The colour surface must not be null, since its size sets the viewport. Both are bound
// at once, replacing whatever target was set.
void Device::SetBackBuffer(std::shared_ptr<Surface> color, std::shared_ptr<Surface> depth) {
  backBuffer_ = std::move(color);
  autoDepth_ = std::move(depth);
  state_.renderTarget = backBuffer_;
  state_.depthStencil = autoDepth_;
  state_.viewport = Viewport{0, 0, backBuffer_->GetDesc().width, backBuffer_->GetDesc().height, 0, 1};
  // Assigned rather than added: nothing the backend cached for the old surfaces can be relied on.
  dirty_ = DirtyAll;
}

// --- objects ---------------------------------------------------------------

std::shared_ptr<VertexBuffer> Device::CreateVertexBuffer(uint32_t length, uint32_t usage, VertexFormat format) {
  // An empty buffer is answered with null, so callers have to test the result. No device status is
  // asked for: buffers can be made during a loss.
  if (length == 0) return nullptr;
  return std::make_shared<VertexBuffer>(length, usage, format);
}

std::shared_ptr<IndexBuffer> Device::CreateIndexBuffer(uint32_t length, uint32_t usage, IndexFormat format) {
  if (length == 0) return nullptr;
  return std::make_shared<IndexBuffer>(length, usage, format);
}

// Ordinary textures need only memory and can be made during a loss; render targets also need the
// backend's consent. The memory limit covers level 0 alone and is inclusive: 8192 x 8192 at 4
// bytes is exactly 256 MiB and passes, while one more row is refused.
std::shared_ptr<Texture> Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                               Format format) {
  if (width == 0 || height == 0 || width > MaxTextureSize() || height > MaxTextureSize()) return nullptr;
  // Refuses formats without a per-pixel size, and depth, which is made through
  // CreateDepthStencilSurface instead.
  if (BytesPerPixel(format) == 0 || format == Format::D24S8) return nullptr;
  bool rt = (usage & UsageRenderTarget) != 0;
  if (rt) {
    if (status_ != DeviceStatus::Ok) return nullptr;
    if (format != Format::A8R8G8B8 && format != Format::X8R8G8B8) return nullptr;
    // Overrides the caller's count, a full chain included, because DoCreateRenderTarget is
    // promised a single level.
    levels = 1;
  }
  // Ordinary textures keep level 0 in memory; refuse what no picture needs.
  if (!rt && uint64_t(width) * height * BytesPerPixel(format) > (256ull << 20)) return nullptr;
  auto t = std::make_shared<Texture>(width, height, levels, usage, format);
  if (rt) {
    // The target is listed only after the backend accepted it, so a failed one never blocks a
    // later Reset. The list holds weak pointers and does not lengthen the texture's life.
    if (!DoCreateRenderTarget(*t)) return nullptr;
    renderTargets_.push_back(t);
  }
  return t;
}

std::shared_ptr<Surface> Device::CreateDepthStencilSurface(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > MaxTextureSize() || height > MaxTextureSize()) return nullptr;
  if (status_ != DeviceStatus::Ok) return nullptr;
  auto s = std::make_shared<Surface>(Surface::Kind::DepthStencil,
                                     SurfaceDesc{Format::D24S8, width, height, UsageDepthStencil}, nullptr);
  if (!DoCreateDepthSurface(*s)) return nullptr;
  // Listed for the same reason as render targets: Reset is refused while a caller still holds this
  // surface.
  depthSurfaces_.push_back(s);
  return s;
}

std::shared_ptr<Effect> Device::CreateEffect(std::string_view source, std::string_view name, std::string* error,
                                             const EffectIncludes& includes) {
  // The same text may include other files by now: the key holds what was
  // included as well.
  std::string key = std::string(name) + '\0' + std::string(source);
  // Stays empty when the caller gave no lookup, so the parser sees that includes are unavailable
  // rather than a wrapper that calls nothing.
  EffectIncludes keyed;
  if (includes) {
    keyed = [&](int32_t id) {
      std::optional<std::string> text = includes(id);
      // Each included text is added to the key with its id while parsing runs. Name "glow", text S
      // and include 3 holding T give glow, S, 3, T with zero characters between them. An include
      // that is not found adds nothing.
      if (text) key += '\0' + std::to_string(id) + '\0' + *text;
      return text;
    };
  }
  auto desc = std::make_shared<EffectDesc>();
  std::string err;
  // Parsing has to come before the cache lookup, even for an effect already compiled, because the
  // key is complete only once the includes have been read.
  if (!ParseEffect(source, name, desc.get(), &err, keyed)) {
    LogError(err);
    if (error) *error = err;
    return nullptr;
  }
  auto found = compiled_.find(key);
  if (found != compiled_.end()) {
    // Both halves must still be alive, and locking keeps them so while the new Effect takes them
    // over. On a hit the freshly parsed description is dropped and the older one shared; the
    // Effect object itself is new for each call.
    auto d = found->second.desc.lock();
    auto b = found->second.backend.lock();
    if (d && b) return std::make_shared<Effect>(*this, std::move(d), std::move(b));
  }
  // Entries whose backend is gone are removed before a new one is added, so the map does not keep
  // the text of effects no longer in use.
  for (auto it = compiled_.begin(); it != compiled_.end();)
    it = it->second.backend.expired() ? compiled_.erase(it) : std::next(it);
  auto backend = CompileEffect(desc, &err);
  if (!backend) {
    LogError(err);
    if (error) *error = err;
    return nullptr;
  }
  // Stored before the moves below empty the two pointers. Assignment also replaces an entry of
  // which only one half had survived.
  compiled_[key] = Compiled{desc, backend};
  return std::make_shared<Effect>(*this, std::move(desc), std::move(backend));
}

// --- targets ---------------------------------------------------------------

bool Device::SetRenderTarget(uint32_t index, std::shared_ptr<Surface> surface) {
  // Traced before the checks, so refused calls show up in a trace too.
  if (tracing_) Trace("SetRenderTarget(" + std::to_string(index) + ", " + SurfaceName(surface) + ")");
  // A false return leaves the old target and viewport untouched. A null surface is refused, so
  // this call cannot unbind the target.
  if (index != 0 || !surface || surface->GetKind() == Surface::Kind::DepthStencil) return false;
  if (surface->GetKind() == Surface::Kind::TextureLevel &&
      (!surface->GetTexture() || !surface->GetTexture()->IsRenderTarget()))
    return false;
  state_.renderTarget = std::move(surface);
  // Read from the state, since the argument was moved from on the line above. The viewport follows
  // the new target, so a caller wanting a smaller one must set it after this call.
  const SurfaceDesc& d = state_.renderTarget->GetDesc();
  state_.viewport = Viewport{0, 0, d.width, d.height, 0, 1};
  // The target's format decides how colour writes are masked.
  dirty_ |= DirtyTarget | DirtyViewport | DirtyRenderStates | DirtyBuiltins;
  return true;
}

std::shared_ptr<Surface> Device::GetRenderTarget(uint32_t index) const {
  return index == 0 ? state_.renderTarget : nullptr;
}

void Device::SetDepthStencilSurface(std::shared_ptr<Surface> surface) {
  if (tracing_) Trace("SetDepthStencilSurface(" + SurfaceName(surface) + ")");
  // Null is accepted and unbinds depth; a surface of another kind is ignored and the previous one
  // stays. The viewport is not changed.
  if (surface && surface->GetKind() != Surface::Kind::DepthStencil) return;
  state_.depthStencil = std::move(surface);
  dirty_ |= DirtyTarget;
}

SurfaceDesc Device::GetBackBufferDesc() const { return backBuffer_ ? backBuffer_->GetDesc() : SurfaceDesc{}; }
SurfaceDesc Device::GetRenderTargetDesc() const {
  return state_.renderTarget ? state_.renderTarget->GetDesc() : SurfaceDesc{};
}

void Device::SetViewport(const Viewport& vp) {
  if (tracing_)
    Trace("SetViewport(" + std::to_string(vp.x) + ", " + std::to_string(vp.y) + ", " + std::to_string(vp.width) +
          ", " + std::to_string(vp.height) + ")");
  // Stored as given, without clamping to the target. The built-in values are marked as well
  // because the uniforms carry the viewport.
  state_.viewport = vp;
  dirty_ |= DirtyViewport | DirtyBuiltins;
}

void Device::Clear(uint32_t flags, Color color, float z, uint32_t stencil) {
  if (tracing_) Trace("Clear(" + std::to_string(flags) + ", " + Hex(color) + ", " + std::to_string(z) + ")");
  if (status_ != DeviceStatus::Ok) return;
  DoClear(flags, color, z, stencil);
}

// --- states ----------------------------------------------------------------

void Device::SetRenderState(RenderState s, uint32_t value) {
  // The range check comes first because the value indexes the state array and is passed to
  // ToString for the trace.
  if (size_t(s) >= size_t(RenderState::Count)) return;
  if (tracing_) Trace(std::string("SetRenderState(") + ToString(s) + ", " + std::to_string(value) + ")");
  // A repeated value is traced but marks nothing, so the backend does not look at these phases
  // again.
  if (state_.render[size_t(s)] == value) return;
  state_.render[size_t(s)] = value;
  dirty_ |= DirtyRenderStates;
  switch (s) {
    // These two reach the shader as values, so the current program can stay.
    case RenderState::Ambient:
    case RenderState::TextureFactor: dirty_ |= DirtyBuiltins; break;
    // The light, the clip planes and the alpha test choose programs (the
    // light's colours, the planes and the alpha reference are built-in
    // values).
    case RenderState::ClipPlaneEnable:
    case RenderState::Lighting:
    case RenderState::SpecularEnable: dirty_ |= DirtyProgram; break;
    default: break;
  }
}

void Device::SetSamplerState(uint32_t sampler, SamplerState s, uint32_t value) {
  if (sampler >= kMaxStages || size_t(s) >= size_t(SamplerState::Count)) return;
  if (tracing_)
    Trace("SetSamplerState(" + std::to_string(sampler) + ", " + ToString(s) + ", " + std::to_string(value) + ")");
  if (state_.sampler[sampler][size_t(s)] == value) return;
  state_.sampler[sampler][size_t(s)] = value;
  dirty_ |= DirtySamplers;
}

uint32_t Device::GetSamplerState(uint32_t sampler, SamplerState s) const {
  // An out-of-range read gives 0, which a caller cannot tell from a stored 0.
  if (sampler >= kMaxStages || size_t(s) >= size_t(SamplerState::Count)) return 0;
  return state_.sampler[sampler][size_t(s)];
}

void Device::SetTextureStageState(uint32_t stage, TextureStageState s, uint32_t value) {
  if (stage >= kMaxStages || size_t(s) >= size_t(TextureStageState::Count)) return;
  if (tracing_)
    Trace("SetTextureStageState(" + std::to_string(stage) + ", " + ToString(s) + ", " + std::to_string(value) +
          ")");
  if (state_.stage[stage][size_t(s)] == value) return;
  state_.stage[stage][size_t(s)] = value;
  // The four bump matrix entries are uniform values. The other stage states take part in choosing
  // the program, so changing one of them makes the next draw look for it again.
  const bool bumpMatrix = s == TextureStageState::BumpEnvMat00 || s == TextureStageState::BumpEnvMat01 ||
                          s == TextureStageState::BumpEnvMat10 || s == TextureStageState::BumpEnvMat11;
  dirty_ |= bumpMatrix ? DirtyBuiltins : DirtyProgram;
}

uint32_t Device::GetTextureStageState(uint32_t stage, TextureStageState s) const {
  if (stage >= kMaxStages || size_t(s) >= size_t(TextureStageState::Count)) return 0;
  return state_.stage[stage][size_t(s)];
}

void Device::SetTexture(uint32_t stage, const std::shared_ptr<Texture>& texture) {
  if (stage >= kMaxStages) return;
  if (tracing_) Trace("SetTexture(" + std::to_string(stage) + ", " + TexName(texture) + ")");
  if (state_.textures[stage] == texture) return;
  // Whether a stage holds a texture helps pick the program, but which texture does not. Replacing
  // one texture by another marks only the textures; going from null to a texture, or back, marks
  // the program too. The old state must be read before the assignment.
  bool hadTexture = state_.textures[stage] != nullptr;
  state_.textures[stage] = texture;
  dirty_ |= DirtyTextures;
  if (hadTexture != (state_.textures[stage] != nullptr)) dirty_ |= DirtyProgram;
}

void Device::SetLight(uint32_t index, const Light& light) {
  if (index >= kMaxLights) return;
  if (tracing_) Trace("SetLight(" + std::to_string(index) + ")");
  if (state_.lights[index] == light) return;
  state_.lights[index] = light;
  dirty_ |= DirtyBuiltins | DirtyProgram;  // the type picks the program
}

Light Device::GetLight(uint32_t index) const { return index < kMaxLights ? state_.lights[index] : Light{}; }

void Device::LightEnable(uint32_t index, bool enable) {
  if (index >= kMaxLights) return;
  if (tracing_) Trace("LightEnable(" + std::to_string(index) + ", " + std::to_string(enable ? 1 : 0) + ")");
  // The light's own values are kept while it is off, so enabling it again needs no new SetLight.
  if (state_.lightEnabled[index] == enable) return;
  state_.lightEnabled[index] = enable;
  dirty_ |= DirtyBuiltins | DirtyProgram;
}

bool Device::GetLightEnable(uint32_t index) const { return index < kMaxLights && state_.lightEnabled[index]; }

void Device::SetMaterial(const Material& material) {
  if (tracing_) Trace("SetMaterial()");
  if (state_.material == material) return;
  state_.material = material;
  dirty_ |= DirtyBuiltins;
}

std::shared_ptr<Texture> Device::GetTexture(uint32_t stage) const {
  return stage < kMaxStages ? state_.textures[stage] : nullptr;
}

void Device::SetTransform(TransformState s, const math::Matrix& m) {
  if (size_t(s) >= size_t(TransformState::Count)) return;
  if (tracing_) Trace(std::string("SetTransform(") + ToString(s) + ")");
  if (state_.transforms[size_t(s)] == m) return;
  state_.transforms[size_t(s)] = m;
  dirty_ |= DirtyBuiltins;
}

void Device::SetClipPlane(uint32_t index, const math::Vec4& plane) {
  if (index >= kMaxClipPlanes) return;
  if (tracing_)
    Trace("SetClipPlane(" + std::to_string(index) + ", " + std::to_string(plane.x) + ", " + std::to_string(plane.y) +
          ", " + std::to_string(plane.z) + ", " + std::to_string(plane.w) + ")");
  // Stored without comparing, so setting the same plane again still marks the built-in values.
  // Whether the plane is used depends on the ClipPlaneEnable render state.
  state_.clipPlanes[index] = plane;
  dirty_ |= DirtyBuiltins;
}

math::Vec4 Device::GetClipPlane(uint32_t index) const {
  return index < kMaxClipPlanes ? state_.clipPlanes[index] : math::Vec4{};
}

void Device::SetFVF(VertexFormat format) {
  if (tracing_) Trace("SetFVF(" + Hex(format) + ")");
  if (format == state_.fvf) return;
  state_.fvf = format;
  // The vertex format feeds three phases: how the stream is laid out, which program fits it and
  // the values the uniforms carry.
  dirty_ |= DirtyStream | DirtyProgram | DirtyBuiltins;
}

void Device::SetStreamSource(uint32_t stream, const std::shared_ptr<VertexBuffer>& buffer, uint32_t offset,
                             uint32_t stride) {
  if (tracing_)
    Trace("SetStreamSource(" + std::to_string(stream) + ", " + (buffer ? "buffer" : "null") + ", " +
          std::to_string(offset) + ", " + std::to_string(stride) + ")");
  // Only stream 0 exists here; calls for others are traced and then ignored.
  if (stream != 0) return;
  if (state_.stream == buffer && state_.streamOffset == offset && state_.streamStride == stride) return;
  // The state shares ownership, so the buffer lives on while bound even if the caller lets go of
  // it. Offset and stride are checked at draw time, not here.
  state_.stream = buffer;
  state_.streamOffset = offset;
  state_.streamStride = stride;
  dirty_ |= DirtyStream;
}

void Device::SetIndices(const std::shared_ptr<IndexBuffer>& buffer) {
  if (tracing_) Trace(std::string("SetIndices(") + (buffer ? "buffer" : "null") + ")");
  if (state_.indices == buffer) return;
  state_.indices = buffer;
  dirty_ |= DirtyIndices;
}

void Device::SetActiveEffect(Effect* e) {
  // A plain pointer without ownership, so the effect must clear it before it goes away. Everything
  // is marked even for the same effect, since a different pass may have begun.
  activeEffect_ = e;
  dirty_ |= DirtyProgram | DirtyEffectValues | DirtyTextures;
}

// --- drawing ---------------------------------------------------------------

void Device::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
  if (tracing_)
    Trace(std::string("DrawPrimitive(") + PrimName(type) + ", " + std::to_string(startVertex) + ", " +
          std::to_string(primitiveCount) + ")");
  if (status_ != DeviceStatus::Ok || primitiveCount == 0) return;
  const auto& vb = state_.stream;
  uint32_t stride = state_.streamStride;
  // A zero vertex size means the format cannot be drawn, and a locked buffer may still be being
  // written. Such draws are skipped silently; only range errors are logged.
  if (!vb || stride == 0 || VertexSize(state_.fvf) == 0 || vb->IsLocked()) return;
  uint64_t count = VerticesForPrimitives(type, primitiveCount);
  // The last vertex needs only its own size, not a whole stride. With offset 0, stride 32, vertex
  // size 24, start 4 and 6 vertices, the end is 9 * 32 + 24 = 312 bytes. The sum is done in 64
  // bits so large arguments cannot wrap round to a small end.
  uint64_t end = state_.streamOffset + (uint64_t(startVertex) + count - 1) * stride + VertexSize(state_.fvf);
  if (end > vb->Length()) {
    LogDebug("DrawPrimitive past the end of the vertex buffer");
    return;
  }
  DoDraw(type, startVertex, primitiveCount);
}

void Device::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                                  uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) {
  if (tracing_)
    Trace(std::string("DrawIndexedPrimitive(") + PrimName(type) + ", " + std::to_string(baseVertexIndex) + ", " +
          std::to_string(minIndex) + ", " + std::to_string(numVertices) + ", " + std::to_string(startIndex) + ", " +
          std::to_string(primitiveCount) + ")");
  if (status_ != DeviceStatus::Ok || primitiveCount == 0) return;
  const auto& vb = state_.stream;
  const auto& ib = state_.indices;
  if (!vb || !ib || state_.streamStride == 0 || VertexSize(state_.fvf) == 0 || vb->IsLocked() || ib->IsLocked())
    return;
  uint64_t count = VerticesForPrimitives(type, primitiveCount);
  // Must precede the loop below, which reads indices from this range.
  if ((uint64_t(startIndex) + count) * ib->IndexSize() > ib->Length()) {
    LogDebug("DrawIndexedPrimitive past the end of the index buffer");
    return;
  }
  // Every index must address a vertex inside the buffer (a GPU would read garbage).
  uint64_t vertices = (vb->Length() - std::min<uint64_t>(vb->Length(), state_.streamOffset)) / state_.streamStride;
  // A quick test with the largest index of the whole buffer, which spares the loop for most draws.
  // With 30 vertices and base 10, a largest index of 19 passes (29), while 20 fails (30). Failing
  // is not yet an error, as the large index may lie outside the range drawn, so the loop then
  // decides. A negative base goes to the loop as well. An offset past the buffer's end leaves 0
  // vertices, so nothing passes.
  bool wholeBufferFits = baseVertexIndex >= 0 && uint64_t(ib->MaxIndex()) + uint64_t(baseVertexIndex) < vertices;
  for (uint64_t i = startIndex; !wholeBufferFits && i < startIndex + count; ++i) {
    // Signed 64-bit, so that a negative base can bring the sum below zero and be caught: index 2
    // with base -3 gives -1.
    int64_t v = int64_t(ib->Index(uint32_t(i))) + baseVertexIndex;
    if (v < 0 || uint64_t(v) >= vertices) {
      LogDebug("DrawIndexedPrimitive with an index outside the vertex buffer");
      return;
    }
  }
  DoDrawIndexed(type, baseVertexIndex, minIndex, numVertices, startIndex, primitiveCount);
}

// Scene calls only leave a mark in the trace; draws do not depend on them.
void Device::BeginScene() {
  if (tracing_) Trace("BeginScene()");
}

void Device::EndScene() {
  if (tracing_) Trace("EndScene()");
}

DeviceStatus Device::Present() {
  if (tracing_) Trace("Present()");
  if (status_ != DeviceStatus::Ok) return status_;
  DoPresent();
  // Read again after the hook, so a loss raised while presenting is returned by this same call.
  return status_;
}

Pixels Device::ReadPixels(const Surface& surface) {
  if (status_ != DeviceStatus::Ok) return {};
  if (surface.GetKind() == Surface::Kind::DepthStencil) return {};
  if (surface.GetKind() == Surface::Kind::TextureLevel && surface.GetTexture() &&
      !surface.GetTexture()->IsRenderTarget()) {
    // An ordinary texture is converted from its bytes in memory, without asking the backend.
    // Render targets and the back buffer have their pixels in the backend and go through the hook
    // below.
    const Texture& t = *surface.GetTexture();
    return FormatToPixels(t.Data().data(), t.Width(), t.Height(), t.GetFormat());
  }
  return DoReadPixels(surface);
}

void Device::PrepareTexture(const Texture& texture) {
  if (status_ != DeviceStatus::Ok || texture.IsRenderTarget()) return;
  DoPrepareTexture(texture);
}

bool Device::CopySurface(Texture& source, Texture& dest, TextureFilter filter) {
  if (status_ != DeviceStatus::Ok) return false;
  // Both kinds of source become RGBA pixels first, so resizing and writing need only one path. The
  // source is read completely before the destination is touched.
  Pixels src = source.IsRenderTarget()
                   ? DoReadPixels(*source.GetSurfaceLevel(0))
                   : FormatToPixels(source.Data().data(), source.Width(), source.Height(), source.GetFormat());
  if (src.rgba.empty()) return false;
  Pixels out = ResizePixels(src, dest.Width(), dest.Height(), filter);
  // A target is written through the backend; an ordinary texture gets new bytes in its own format.
  if (dest.IsRenderTarget()) return DoWriteTarget(dest, out);
  dest.SetData(PixelsToFormat(out, dest.GetFormat()));
  return true;
}

// --- loss ------------------------------------------------------------------

void Device::SimulateLoss() {
  // A device already lost keeps its status. Only a successful Reset brings it back to Ok.
  if (status_ == DeviceStatus::Ok) status_ = DeviceStatus::NotReset;
}

bool Device::Reset(uint32_t width, uint32_t height) {
  // Removes the expired entries, then tells whether anything is left.
  auto alive = [](auto& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](auto& w) { return w.expired(); }), list.end());
    return !list.empty();
  };
  // Targets bound to the device or saved by the effect do not count as the caller's.
  state_ = DeviceState::Defaults();
  // Cleared together with the state and before the lists are looked at, because a target still
  // bound in state_ would otherwise count as alive and block the Reset.
  activeEffect_ = nullptr;
  if (alive(renderTargets_) || alive(depthSurfaces_)) {
    LogError("Reset refused: render targets or depth surfaces still exist");
    // A refusal still leaves every state at its default, with the back buffer bound again. The
    // status is not changed, so a lost device stays lost and the caller can release its targets
    // and try again.
    state_.renderTarget = backBuffer_;
    state_.depthStencil = autoDepth_;
    if (backBuffer_)
      state_.viewport = Viewport{0, 0, backBuffer_->GetDesc().width, backBuffer_->GetDesc().height, 0, 1};
    dirty_ = DirtyAll;
    return false;
  }
  // Each side falls back on its own: Reset(800, 0) on a 640 x 480 back buffer gives 800 x 480.
  uint32_t w = width ? width : GetBackBufferDesc().width;
  uint32_t h = height ? height : GetBackBufferDesc().height;
  if (backBuffer_ && w == GetBackBufferDesc().width && h == GetBackBufferDesc().height) {
    // Same size: the back buffer and its depth surface stay the same objects,
    // so surfaces saved by callers remain valid.
    SetBackBuffer(backBuffer_, autoDepth_);
  } else {
    // Let go of before the hook runs, so the device itself does not keep the old surfaces alive
    // while the new ones are made.
    backBuffer_.reset();
    autoDepth_.reset();
    DoResetBackBuffer(w, h);
  }
  // Set only once the back buffer is in place, which ends the loss for draws and target creation.
  status_ = DeviceStatus::Ok;
  return true;
}

}  // namespace gfx
