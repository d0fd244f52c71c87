/*
 * Carries out the device's drawing in OpenGL, into offscreen textures that DoPresent copies to the
 * window. PrepareDraw runs each draw through fixed phases: target, render states, program,
 * uniforms, textures, blending, vertex stream. The dirty bits say which state changed, and Impl
 * records what GL holds so that equal calls are skipped. GL objects hang on the buffers, textures
 * and surfaces they serve and share ownership of the context, so they can outlive the device. Code
 * that changes GL bindings or states outside the phases must update those records, forget them or
 * set dirty bits.
 */
#include "platform/gfx/gl_device.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "platform/gfx/effect.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_shaders.h"
#include "platform/gfx/log.h"

namespace gfx {
namespace {

// Owns the context; every GL object holds it so that it is deleted in its own
// context, and the context goes last.
struct GlShared {
  std::unique_ptr<EglContext> context;
  // Counts deleted GL objects: GL unbinds a deleted object and may hand its
  // name out again, so the device's record of bindings is dropped after one.
  uint64_t deletions = 0;
  // False until a context has been put in, which happens only after the device is constructed, so
  // GL work has to be guarded by this.
  bool Current() { return context && context->MakeCurrent(); }
};

struct GlBufferData : BackendData {
  std::shared_ptr<GlShared> shared;
  GLuint name = 0;
  // `size` is the length of the store GL has and `version` the buffer's version at the last
  // upload; 0 means nothing was uploaded yet.
  uint32_t size = 0;
  uint64_t version = 0;
  ~GlBufferData() override {
    if (name && shared->Current()) glDeleteBuffers(1, &name);
    ++shared->deletions;
  }
};

struct GlTextureData : BackendData {
  std::shared_ptr<GlShared> shared;
  GLuint tex = 0;
  GLuint fbo = 0;
  // The renderbuffer now attached to `fbo`, 0 for none, so that Fbo attaches again only on a
  // change.
  GLuint attachedDepth = 0;
  uint64_t version = 0;
  ~GlTextureData() override {
    // Counted before the context is checked, so the record of bindings is dropped even when the
    // names could not be deleted.
    ++shared->deletions;
    if (!shared->Current()) return;
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (tex) glDeleteTextures(1, &tex);
  }
};

struct GlDepthData : BackendData {
  std::shared_ptr<GlShared> shared;
  GLuint rb = 0;
  ~GlDepthData() override {
    if (rb && shared->Current()) glDeleteRenderbuffers(1, &rb);
    ++shared->deletions;
  }
};

// A linked program with its uniform locations and a note of which values it holds. Uniforms belong
// to the program in GL, so each one remembers its own. A location of -1 means the program does not
// use that uniform, and the phases skip it.
struct Program {
  GLuint name = 0;
  GLint world = -1, view = -1, projection = -1, wvp = -1, viewport = -1, pretransformed = -1;
  GLint clip0 = -1, clip1 = -1, tfactor = -1;
  GLint worldView = -1, texture0 = -1, texture1 = -1, bumpMat0 = -1, bumpMat1 = -1;
  GLint normalMatrix = -1, lightDir = -1, lightDiffuse = -1, litBase = -1, matDiffuse = -1, specularColor = -1,
        matPower = -1;
  std::vector<GLint> params;  // effect parameters
  // Starts below Impl's serial, which begins at 1, so a new program gets its values at its first
  // draw.
  uint64_t builtinSerial = 0;
  const Effect* effect = nullptr;
  uint64_t effectSerial = 0;
  // -1 equals neither value it can be set to, so the first draw sends it.
  int pretransformedValue = -1;
};

// A pass with a vertex program of its own runs it with the distances of
// the clip planes enabled; a pass without one runs the generated vertex
// program of the clip planes' and the light's state. Each such variant is
// linked with the pass's fragment program at the first draw in its state.
struct GlEffectPass {
  GLuint fragment = 0;  // kept for the variants
  bool ownVertex = false;
  // Stable addresses: the device remembers the program in use by address.
  std::deque<std::pair<FixedVertexKey, Program>> programs;
};

// Frees the programs and the kept fragment shaders together. Variants that failed to link are
// stored with name 0 and have nothing to delete.
struct GlEffectBackend : EffectBackend {
  std::shared_ptr<GlShared> shared;
  std::vector<std::vector<GlEffectPass>> passes;  // [technique][pass]
  ~GlEffectBackend() override {
    ++shared->deletions;
    if (!shared->Current()) return;
    for (auto& t : passes)
      for (auto& pass : t) {
        for (auto& [k, p] : pass.programs)
          if (p.name) glDeleteProgram(p.name);
        if (pass.fragment) glDeleteShader(pass.fragment);
      }
  }
};

GLenum GlPrimitive(PrimitiveType t) {
  switch (t) {
    case PrimitiveType::PointList: return GL_POINTS;
    case PrimitiveType::LineList: return GL_LINES;
    case PrimitiveType::LineStrip: return GL_LINE_STRIP;
    case PrimitiveType::TriangleList: return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
  }
  return GL_TRIANGLES;
}

// The state arrives as a raw number, so one outside the enumeration gets past the switch and ends
// as GL_ONE.
GLenum GlBlend(uint32_t b) {
  switch (Blend(b)) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
  }
  return GL_ONE;
}

GLenum GlBlendOp(uint32_t op) {
  switch (BlendOp(op)) {
    case BlendOp::Add: return GL_FUNC_ADD;
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
  }
  return GL_FUNC_ADD;
}

GLenum GlCompare(uint32_t f) {
  switch (CompareFunc(f)) {
    case CompareFunc::Never: return GL_NEVER;
    case CompareFunc::Less: return GL_LESS;
    case CompareFunc::Equal: return GL_EQUAL;
    case CompareFunc::LessEqual: return GL_LEQUAL;
    case CompareFunc::Greater: return GL_GREATER;
    case CompareFunc::NotEqual: return GL_NOTEQUAL;
    case CompareFunc::GreaterEqual: return GL_GEQUAL;
    case CompareFunc::Always: return GL_ALWAYS;
  }
  return GL_LEQUAL;
}

GLint GlAddress(uint32_t a) {
  switch (TextureAddress(a)) {
    case TextureAddress::Wrap: return GL_REPEAT;
    case TextureAddress::Mirror: return GL_MIRRORED_REPEAT;
    case TextureAddress::Clamp: return GL_CLAMP_TO_EDGE;
    case TextureAddress::Border: return GL_CLAMP_TO_BORDER;
  }
  return GL_REPEAT;
}

// GL joins the minifying and the mip filter in one value. Linear with no mip filter gives
// GL_LINEAR, which reads level 0 only; point with a linear mip filter gives
// GL_NEAREST_MIPMAP_LINEAR. Anisotropic counts as linear.
GLint GlMinFilter(uint32_t min, uint32_t mip) {
  bool lin = TextureFilter(min) == TextureFilter::Linear || TextureFilter(min) == TextureFilter::Anisotropic;
  switch (TextureFilter(mip)) {
    case TextureFilter::None: return lin ? GL_LINEAR : GL_NEAREST;
    case TextureFilter::Point: return lin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    default: return lin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  }
}

GLint GlMagFilter(uint32_t mag) {
  return TextureFilter(mag) == TextureFilter::Point || TextureFilter(mag) == TextureFilter::None ? GL_NEAREST
                                                                                                 : GL_LINEAR;
}

struct FormatInfo {
  GLint internal;
  GLenum format, type;
  GLint swizzle[4];
};

// The swizzle supplies what the stored channels lack. A8 is kept in the red channel and read as
// alpha over black; the two-channel signed formats read blue and alpha as 1; X8R8G8B8 has an alpha
// byte in store but reads as 1. A 0xAARRGGBB word lies in little-endian memory as B, G, R, A,
// hence GL_BGRA.
FormatInfo GlFormat(Format f) {
  switch (f) {
    case Format::X8R8G8B8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
    case Format::A8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}};
    case Format::V8U8: return {GL_RG8_SNORM, GL_RG, GL_BYTE, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}};
    case Format::V16U16: return {GL_RG16_SNORM, GL_RG, GL_SHORT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}};
    default: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
  }
}

// On failure `log` is filled, the shader is deleted and `out` is left as it was, so callers start
// it at 0 to know whether there is something to delete.
bool CompileShader(GLenum type, const std::string& src, GLuint* out, std::string* log) {
  GLuint s = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint n = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &n);
    // At least one byte, so data() has room when the driver reports an empty log. The reported
    // length includes the ending zero, which the assignment from c_str() leaves out.
    std::string l(size_t(std::max(n, 1)), '\0');
    glGetShaderInfoLog(s, n, nullptr, l.data());
    *log = l.c_str();
    glDeleteShader(s);
    return false;
  }
  *out = s;
  return true;
}

// Mesa reports "0:LINE(COL): error: ..."; the first message becomes "line
// LINE: ..." of the effect or "include ID line LINE: ..." of the code it
// included (numbered from kIncludedLineBlock up).
std::string FirstError(const std::string& log, const EffectDesc& desc) {
  std::string first = log.substr(0, log.find('\n'));
  const size_t paren = first.find('(');
  const size_t colon = paren == std::string::npos ? std::string::npos : first.find(':', paren);
  // For "0:12(5): error: x" the parenthesis is at 4 and characters 2 and 3 are the line number. A
  // position up to 20 allows at most 18 digits, which fit an int64_t, so stoll cannot throw. Text
  // of any other shape is returned unchanged.
  if (first.size() < 3 || first[0] != '0' || first[1] != ':' || colon == std::string::npos || paren < 3 ||
      paren > 20 || first.find_first_not_of("0123456789", 2) != paren)
    return first;
  int64_t line = std::stoll(first.substr(2, paren - 2));
  const int64_t source = line / kIncludedLineBlock;
  if (source > int64_t(desc.includedCode.size())) return first;
  std::string where;
  if (source > 0) where = "include " + std::to_string(desc.includedCode[size_t(source - 1)].include) + " ";
  std::string msg = first.substr(colon + 1);
  while (!msg.empty() && msg[0] == ' ') msg.erase(0, 1);
  return where + "line " + std::to_string(line % kIncludedLineBlock) + ": " + msg;
}

// Leaves the new program in use, because its sampler uniforms are set here and, for effects, by
// the caller. Callers therefore clear Impl's `program`, or the next draw could skip a glUseProgram
// it needs.
bool LinkProgram(GLuint vs, GLuint fs, Program* out, std::string* log) {
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Once detached, a shader can be deleted or linked into another program without regard to this
  // one; the generated vertex shaders are shared that way.
  glDetachShader(p, vs);
  glDetachShader(p, fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint n = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &n);
    std::string l(size_t(std::max(n, 1)), '\0');
    glGetProgramInfoLog(p, n, nullptr, l.data());
    *log = l.c_str();
    glDeleteProgram(p);
    return false;
  }
  out->name = p;
  out->world = glGetUniformLocation(p, "dp_World");
  out->view = glGetUniformLocation(p, "dp_View");
  out->projection = glGetUniformLocation(p, "dp_Projection");
  out->wvp = glGetUniformLocation(p, "dp_WorldViewProj");
  out->viewport = glGetUniformLocation(p, "dp_Viewport");
  out->pretransformed = glGetUniformLocation(p, "dp_Pretransformed");
  out->clip0 = glGetUniformLocation(p, "dp_ClipPlane0");
  out->clip1 = glGetUniformLocation(p, "dp_ClipPlane1");
  out->tfactor = glGetUniformLocation(p, "dp_TFactor");
  out->worldView = glGetUniformLocation(p, "dp_WorldView");
  out->texture0 = glGetUniformLocation(p, "dp_Texture0");
  out->texture1 = glGetUniformLocation(p, "dp_Texture1");
  out->bumpMat0 = glGetUniformLocation(p, "dp_BumpMat0");
  out->bumpMat1 = glGetUniformLocation(p, "dp_BumpMat1");
  out->normalMatrix = glGetUniformLocation(p, "dp_NormalMatrix");
  out->lightDir = glGetUniformLocation(p, "dp_LightDir");
  out->lightDiffuse = glGetUniformLocation(p, "dp_LightDiffuse");
  out->litBase = glGetUniformLocation(p, "dp_LitBase");
  out->matDiffuse = glGetUniformLocation(p, "dp_MatDiffuse");
  out->specularColor = glGetUniformLocation(p, "dp_SpecularColor");
  out->matPower = glGetUniformLocation(p, "dp_MatPower");
  glUseProgram(p);
  // The samplers' units are fixed once at linking, so a draw only has to bind textures to units 0
  // and 1.
  GLint s0 = glGetUniformLocation(p, "dp_Stage0"), s1 = glGetUniformLocation(p, "dp_Stage1");
  if (s0 >= 0) glUniform1i(s0, 0);
  if (s1 >= 0) glUniform1i(s1, 1);
  return true;
}

// An effect pass's program, with its parameters' locations and texture units.
bool LinkEffectProgram(GLuint vs, GLuint fs, const EffectDesc& desc, Program* out, std::string* log) {
  if (!LinkProgram(vs, fs, out, log)) return false;
  for (auto& param : desc.params) {
    GLint loc = glGetUniformLocation(out->name, param.name.c_str());
    // An entry is added for each parameter, even at -1, since ApplyEffectValues uses a parameter's
    // index in the description as the index here.
    out->params.push_back(loc);
    // glUniform1i acts on the program in use, which LinkProgram has just made this one.
    if (param.texture && loc >= 0) glUniform1i(loc, param.unit);
  }
  return true;
}

}  // namespace

struct GlDevice::Impl {
  // Shared with the GL data of buffers, textures and effects, so the context stays until the last
  // of them is gone.
  std::shared_ptr<GlShared> shared = std::make_shared<GlShared>();
  // The core profile draws only with a vertex array bound. This one stays bound for the device's
  // life, and the attribute layout is changed in place.
  GLuint vao = 0;
  GLuint samplers[kMaxStages] = {};
  GLuint white = 0;  // 1x1 opaque white for stages reading no texture
  GLuint fixedVs = 0;  // the vertex program of effect passes without one of their own
  std::unordered_map<FixedVertexKey, GLuint, FixedKeyHash> vertexShaders;  // by what they compute
  // The map's nodes do not move when it grows, so the pointers to a program and its key held below
  // stay valid.
  std::unordered_map<FixedKey, Program, FixedKeyHash> fixed;
  GLint maxTexture = 4096;

  // What GL currently has.
  const Program* program = nullptr;
  Program* fixedProgram = nullptr;  // for the current fixed-function state
  const FixedKey* fixedKey = nullptr;  // fixedProgram's
  // Lets fixed-function draws switch blending off where it would leave the picture the same.
  bool workCuts = true;
  uint64_t builtinSerial = 1;
  uint32_t appliedSampler[kMaxStages][size_t(SamplerState::Count)] = {};
  bool samplerValid = false;
  // ~0u stands for unknown, which equals no name a draw asks for and so forces a bind.
  GLuint boundTex[kMaxStages] = {};
  // The layout in force is known by the buffer's address, format, offset and stride together. An
  // address can be reused after a buffer is freed, which is one more reason to drop this after
  // deletions.
  const VertexBuffer* attribBuffer = nullptr;
  VertexFormat attribFormat = 0;
  uint32_t attribOffset = 0, attribStride = 0;
  const IndexBuffer* boundIndices = nullptr;
  GLuint boundFbo = ~0u;
  // GL's render states, as GL values (valid = false: unknown, set them all).
  struct GlStates {
    bool valid = false;
    // Kept apart from `valid` because blending is switched later than the other states, once the
    // program is known.
    bool blendValid = false;
    bool blend = false;
    GLenum srcBlend = GL_ONE, destBlend = GL_ZERO, blendOp = GL_FUNC_ADD;
    uint32_t cull = 0;
    bool depthTest = false, depthWrite = false;
    GLenum depthFunc = GL_LESS;
    uint32_t colorMask = 0;  // R=1 G=2 B=4 A=8
    uint32_t clipEnable = 0;
  } gl;
  uint64_t seenDeletions = 0;

  // After a deletion nothing recorded about bound objects can be trusted.
  bool ForgetBindingsAfterDeletions() {
    // Suppose texture 7 is bound and then deleted: GL binds 0 in its place, and a new texture may
    // be named 7 too. The record would still say 7 and the needed bind would be skipped.
    if (seenDeletions == shared->deletions) return false;
    seenDeletions = shared->deletions;
    InvalidateTextureBindings();
    program = nullptr;
    attribBuffer = nullptr;
    boundIndices = nullptr;
    boundFbo = ~0u;
    return true;
  }

  template <class T>
  T* Data(const std::unique_ptr<BackendData>& b) {
    // The cast is unchecked: the caller has to name the type that was stored in this kind of
    // object.
    return static_cast<T*>(b.get());
  }

  // Brings the GL buffer level with the bytes in memory and returns its name. It binds the buffer
  // only when there is something to send, so callers that need it bound must see to that
  // themselves.
  GLuint Upload(const Buffer& b, GLenum target) {
    auto* d = Data<GlBufferData>(b.backend);
    if (!d) {
      auto nd = std::make_unique<GlBufferData>();
      nd->shared = shared;
      glGenBuffers(1, &nd->name);
      d = nd.get();
      b.backend = std::move(nd);
    }
    if (d->version != b.Version()) {
      glBindBuffer(target, d->name);
      GLenum usage = (b.GetUsage() & UsageDynamic) ? GL_STREAM_DRAW : GL_STATIC_DRAW;
      // The whole store is replaced when the size changed, the contents were discarded, nothing
      // was sent yet or everything is dirty; a new store spares the driver waiting for draws that
      // still read the old one. Otherwise just the dirty range goes: with bytes 200 to 260 dirty,
      // 60 bytes at offset 200.
      if (d->size != b.Length() || b.DiscardedSinceUpload() || d->version == 0 ||
          (b.DirtyBegin() == 0 && b.DirtyEnd() >= b.Length())) {
        glBufferData(target, b.Length(), b.Data(), usage);
        d->size = b.Length();
      } else if (b.DirtyBegin() < b.DirtyEnd()) {
        glBufferSubData(target, b.DirtyBegin(), b.DirtyEnd() - b.DirtyBegin(), b.Data() + b.DirtyBegin());
      }
      d->version = b.Version();
      const_cast<Buffer&>(b).MarkUploaded();
    }
    return d->name;
  }

  // Makes the GL texture at first need and sends pending bytes. Both steps may bind it, so callers
  // resolve all their textures before binding any.
  GlTextureData* TextureData(const Texture& t) {
    auto* d = Data<GlTextureData>(t.backend);
    if (!d) {
      auto nd = std::make_unique<GlTextureData>();
      nd->shared = shared;
      glGenTextures(1, &nd->tex);
      FormatInfo fi = GlFormat(t.GetFormat());
      glBindTexture(GL_TEXTURE_2D, nd->tex);
      glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, fi.swizzle);
      // A texture lacking levels that GL expects is incomplete and cannot be sampled properly, so
      // the highest level is stated.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(t.Levels() - 1));
      if (t.IsRenderTarget())
        glTexImage2D(GL_TEXTURE_2D, 0, fi.internal, GLsizei(t.Width()), GLsizei(t.Height()), 0, fi.format, fi.type,
                     nullptr);
      d = nd.get();
      t.backend = std::move(nd);
      // A render target's contents are made by drawing, so it is marked as current at once and the
      // upload below passes it over.
      if (t.IsRenderTarget()) d->version = t.Version();
      // The new texture was bound to whichever unit was active, so no recorded unit can be relied
      // on.
      InvalidateTextureBindings();
    }
    if (!t.IsRenderTarget() && d->version != t.Version()) {
      FormatInfo fi = GlFormat(t.GetFormat());
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, d->tex);
      boundTex[0] = d->tex;
      // Rows are packed without padding. At GL's default alignment of 4, an A8 picture 3 pixels
      // wide would be read with 4 bytes a row and come out skewed.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, fi.internal, GLsizei(t.Width()), GLsizei(t.Height()), 0, fi.format, fi.type,
                   t.Data().data());
      // Only level 0 is sent; GL makes the smaller levels from it.
      if (t.Levels() > 1) glGenerateMipmap(GL_TEXTURE_2D);
      d->version = t.Version();
    }
    return d;
  }

  void InvalidateTextureBindings() {
    for (auto& b : boundTex) b = ~0u;
  }

  // FBO of a colour texture with the given depth renderbuffer attached.
  GLuint Fbo(const Texture& color, GLuint depth) {
    GlTextureData* d = TextureData(color);
    if (!d->fbo) {
      glGenFramebuffers(1, &d->fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, d->fbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d->tex, 0);
      boundFbo = d->fbo;
    }
    // A depth name of 0 detaches the renderbuffer, for drawing without depth.
    if (d->attachedDepth != depth) {
      glBindFramebuffer(GL_FRAMEBUFFER, d->fbo);
      boundFbo = d->fbo;
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
      d->attachedDepth = depth;
    }
    return d->fbo;
  }

  GLuint DepthName(const std::shared_ptr<Surface>& s) {
    if (!s) return 0;
    auto* d = Data<GlDepthData>(s->backend);
    return d ? d->rb : 0;
  }

  void SetColorMask(uint32_t c) {
    glColorMask(c & 1, (c >> 1) & 1, (c >> 2) & 1, (c >> 3) & 1);
    gl.colorMask = c;
  }

  // --- the phases of a draw, in order ---------------------------------------
  // Each looks at its own dirty bits; the textures and the vertex stream also
  // look every draw, since their bytes change under locks the device does
  // not see (each object's version says whether to upload).

  Program* EffectProgram(GlEffectPass& pass, const EffectDesc& desc, const EffectPassDesc& passDesc,
                         const DeviceState& s);

  // The generated vertex program of a key (compiled at its first use; 0 when it does not build).
  GLuint VertexShader(const FixedVertexKey& key) {
    auto it = vertexShaders.find(key);
    if (it != vertexShaders.end()) return it->second;
    GLuint vs = 0;
    std::string log;
    // A failure is stored as 0 as well, so a key that does not build is logged once and then
    // refused without compiling again.
    if (!CompileShader(GL_VERTEX_SHADER, FixedVertexSource(key), &vs, &log)) LogError("fixed vertex program: " + log);
    vertexShaders.emplace(key, vs);
    return vs;
  }

  bool ApplyTarget(const DeviceState& s, uint32_t dirty);
  void ApplyRenderStates(const DeviceState& s);
  bool BlendChangesNothing(const DeviceState& s) const;
  void ApplyBlendEnable(const DeviceState& s, bool fixedFunction);
  Program* ChooseProgram(const DeviceState& s, const Effect* effect, uint32_t dirty);
  void ApplyBuiltins(Program& p, const DeviceState& s, uint32_t dirty);
  void ApplyLight(Program& p, const DeviceState& s);
  void ApplyEffectValues(Program& p, const Effect& effect);
  void ApplyTextures(const DeviceState& s, int units, uint32_t dirty);
  void ApplyVertexStream(const DeviceState& s);
};

// Target and viewport.
bool GlDevice::Impl::ApplyTarget(const DeviceState& s, uint32_t dirty) {
  if (dirty & DirtyTarget) {
    const auto& rt = s.renderTarget;
    // False here ends the draw before PrepareDraw clears the dirty bits, so the next draw tries
    // the target again.
    if (!rt) return false;
    const std::shared_ptr<Texture> color = rt->GetTexture();
    if (!color) return false;
    GLuint fbo = Fbo(*color, DepthName(s.depthStencil));
    if (boundFbo != fbo) {
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      boundFbo = fbo;
    }
  }
  if (dirty & (DirtyViewport | DirtyTarget)) {
    // The y coordinate is passed as it is, since row 0 of the targets is their top.
    const Viewport& v = s.viewport;
    glViewport(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
    glDepthRange(v.minZ, v.maxZ);
  }
  return true;
}

// Blend, cull, depth, colour mask, clip planes: only what differs from GL's.
void GlDevice::Impl::ApplyRenderStates(const DeviceState& s) {
  // An X8R8G8B8 target's alpha is never read: sampling it and reading it
  // back give 1, and blending reads its destination alpha as 1, as on the
  // device being replaced. So colour writes there include alpha (a masked
  // write costs a read of every pixel) and the picture stays the same.
  const bool noAlpha = s.renderTarget && s.renderTarget->GetDesc().format == Format::X8R8G8B8;
  auto blend = [noAlpha](uint32_t b) -> GLenum {
    if (noAlpha && Blend(b) == Blend::DestAlpha) return GL_ONE;
    if (noAlpha && Blend(b) == Blend::InvDestAlpha) return GL_ZERO;
    return GlBlend(b);
  };
  const bool all = !gl.valid;
  // Blending itself is switched at every draw (ApplyBlendEnable).
  if (all) gl.blendValid = false;
  // The GL values are compared, not the state's own, because the same state translates differently
  // on a target without alpha. That is why a change of target also brings PrepareDraw here.
  const GLenum src = blend(s.Render(RenderState::SrcBlend)), dest = blend(s.Render(RenderState::DestBlend));
  if (all || gl.srcBlend != src || gl.destBlend != dest) {
    glBlendFunc(src, dest);
    gl.srcBlend = src;
    gl.destBlend = dest;
  }
  const GLenum op = GlBlendOp(s.Render(RenderState::BlendOp));
  if (all || gl.blendOp != op) {
    glBlendEquation(op);
    gl.blendOp = op;
  }
  const uint32_t cull = s.Render(RenderState::CullMode);
  if (all || gl.cull != cull) {
    // Under the y flip, the old device's clockwise is GL's counter-clockwise.
    switch (Cull(cull)) {
      case Cull::CCW: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
      case Cull::CW: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
      default: glDisable(GL_CULL_FACE); break;
    }
    gl.cull = cull;
  }
  const bool depthTest = s.Render(RenderState::ZEnable) != 0;
  if (all || gl.depthTest != depthTest) {
    if (depthTest) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    gl.depthTest = depthTest;
  }
  const bool depthWrite = s.Render(RenderState::ZWriteEnable) != 0;
  if (all || gl.depthWrite != depthWrite) {
    glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
    gl.depthWrite = depthWrite;
  }
  const GLenum depthFunc = GlCompare(s.Render(RenderState::ZFunc));
  if (all || gl.depthFunc != depthFunc) {
    glDepthFunc(depthFunc);
    gl.depthFunc = depthFunc;
  }
  uint32_t mask = s.Render(RenderState::ColorWriteEnable) & 0xF;
  // With no alpha to keep, 0x7 becomes 0xF and 0x3 becomes 0xB, while a mask of alpha alone, 0x8,
  // becomes 0.
  if (noAlpha) mask = (mask & 7) ? (mask | 8) : 0;
  if (all || gl.colorMask != mask) SetColorMask(mask);
  const uint32_t clip = s.Render(RenderState::ClipPlaneEnable);
  if (all || gl.clipEnable != clip) {
    for (int i = 0; i < kMaxClipPlanes; ++i) {
      if (clip & (1u << i)) glEnable(GLenum(GL_CLIP_DISTANCE0 + i));
      else glDisable(GLenum(GL_CLIP_DISTANCE0 + i));
    }
    gl.clipEnable = clip;
  }
  gl.valid = true;
}

// Blending by source alpha over a source of alpha 1 leaves the source as it
// is, and so does blending one by zero: the draw then writes without reading
// its target (an opaque picture drawn while blending is on).
bool GlDevice::Impl::BlendChangesNothing(const DeviceState& s) const {
  // The other operations do not reduce to the source: the minimum, for one, still depends on what
  // is in the target.
  if (BlendOp(s.Render(RenderState::BlendOp)) != BlendOp::Add) return false;
  const Blend src = Blend(s.Render(RenderState::SrcBlend)), dest = Blend(s.Render(RenderState::DestBlend));
  if (src != Blend::One && src != Blend::SrcAlpha) return false;
  if (dest != Blend::Zero && dest != Blend::InvSrcAlpha) return false;
  // One and zero give the source whatever its alpha is; the remaining pairs need that alpha to be
  // 1, which only a known fixed-function key can show.
  if (src == Blend::One && dest == Blend::Zero) return true;
  if (!fixedKey) return false;
  FixedAlphaInputs in;
  for (int i = 0; i < kFixedStages; ++i) in.textureOpaque[i] = s.textures[i] && s.textures[i]->SamplesOpaque();
  // Vertex colours are not searched for their alpha, so a format that has them counts as perhaps
  // transparent. One without them reads opaque white, as ApplyVertexStream sets it.
  in.diffuseOpaque = (s.fvf & fvf::Diffuse) == 0;
  in.factorOpaque = (s.Render(RenderState::TextureFactor) >> 24) == 0xFF;
  return FixedAlphaIsOne(*fixedKey, in);
}

// Has to follow ChooseProgram, whose key it reads. It runs at each draw because a texture's bytes,
// and so whether it is opaque, can change without a dirty bit. Effects keep blending as asked,
// since their fragment programs may output any alpha.
void GlDevice::Impl::ApplyBlendEnable(const DeviceState& s, bool fixedFunction) {
  bool on = s.Render(RenderState::AlphaBlendEnable) != 0;
  if (on && fixedFunction && workCuts) on = !BlendChangesNothing(s);
  if (gl.blendValid && gl.blend == on) return;
  if (on) glEnable(GL_BLEND);
  else glDisable(GL_BLEND);
  gl.blend = on;
  gl.blendValid = true;
}

// The effect pass's program, or the generated one of the fixed-function state.
Program* GlDevice::Impl::ChooseProgram(const DeviceState& s, const Effect* effect, uint32_t dirty) {
  // Returns the program in use for this draw, or null when it cannot be built, and then the draw
  // is dropped.
  Program* prog = nullptr;
  if (effect) {
    // The cast and the indices below rely on an effect compiled by this kind of device with a pass
    // begun, as ActivePass is -1 otherwise.
    auto* be = static_cast<GlEffectBackend*>(effect->Backend());
    const size_t technique = size_t(effect->CurrentTechniqueIndex()), index = size_t(effect->ActivePass());
    const EffectDesc& desc = effect->Desc();
    prog = EffectProgram(be->passes[technique][index], desc, desc.techniques[technique].passes[index], s);
    if (!prog) return nullptr;
  } else if (fixedProgram && !(dirty & DirtyProgram)) {
    prog = fixedProgram;
  } else {
    // Reached only when a state that shapes the program changed or no program is chosen yet.
    // States with equal keys share a program.
    const FixedKey key = MakeFixedKey(s);
    auto it = fixed.find(key);
    if (it == fixed.end()) {
      GLuint fs = 0;
      std::string log;
      Program p;
      const GLuint vs = VertexShader(key.vertex);
      if (!vs || !CompileShader(GL_FRAGMENT_SHADER, FixedFragmentSource(key), &fs, &log) ||
          !LinkProgram(vs, fs, &p, &log)) {
        LogError("fixed-function program: " + log);
        if (fs) glDeleteShader(fs);
        return nullptr;
      }
      // The linked program keeps its code, so the fragment shader can go. The vertex shader stays,
      // being cached for other keys.
      glDeleteShader(fs);
      program = nullptr;  // linking made it current
      it = fixed.emplace(key, std::move(p)).first;
    }
    prog = &it->second;
    fixedProgram = prog;
    fixedKey = &it->first;
  }
  if (program != prog) {
    glUseProgram(prog->name);
    program = prog;
  }
  return prog;
}

// Transforms, viewport, clip planes, texture factor, bump matrices, the
// light and the material, and the vertex format's kind of position. A change bumps the serial; each program
// uploads when its copy is older, and only what it reads.
void GlDevice::Impl::ApplyBuiltins(Program& p, const DeviceState& s, uint32_t dirty) {
  // Say the serial is 5 and an idle program holds 3: when it is next used it gets all the values,
  // however many changes came between, while a program holding 5 sends nothing.
  if (dirty & DirtyBuiltins) ++builtinSerial;
  if (p.builtinSerial != builtinSerial) {
    const math::Matrix& w = s.Transform(TransformState::World);
    const math::Matrix& v = s.Transform(TransformState::View);
    const math::Matrix& pr = s.Transform(TransformState::Projection);
    if (p.world >= 0) glUniformMatrix4fv(p.world, 1, GL_FALSE, w.Data());
    if (p.view >= 0) glUniformMatrix4fv(p.view, 1, GL_FALSE, v.Data());
    if (p.projection >= 0) glUniformMatrix4fv(p.projection, 1, GL_FALSE, pr.Data());
    if (p.wvp >= 0) {
      math::Matrix wvp = w * v * pr;
      glUniformMatrix4fv(p.wvp, 1, GL_FALSE, wvp.Data());
    }
    const Viewport& vp = s.viewport;
    // The sizes are sent as at least 1, so a program can divide by them even for an empty
    // viewport.
    if (p.viewport >= 0)
      glUniform4f(p.viewport, float(vp.x), float(vp.y), float(std::max(1u, vp.width)), float(std::max(1u, vp.height)));
    if (p.clip0 >= 0) glUniform4f(p.clip0, s.clipPlanes[0].x, s.clipPlanes[0].y, s.clipPlanes[0].z, s.clipPlanes[0].w);
    if (p.clip1 >= 0) glUniform4f(p.clip1, s.clipPlanes[1].x, s.clipPlanes[1].y, s.clipPlanes[1].z, s.clipPlanes[1].w);
    if (p.tfactor >= 0) {
      math::Vec4 c = ColorToVec4(s.Render(RenderState::TextureFactor));
      glUniform4f(p.tfactor, c.x, c.y, c.z, c.w);
    }
    if (p.worldView >= 0) glUniformMatrix4fv(p.worldView, 1, GL_FALSE, (w * v).Data());
    if (p.texture0 >= 0) glUniformMatrix4fv(p.texture0, 1, GL_FALSE, s.Transform(TransformState::Texture0).Data());
    if (p.texture1 >= 0) glUniformMatrix4fv(p.texture1, 1, GL_FALSE, s.Transform(TransformState::Texture1).Data());
    // Either of these two locations tells that the program is lit, which saves the matrix inverse
    // for those that are not.
    if (p.lightDir >= 0 || p.litBase >= 0) ApplyLight(p, s);
    const GLint bump[2] = {p.bumpMat0, p.bumpMat1};
    for (uint32_t i = 0; i < 2; ++i) {
      if (bump[i] < 0) continue;
      // These states carry a float's bits in a 32-bit number, so 0x3F800000 is read as 1.0; an
      // ordinary conversion would give a huge value.
      auto m = [&](TextureStageState k) { return std::bit_cast<float>(s.Stage(i, k)); };
      glUniform4f(bump[i], m(TextureStageState::BumpEnvMat00), m(TextureStageState::BumpEnvMat01),
                  m(TextureStageState::BumpEnvMat10), m(TextureStageState::BumpEnvMat11));
    }
    p.builtinSerial = builtinSerial;
  }
  // The kind of position follows from the vertex format and has its own record, so a change of
  // format alone does not resend the matrices.
  int pre = (s.fvf & fvf::PositionMask) == fvf::XyzRhw ? 1 : 0;
  if (p.pretransformed >= 0 && p.pretransformedValue != pre) {
    glUniform1i(p.pretransformed, pre);
    p.pretransformedValue = pre;
  }
}

// The light's uniforms, folded as far as the CPU can (see kLightUniforms).
// Only light 0, enabled and directional, lights; otherwise it is black.
void GlDevice::Impl::ApplyLight(Program& p, const DeviceState& s) {
  const math::Matrix& view = s.Transform(TransformState::View);
  math::Matrix wv = s.Transform(TransformState::World) * view;
  // The inverse transpose of the 3x3 part (a singular one inverts to identity).
  for (int i = 0; i < 3; ++i) wv.m[3][i] = wv.m[i][3] = 0;
  wv.m[3][3] = 1;
  // Normals need the inverse transpose to stay at right angles to a surface under uneven scale:
  // where x is stretched by 2, a normal's x is halved. The translation was cleared above because
  // directions have none.
  const math::Matrix normal = math::Transpose(math::Inverse(wv));
  if (p.normalMatrix >= 0) glUniformMatrix4fv(p.normalMatrix, 1, GL_FALSE, normal.Data());
  const Light& l = s.lights[0];
  const bool on = s.lightEnabled[0] && l.type == LightType::Directional;
  const ColorValue none{};
  const ColorValue& ld = on ? l.diffuse : none;
  const ColorValue& ls = on ? l.specular : none;
  const ColorValue& la = on ? l.ambient : none;
  math::Vec3 dir{0, 0, 0};
  if (on) {
    // The direction is taken into view space and reversed to point towards the light: (0, 0, 1)
    // under an identity view becomes (0, 0, -1). With no light it stays zero, and so does its
    // product with any normal.
    const math::Vec3 d = math::Normalize(math::TransformNormal({l.direction[0], l.direction[1], l.direction[2]}, view));
    dir = {-d.x, -d.y, -d.z};
  }
  const Material& m = s.material;
  const math::Vec4 amb = ColorToVec4(s.Render(RenderState::Ambient));
  if (p.lightDir >= 0) glUniform3f(p.lightDir, dir.x, dir.y, dir.z);
  if (p.lightDiffuse >= 0) glUniform3f(p.lightDiffuse, ld.r, ld.g, ld.b);
  // What does not depend on the normal is summed here: with emissive 0.1, material ambient 0.5 and
  // global and light ambient 0.2 each, 0.1 + 0.5 * 0.4 = 0.3.
  if (p.litBase >= 0)
    glUniform3f(p.litBase, m.emissive.r + m.ambient.r * (amb.x + la.r), m.emissive.g + m.ambient.g * (amb.y + la.g),
                m.emissive.b + m.ambient.b * (amb.z + la.b));
  if (p.matDiffuse >= 0) glUniform4f(p.matDiffuse, m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a);
  if (p.specularColor >= 0)
    glUniform3f(p.specularColor, m.specular.r * ls.r, m.specular.g * ls.g, m.specular.b * ls.b);
  if (p.matPower >= 0) glUniform1f(p.matPower, m.power);
}

// The effect's parameter values, when the program holds another effect's or older ones.
void GlDevice::Impl::ApplyEffectValues(Program& p, const Effect& effect) {
  // Both are compared because two effects can have the same serial. Each variant of a pass is a
  // program with its own record, so switching between variants sends the values again only where
  // they are stale.
  if (p.effect == &effect && p.effectSerial == effect.Serial()) return;
  const EffectDesc& d = effect.Desc();
  for (size_t i = 0; i < d.params.size(); ++i) {
    GLint loc = p.params[i];
    // Textures have no value to send: their unit was set when the program was linked.
    if (loc < 0 || d.params[i].texture) continue;
    const auto& f = effect.Floats(int(i));
    // An element count of 0 means a single value, which GL counts as 1. Four components and 8
    // elements make GL read 32 floats, the description's FloatCount.
    GLsizei n = GLsizei(d.params[i].elements ? d.params[i].elements : 1);
    switch (d.params[i].components) {
      case 1: glUniform1fv(loc, n, f.data()); break;
      case 2: glUniform2fv(loc, n, f.data()); break;
      case 3: glUniform3fv(loc, n, f.data()); break;
      case 4: glUniform4fv(loc, n, f.data()); break;
      case 16: glUniformMatrix4fv(loc, n, GL_FALSE, f.data()); break;
    }
  }
  p.effect = &effect;
  p.effectSerial = effect.Serial();
}

// The stages' textures (pending bytes uploaded) and sampler states.
void GlDevice::Impl::ApplyTextures(const DeviceState& s, int units, uint32_t dirty) {
  // The names are all found before any is bound, since TextureData may bind to unit 0 or forget
  // the bindings; in one loop it could undo a bind just made.
  GLuint names[kMaxStages];
  for (int i = 0; i < units; ++i) {
    names[i] = white;
    if (const auto& t = s.textures[i]) {
      // Sampling the target being drawn is undefined; it reads white.
      if (!(t->IsRenderTarget() && s.renderTarget && s.renderTarget->GetTexture() == t))
        names[i] = TextureData(*t)->tex;  // uploads pending bytes
    }
  }
  for (int i = 0; i < units; ++i) {
    GLuint name = names[i];
    if (boundTex[i] != name) {
      glActiveTexture(GLenum(GL_TEXTURE0 + i));
      glBindTexture(GL_TEXTURE_2D, name);
      boundTex[i] = name;
    }
  }
  if (dirty & DirtySamplers) {
    // All stages are brought up to date, not just the `units` in use, because the dirty bit is
    // cleared after this draw and a later one may use more.
    for (int i = 0; i < kMaxStages; ++i) {
      const uint32_t* ss = s.sampler[i];
      uint32_t* a = appliedSampler[i];
      if (samplerValid && std::memcmp(ss, a, sizeof appliedSampler[i]) == 0) continue;
      GLuint smp = samplers[i];
      glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, GlAddress(ss[size_t(SamplerState::AddressU)]));
      glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, GlAddress(ss[size_t(SamplerState::AddressV)]));
      glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER,
                          GlMinFilter(ss[size_t(SamplerState::MinFilter)], ss[size_t(SamplerState::MipFilter)]));
      glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, GlMagFilter(ss[size_t(SamplerState::MagFilter)]));
      std::memcpy(a, ss, sizeof appliedSampler[i]);
    }
    samplerValid = true;
  }
}

// The vertex buffer (pending bytes uploaded) and the attribute layout of its format.
void GlDevice::Impl::ApplyVertexStream(const DeviceState& s) {
  const VertexBuffer& vb = *s.stream;
  // Comes before the early return, since the bytes may have changed while the layout did not.
  // Sending them keeps the buffer's name, so the attribute pointers stay good.
  GLuint vbName = Upload(vb, GL_ARRAY_BUFFER);
  if (attribBuffer == &vb && attribFormat == s.fvf && attribOffset == s.streamOffset &&
      attribStride == s.streamStride)
    return;
  glBindBuffer(GL_ARRAY_BUFFER, vbName);
  VertexFormat f = s.fvf;
  GLsizei stride = GLsizei(s.streamStride);
  // Offsets add up in the format's order. A position with rhw, a colour and one pair of
  // coordinates start at 0, 16 and 20.
  uintptr_t off = s.streamOffset;
  bool rhw = (f & fvf::PositionMask) == fvf::XyzRhw;
  glEnableVertexAttribArray(kAttrPosition);
  glVertexAttribPointer(kAttrPosition, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(off));
  off += rhw ? 16 : 12;
  if (f & fvf::Normal) {
    glEnableVertexAttribArray(kAttrNormal);
    glVertexAttribPointer(kAttrNormal, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(off));
    off += 12;
  } else {
    glDisableVertexAttribArray(kAttrNormal);
    // With its array off, an attribute reads this constant for each vertex, so a program may
    // declare it whatever the format.
    glVertexAttrib4f(kAttrNormal, 0, 0, 0, 1);
  }
  if (f & fvf::Diffuse) {
    glEnableVertexAttribArray(kAttrDiffuse);
    // GL_BGRA in place of a count reorders the bytes of a 0xAARRGGBB word, and GL_TRUE scales them
    // to 0..1.
    glVertexAttribPointer(kAttrDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(off));
    off += 4;
  } else {
    glDisableVertexAttribArray(kAttrDiffuse);
    glVertexAttrib4f(kAttrDiffuse, 1, 1, 1, 1);  // a format without colour reads opaque white
  }
  int tc = TexCoordCount(f);
  // Two sets at most are passed on. Any beyond them need no step here, as the stride already spans
  // them.
  for (int i = 0; i < 2; ++i) {
    GLuint loc = GLuint(kAttrTex0 + i);
    if (i < tc) {
      glEnableVertexAttribArray(loc);
      glVertexAttribPointer(loc, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(off));
      off += 8;
    } else {
      glDisableVertexAttribArray(loc);
      glVertexAttrib4f(loc, 0, 0, 0, 1);
    }
  }
  attribBuffer = &vb;
  attribFormat = f;
  attribOffset = s.streamOffset;
  attribStride = s.streamStride;
}

// There is no context yet; the creators put one in before InitBackBuffer, which needs it for its
// GL objects.
GlDevice::GlDevice() : impl_(std::make_unique<Impl>()) {}

GlDevice::~GlDevice() {
  // Objects still held by callers delete their GL names later in this context.
  if (impl_->shared->Current()) {
    for (auto& [k, p] : impl_->fixed) glDeleteProgram(p.name);
    for (auto& [k, vs] : impl_->vertexShaders)
      if (vs) glDeleteShader(vs);
    glDeleteSamplers(kMaxStages, impl_->samplers);
    if (impl_->white) glDeleteTextures(1, &impl_->white);
    if (impl_->vao) glDeleteVertexArrays(1, &impl_->vao);
  }
}

std::unique_ptr<GlDevice> GlDevice::CreateHeadless(uint32_t width, uint32_t height, std::string* error) {
  auto ctx = EglContext::CreateHeadless(error);
  if (!ctx) return nullptr;
  std::unique_ptr<GlDevice> d(new GlDevice);
  d->impl_->shared->context = std::move(ctx);
  // A size of 0 becomes 1, as a framebuffer cannot be complete with an empty texture.
  d->InitBackBuffer(width ? width : 1, height ? height : 1);
  return d;
}

std::unique_ptr<GlDevice> GlDevice::CreateForWindow(void* display, unsigned long window, uint32_t width,
                                                    uint32_t height, std::string* error) {
  auto ctx = EglContext::CreateForWindow(display, window, error);
  if (!ctx) return nullptr;
  std::unique_ptr<GlDevice> d(new GlDevice);
  d->impl_->shared->context = std::move(ctx);
  d->InitBackBuffer(width ? width : 1, height ? height : 1);
  return d;
}

std::string GlDevice::Renderer() const {
  impl_->shared->Current();
  const GLubyte* r = glGetString(GL_RENDERER);
  return r ? reinterpret_cast<const char*>(r) : "";
}

size_t GlDevice::FixedProgramCount() const { return impl_->fixed.size(); }

void GlDevice::Finish() {
  // Waits until the queued drawing is really done, which is what the fill measurement times.
  if (impl_->shared->Current()) glFinish();
}

uint32_t GlDevice::TakeGlError() {
  if (!impl_->shared->Current()) return 0;
  const GLenum first = glGetError();
  // Each call takes one flag; a lost context may keep reporting.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  return first;
}

// The driver's limit, held to 16384 even where the driver allows more.
uint32_t GlDevice::MaxTextureSize() const { return uint32_t(std::min<GLint>(impl_->maxTexture, 16384)); }

void GlDevice::DoResetBackBuffer(uint32_t width, uint32_t height) {
  Impl& m = *impl_;
  m.shared->Current();
  // The objects that do not depend on the size are made at the first call only; later resets
  // replace just the colour and depth surfaces.
  if (!m.vao) {
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenSamplers(kMaxStages, m.samplers);
    // A bound sampler object overrides a texture's own filter and wrap settings, so those come
    // from the stage's state alone and are not set on the textures.
    for (int i = 0; i < kMaxStages; ++i) glBindSampler(GLuint(i), m.samplers[i]);
    glGenTextures(1, &m.white);
    glBindTexture(GL_TEXTURE_2D, m.white);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m.maxTexture);
    glFrontFace(GL_CCW);
    m.fixedVs = m.VertexShader(FixedVertexKey{});
  }
  auto tex = std::make_shared<Texture>(width, height, 1, UsageRenderTarget, Format::X8R8G8B8);
  tex->name = "backbuffer";
  DoCreateRenderTarget(*tex);
  auto color = std::make_shared<Surface>(Surface::Kind::BackBuffer, tex->GetLevelDesc(0), tex);
  auto depth = std::make_shared<Surface>(Surface::Kind::DepthStencil,
                                         SurfaceDesc{Format::D24S8, width, height, UsageDepthStencil}, nullptr);
  DoCreateDepthSurface(*depth);
  SetBackBuffer(color, depth);
  // Forgets everything recorded, since the bindings made above went around the records and the old
  // surfaces may be gone.
  m.boundFbo = ~0u;
  m.gl.valid = false;
  m.samplerValid = false;
  m.program = nullptr;
  m.attribBuffer = nullptr;
  m.boundIndices = nullptr;
  m.InvalidateTextureBindings();
}

void GlDevice::DoPrepareTexture(const Texture& t) {
  // Only on the thread that draws: a scene loaded on another thread never
  // takes the context from it, and its pictures go up at their first draw.
  const auto& context = impl_->shared->context;
  if (!context || !context->IsCurrent()) return;
  impl_->TextureData(t);
}

bool GlDevice::DoCreateRenderTarget(Texture& t) {
  impl_->shared->Current();
  // Earlier errors are drained first, so an out-of-memory error read afterwards belongs to this
  // texture.
  while (glGetError() != GL_NO_ERROR) {
  }
  impl_->TextureData(t);
  if (glGetError() == GL_OUT_OF_MEMORY) return false;
  return true;
}

bool GlDevice::DoCreateDepthSurface(Surface& s) {
  impl_->shared->Current();
  auto d = std::make_unique<GlDepthData>();
  d->shared = impl_->shared;
  glGenRenderbuffers(1, &d->rb);
  glBindRenderbuffer(GL_RENDERBUFFER, d->rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(s.GetDesc().width),
                        GLsizei(s.GetDesc().height));
  s.backend = std::move(d);
  return true;
}

// Compiles and links each pass up front, so faults in an effect's text are reported here and not
// at a draw. On a failed return the backend goes out of scope and its destructor frees the passes
// already made.
std::shared_ptr<EffectBackend> GlDevice::CompileEffect(const std::shared_ptr<const EffectDesc>& desc,
                                                       std::string* error) {
  Impl& m = *impl_;
  m.shared->Current();
  auto be = std::make_shared<GlEffectBackend>();
  be->shared = m.shared;
  for (auto& tech : desc->techniques) {
    be->passes.emplace_back();
    for (auto& pass : tech.passes) {
      std::string log;
      GLuint vs = 0, fs = 0;
      bool ownVs = pass.hasVertex;
      if (ownVs) {
        if (!CompileShader(GL_VERTEX_SHADER, EffectVertexSource(*desc, pass, 0), &vs, &log)) {
          *error = "effect " + desc->name + " " + FirstError(log, *desc);
          return nullptr;
        }
      } else {
        vs = m.fixedVs;
      }
      if (!CompileShader(GL_FRAGMENT_SHADER, EffectFragmentSource(*desc, pass), &fs, &log)) {
        // Only a vertex shader made for this pass is deleted; the generated one belongs to the
        // device and serves other passes.
        if (ownVs) glDeleteShader(vs);
        *error = "effect " + desc->name + " " + FirstError(log, *desc);
        return nullptr;
      }
      GlEffectPass& compiled = be->passes.back().emplace_back();
      // Stored before linking, so the backend already owns the fragment shader if the link fails.
      compiled.fragment = fs;
      compiled.ownVertex = ownVs;
      Program p;
      bool ok = LinkEffectProgram(vs, fs, *desc, &p, &log);
      if (ownVs) glDeleteShader(vs);
      m.program = nullptr;
      if (!ok) {
        *error = "effect " + desc->name + " line " + std::to_string(pass.fragmentLine) + ": " + log;
        return nullptr;
      }
      // Filed under the default key, so a draw whose state gives that key uses it without another
      // link; other states get their variants in EffectProgram.
      compiled.programs.emplace_back(FixedVertexKey{}, std::move(p));
    }
  }
  return be;
}

Program* GlDevice::Impl::EffectProgram(GlEffectPass& pass, const EffectDesc& desc, const EffectPassDesc& passDesc,
                                       const DeviceState& s) {
  // A pass with its own vertex program varies by the enabled clip planes alone, so the rest of the
  // key stays at its defaults and light changes make no new variants.
  FixedVertexKey key;
  if (pass.ownVertex) key.clipPlanes = EnabledClipPlanes(s);
  else key = MakeEffectVertexKey(s);
  for (auto& [k, p] : pass.programs)
    if (k == key) return p.name ? &p : nullptr;
  Program p;
  std::string log;
  bool ok = false;
  if (pass.ownVertex) {
    GLuint vs = 0;
    ok = CompileShader(GL_VERTEX_SHADER, EffectVertexSource(desc, passDesc, key.clipPlanes), &vs, &log) &&
         LinkEffectProgram(vs, pass.fragment, desc, &p, &log);
    // The pass's own shader was compiled for this one link. The generated one below comes from the
    // cache and must not be deleted.
    if (vs) glDeleteShader(vs);
  } else {
    const GLuint vs = VertexShader(key);
    ok = vs && LinkEffectProgram(vs, pass.fragment, desc, &p, &log);
  }
  program = nullptr;  // linking made it current
  if (!ok) {
    // Remembered as it is (name 0), so that the draw is skipped without linking again.
    LogError("effect " + desc.name + ": vertex program variant: " + log);
  }
  pass.programs.emplace_back(key, std::move(p));
  // Adding to the end of a deque leaves its elements where they are, so programs remembered by
  // address stay valid.
  return ok ? &pass.programs.back().second : nullptr;
}

// Makes GL ready for a draw, or returns false to skip it. The dirty bits are cleared only on
// success, so what a refused draw left undone is looked at again by the next.
bool GlDevice::PrepareDraw() {
  Impl& m = *impl_;
  if (!m.shared->Current()) return false;
  // The framebuffer may have been unbound by the deletion, so the target is applied again, and the
  // built-in uniforms are sent anew.
  if (m.ForgetBindingsAfterDeletions()) dirty_ |= DirtyTarget | DirtyBuiltins;
  const DeviceState& s = state_;
  const uint32_t dirty = dirty_;
  if ((dirty & (DirtyTarget | DirtyViewport)) && !m.ApplyTarget(s, dirty)) return false;
  if (dirty & (DirtyRenderStates | DirtyTarget)) m.ApplyRenderStates(s);
  const Effect* effect = ActiveEffect();
  Program* prog = m.ChooseProgram(s, effect, dirty);
  if (!prog) return false;
  m.ApplyBuiltins(*prog, s, dirty);
  if (effect) m.ApplyEffectValues(*prog, *effect);
  // An effect uses as many units as it has textures; fixed-function drawing goes through its
  // stages.
  m.ApplyTextures(s, effect ? effect->Desc().textureCount : kFixedStages, dirty);
  m.ApplyBlendEnable(s, effect == nullptr);
  m.ApplyVertexStream(s);
  dirty_ = 0;
  return true;
}

void GlDevice::DoDraw(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
  if (!PrepareDraw()) return;
  glDrawArrays(GlPrimitive(type), GLint(startVertex), GLsizei(VerticesForPrimitives(type, primitiveCount)));
}

// The two unnamed arguments are not needed, because GL reads whichever vertices the indices name.
void GlDevice::DoDrawIndexed(PrimitiveType type, int32_t baseVertexIndex, uint32_t, uint32_t, uint32_t startIndex,
                             uint32_t primitiveCount) {
  if (!PrepareDraw()) return;
  Impl& m = *impl_;
  const IndexBuffer& ib = *state_.indices;
  // An upload binds the buffer and the check below binds it when it is not the recorded one, so
  // either way it is bound for the draw.
  GLuint name = m.Upload(ib, GL_ELEMENT_ARRAY_BUFFER);
  if (m.boundIndices != &ib) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    m.boundIndices = &ib;
  }
  GLenum itype = ib.GetFormat() == IndexFormat::Index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  // GL takes the start as a byte offset: index 6 of a 16-bit buffer is byte 12. The base vertex is
  // added to each index as it is read.
  glDrawElementsBaseVertex(GlPrimitive(type), GLsizei(VerticesForPrimitives(type, primitiveCount)), itype,
                           reinterpret_cast<void*>(uintptr_t(startIndex) * ib.IndexSize()), baseVertexIndex);
}

void GlDevice::DoClear(uint32_t flags, Color color, float z, uint32_t stencil) {
  Impl& m = *impl_;
  if (!m.shared->Current()) return;
  if (m.ForgetBindingsAfterDeletions()) dirty_ |= DirtyTarget;
  const auto& rt = state_.renderTarget;
  const std::shared_ptr<Texture> target = rt ? rt->GetTexture() : nullptr;
  if (!target) return;
  // Binds the target itself, since a clear does not go through PrepareDraw and the change of
  // target may still be pending.
  GLuint fbo = m.Fbo(*target, m.DepthName(state_.depthStencil));
  if (m.boundFbo != fbo) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    m.boundFbo = fbo;
  }
  const Viewport& v = state_.viewport;
  const SurfaceDesc& td = rt->GetDesc();
  // Only a partial viewport needs the scissor (a whole-target clear is faster).
  bool partial = v.x != 0 || v.y != 0 || v.width < td.width || v.height < td.height;
  if (partial) {
    // GL clears ignore the viewport, so the scissor keeps a partial one to its rectangle. It is
    // switched off again below because no record follows it.
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
  }
  // Write masks do not apply to a clear; the next draw sets its own again.
  GLbitfield bits = 0;
  if (flags & ClearTarget) {
    math::Vec4 c = ColorToVec4(color);
    glClearColor(c.x, c.y, c.z, c.w);
    // glClear does obey GL's write masks, so they are opened first and recorded as open; the
    // render states marked dirty below let the next draw close them again.
    if (!m.gl.valid || m.gl.colorMask != 0xF) m.SetColorMask(0xF);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if ((flags & ClearZBuffer) && state_.depthStencil) {
    glClearDepth(z);
    if (!m.gl.valid || !m.gl.depthWrite) {
      glDepthMask(GL_TRUE);
      m.gl.depthWrite = true;
    }
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if ((flags & ClearStencil) && state_.depthStencil) {
    glClearStencil(GLint(stencil));
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  if (bits) glClear(bits);
  if (partial) glDisable(GL_SCISSOR_TEST);
  dirty_ |= DirtyTarget | DirtyRenderStates;
}

Pixels GlDevice::DoReadPixels(const Surface& surface) {
  Impl& m = *impl_;
  Pixels p;
  const std::shared_ptr<Texture> texture = surface.GetTexture();
  // An empty Pixels, with no bytes, is the answer when there is no context or the surface has no
  // texture.
  if (!m.shared->Current() || !texture) return p;
  m.ForgetBindingsAfterDeletions();
  const Texture& t = *texture;
  auto* d = m.Data<GlTextureData>(t.backend);
  // The depth attached now is passed back in, so reading does not detach it from the framebuffer.
  GLuint fbo = m.Fbo(t, d ? d->attachedDepth : 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  p.width = t.Width();
  p.height = t.Height();
  p.rgba.resize(size_t(p.width) * p.height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The rows come out top first without a flip, as row 0 of a target is its top.
  glReadPixels(0, 0, GLsizei(p.width), GLsizei(p.height), GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
  // Puts the read binding back in line with the recorded framebuffer, since the record covers
  // reading and drawing together.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m.boundFbo == ~0u ? 0 : m.boundFbo);
  if (t.GetFormat() == Format::X8R8G8B8)
    for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
  dirty_ |= DirtyTarget;
  return p;
}

bool GlDevice::DoWriteTarget(Texture& dest, const Pixels& pixels) {
  Impl& m = *impl_;
  // The whole target is written, so the sizes must match exactly; otherwise nothing is changed and
  // false is returned.
  if (!m.shared->Current() || pixels.width != dest.Width() || pixels.height != dest.Height()) return false;
  if (m.ForgetBindingsAfterDeletions()) dirty_ |= DirtyTarget;
  GlTextureData* d = m.TextureData(dest);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, d->tex);
  m.boundTex[0] = d->tex;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(pixels.width), GLsizei(pixels.height), GL_RGBA, GL_UNSIGNED_BYTE,
                  pixels.rgba.data());
  return true;
}

void GlDevice::SetWorkCuts(bool on) { impl_->workCuts = on; }

void GlDevice::DoPresent() {
  Impl& m = *impl_;
  if (!m.shared->Current()) return;
  if (!m.shared->context->HasWindow()) {
    // With no window there is nothing to swap; the flush only sends the queued commands on their
    // way.
    glFlush();
    return;
  }
  const std::shared_ptr<Texture> bb = GetBackBuffer()->GetTexture();
  GLuint fbo = m.Fbo(*bb, m.Data<GlTextureData>(bb->backend)->attachedDepth);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  GLint w = GLint(bb->Width()), h = GLint(bb->Height());
  int winW = 0, winH = 0;
  m.shared->context->SurfaceSize(&winW, &winH);
  // With no known size the back buffer's height is used. For a picture 800 x 600 in a window 1000
  // x 700, the blit runs from y = 700 down to 100, which turns it over and leaves the spare space
  // below and to the right.
  if (winH <= 0) winH = h;
  // Row 0 of our targets is the top; the window's row 0 is the bottom. The
  // picture keeps to the window's top-left corner whatever the window's size.
  glBlitFramebuffer(0, 0, w, h, 0, winH, w, winH - h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  if (m.shared->context->SurfaceHasAlpha()) {
    // The back buffer's alpha is whatever was drawn; the window stays opaque.
    m.SetColorMask(0x8);
    // Only alpha is open for writing, so this clear sets the window's alpha to 1 and leaves the
    // picture alone. The changed mask is why the render states are marked dirty.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    dirty_ |= DirtyRenderStates;
  }
  m.shared->context->SwapBuffers();
  // Reading and drawing go back to the recorded framebuffer, so the next draw can trust the record
  // and skip the bind.
  glBindFramebuffer(GL_FRAMEBUFFER, m.boundFbo == ~0u ? 0 : m.boundFbo);
}

}  // namespace gfx
