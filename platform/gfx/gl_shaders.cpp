#include "platform/gfx/gl_shaders.h"

#include <algorithm>

#include "platform/gfx/effect.h"

namespace gfx {
namespace {

FixedOp Op(uint32_t op) {
  switch (TextureOp(op)) {
    case TextureOp::Disable: return FixedOp::Disable;
    case TextureOp::SelectArg1: return FixedOp::SelectArg1;
    case TextureOp::SelectArg2: return FixedOp::SelectArg2;
    case TextureOp::Modulate: return FixedOp::Modulate;
    case TextureOp::Modulate2x: return FixedOp::Modulate2x;
    case TextureOp::Modulate4x: return FixedOp::Modulate4x;
    case TextureOp::Add: return FixedOp::Add;
    case TextureOp::BumpEnvMap: return FixedOp::BumpEnvMap;
    default: return FixedOp::Other;
  }
}

// Arguments other than the four drawn read the texture factor.
FixedArg Arg(uint32_t arg) { return FixedArg(std::min<uint32_t>(arg & 0x7, 3)); }

const char* kVertexPrelude = R"(#version 330 core
layout(location = 0) in vec4 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec4 a_Diffuse;
layout(location = 3) in vec2 a_TexCoord0;
layout(location = 4) in vec2 a_TexCoord1;
uniform mat4 dp_World;
uniform mat4 dp_View;
uniform mat4 dp_Projection;
uniform mat4 dp_WorldViewProj;
uniform vec4 dp_Viewport;
uniform int dp_Pretransformed;
uniform vec4 dp_ClipPlane0;
uniform vec4 dp_ClipPlane1;
out vec4 v_Diffuse;
out vec2 v_TexCoord0;
out vec2 v_TexCoord1;
vec4 dp_WorldPosition = vec4(0.0);
bool dp_HasWorld = false;
void dp_SetWorldPosition(vec4 w) { dp_WorldPosition = w; dp_HasWorld = true; }
// The fixed transform: pre-transformed pixels, or WORLD x VIEW x PROJECTION.
vec4 dp_FixedPosition() {
  if (dp_Pretransformed != 0) {
    float w = a_Position.w != 0.0 ? 1.0 / a_Position.w : 1.0;
    vec2 ndc = vec2((a_Position.x - dp_Viewport.x) / dp_Viewport.z * 2.0 - 1.0,
                    1.0 - (a_Position.y - dp_Viewport.y) / dp_Viewport.w * 2.0);
    dp_HasWorld = false;
    return vec4(ndc * w, a_Position.z * w, w);
  }
  vec4 p = vec4(a_Position.xyz, 1.0);
  dp_SetWorldPosition(dp_World * p);
  return dp_WorldViewProj * p;
}
)";

const char* kVertexMainStart = R"(
void main() {
  v_Diffuse = a_Diffuse;
  v_TexCoord0 = a_TexCoord0;
  v_TexCoord1 = a_TexCoord1;
  dp_Start();
  dp_user_main();
)";

// 0.5 - 1/128 pixel: pixel centres on integer coordinates, and edges that fall
// exactly on a centre resolve top-left as on the device being replaced.
const char* kVertexMainEnd = R"(  vec4 p = gl_Position;
  vec2 off = vec2(0.984375 / dp_Viewport.z, 0.984375 / dp_Viewport.w);
  gl_Position = vec4(p.x + off.x * p.w, -p.y + off.y * p.w, 2.0 * p.z - p.w, p.w);
}
)";

// The end of every vertex program: the distances of the planes in
// clipPlanes (a pre-transformed vertex has no world position and is never
// clipped), then the conversion to GL's clip space.
std::string VertexEpilogue(uint8_t clipPlanes) {
  std::string s = kVertexMainStart;
  for (int i = 0; i < kMaxClipPlanes; ++i) {
    if (!(clipPlanes & (1u << i))) continue;
    const std::string n = std::to_string(i);
    s += "  gl_ClipDistance[" + n + "] = dp_HasWorld ? dot(dp_WorldPosition, dp_ClipPlane" + n + ") : 1.0;\n";
  }
  return s + kVertexMainEnd;
}

const char* kFragmentPrelude = R"(#version 330 core
in vec4 v_Diffuse;
in vec2 v_TexCoord0;
in vec2 v_TexCoord1;
layout(location = 0) out vec4 dp_Color;
)";

std::string ParamUniforms(const EffectDesc& d) {
  std::string s;
  for (auto& p : d.params) {
    const char* type = "float";
    if (p.texture) type = "sampler2D";
    else if (p.components == 2) type = "vec2";
    else if (p.components == 3) type = "vec3";
    else if (p.components == 4) type = "vec4";
    else if (p.components == 16) type = "mat4";
    s += std::string("uniform ") + type + " " + p.name;
    if (p.elements) s.append("[").append(std::to_string(p.elements)).append("]");
    s += ";\n";
  }
  return s;
}

// The effect's own lines keep their numbers; those of its i-th included
// code block are numbered from i x kIncludedLineBlock, so that a compile
// error names the file. (Compilers do not report the source string number
// of every error.)
std::string Line(int line, size_t source = 0) {
  return "#line " + std::to_string(int64_t(source) * kIncludedLineBlock + line) + "\n";
}

std::string SharedCode(const EffectDesc& d) {
  std::string s;
  for (size_t i = 0; i < d.includedCode.size(); ++i)
    s += Line(d.includedCode[i].line, i + 1) + d.includedCode[i].code + "\n";
  if (!d.common.empty()) s += Line(d.commonLine) + d.common + "\n";
  return s;
}

}  // namespace

uint8_t EnabledClipPlanes(const DeviceState& s) {
  return uint8_t(s.Render(RenderState::ClipPlaneEnable) & ((1u << kMaxClipPlanes) - 1));
}

FixedVertexKey MakeEffectVertexKey(const DeviceState& s) {
  FixedVertexKey k;
  k.clipPlanes = EnabledClipPlanes(s);
  // Pre-transformed vertices are never lit.
  if (!s.Render(RenderState::Lighting) || (s.fvf & fvf::PositionMask) != fvf::Xyz) return k;
  k.lit = 1;
  k.specular = s.Render(RenderState::SpecularEnable) != 0;
  k.normal = (s.fvf & fvf::Normal) != 0;
  k.vertexDiffuse = (s.fvf & fvf::Diffuse) != 0;
  return k;
}

FixedKey MakeFixedKey(const DeviceState& s) {
  FixedKey k;
  k.vertex = MakeEffectVertexKey(s);
  for (uint32_t i = 0; i < kFixedStages; ++i) {
    const FixedOp op = Op(s.Stage(i, TextureStageState::ColorOp));
    if (op == FixedOp::Disable) break;
    const bool bound = s.textures[i] != nullptr;
    const FixedArg arg1 = Arg(s.Stage(i, TextureStageState::ColorArg1));
    // The reference device's rule: an unbound texture as first colour
    // argument ends the chain (a bump stage without its map shifts by zero).
    if (op != FixedOp::BumpEnvMap && arg1 == FixedArg::Texture && !bound) break;
    FixedStageKey& st = k.stage[i];
    st.colorOp = op;
    st.textureBound = bound;
    if (op != FixedOp::BumpEnvMap) {  // the bump stage passes colour and alpha on
      st.colorArg1 = arg1;
      st.colorArg2 = Arg(s.Stage(i, TextureStageState::ColorArg2));
      st.alphaOp = Op(s.Stage(i, TextureStageState::AlphaOp));
      if (st.alphaOp == FixedOp::BumpEnvMap) st.alphaOp = FixedOp::Other;
      st.alphaArg1 = Arg(s.Stage(i, TextureStageState::AlphaArg1));
      st.alphaArg2 = Arg(s.Stage(i, TextureStageState::AlphaArg2));
    }
    if (!bound) continue;  // the coordinates of a stage that samples nothing do not matter
    const uint32_t index = s.Stage(i, TextureStageState::TexCoordIndex);
    if ((index & kTexCoordGenMask) == TexCoordCameraSpacePosition) {
      k.vertex.coords[i] = FixedCoords::CameraSpace;
      k.vertex.transformed[i] =
          (s.Stage(i, TextureStageState::TextureTransformFlags) & 0xFF) == TextureTransformCount2;
    } else {
      k.vertex.coords[i] = (index & 1) ? FixedCoords::Set1 : FixedCoords::Set0;
    }
  }
  return k;
}

bool FixedAlphaIsOne(const FixedKey& key, const FixedAlphaInputs& in) {
  // The diffuse of a lit vertex comes from the light and the material.
  const bool diffuse = in.diffuseOpaque && !key.vertex.lit;
  bool cur = diffuse;
  for (int i = 0; i < kFixedStages; ++i) {
    const FixedStageKey& st = key.stage[i];
    if (st.colorOp == FixedOp::Disable) break;
    if (st.colorOp == FixedOp::BumpEnvMap) continue;  // passes colour and alpha on
    // An unbound texture reads opaque white.
    const bool tex = !st.textureBound || in.textureOpaque[i];
    auto one = [&](FixedArg a) {
      switch (a) {
        case FixedArg::Diffuse: return diffuse;
        case FixedArg::Current: return cur;
        case FixedArg::Texture: return tex;
        case FixedArg::TFactor: return in.factorOpaque;
      }
      return false;
    };
    const bool a1 = one(st.alphaArg1), a2 = one(st.alphaArg2);
    switch (st.alphaOp) {
      case FixedOp::Disable: break;
      case FixedOp::SelectArg1: cur = a1; break;
      case FixedOp::SelectArg2: cur = a2; break;
      // 1 x 1, capped at 1.
      case FixedOp::Modulate:
      case FixedOp::Modulate2x:
      case FixedOp::Modulate4x: cur = a1 && a2; break;
      // Capped at 1, and neither side is below 0.
      case FixedOp::Add: cur = a1 || a2; break;
      default: cur = false; break;
    }
  }
  return cur;
}

namespace {
size_t Fnv(const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return size_t(h);
}
}  // namespace

size_t FixedKeyHash::operator()(const FixedKey& k) const { return Fnv(&k, sizeof k); }
size_t FixedKeyHash::operator()(const FixedVertexKey& k) const { return Fnv(&k, sizeof k); }

// The light's terms, from uniforms the device folds on the CPU:
// dp_LitBase = Ce + Ca (AMBIENT + La), dp_SpecularColor = Cs Ls, and the
// light's diffuse and direction (0 when no light is drawn).
const char* kLightUniforms = R"(uniform mat4 dp_NormalMatrix;
uniform vec3 dp_LightDir;
uniform vec3 dp_LightDiffuse;
uniform vec3 dp_LitBase;
uniform vec4 dp_MatDiffuse;
uniform vec3 dp_SpecularColor;
uniform float dp_MatPower;
vec3 dp_Normalize(vec3 v) { float l = length(v); return l > 0.0 ? v / l : vec3(0.0); }
)";

std::string FixedVertexSource(const FixedVertexKey& key) {
  std::string s = kVertexPrelude;
  s += "uniform mat4 dp_WorldView;\nuniform mat4 dp_Texture0;\nuniform mat4 dp_Texture1;\n";
  s += "out vec2 v_StageCoord0;\nout vec2 v_StageCoord1;\n";
  if (key.lit) s += kLightUniforms;
  if (key.specular) s += "out vec3 v_Specular;\n";
  s += "void dp_Start() {\n  gl_Position = dp_FixedPosition();\n";
  bool camera = key.lit != 0;
  for (auto c : key.coords) camera = camera || c == FixedCoords::CameraSpace;
  if (camera) s += "  vec4 eye = dp_WorldView * vec4(a_Position.xyz, 1.0);\n";
  if (key.lit) {
    // The normal through the inverse transpose of WORLD x VIEW, not renormalised.
    s += key.normal ? "  vec3 n = mat3(dp_NormalMatrix) * a_Normal;\n" : "  vec3 n = vec3(0.0);\n";
    s += key.vertexDiffuse ? "  vec4 cd = a_Diffuse;\n" : "  vec4 cd = dp_MatDiffuse;\n";
    s += "  float ndl = dot(n, dp_LightDir);\n";
    s += "  v_Diffuse = vec4(clamp(dp_LitBase + cd.rgb * dp_LightDiffuse * max(ndl, 0.0), 0.0, 1.0), cd.a);\n";
    if (key.specular) {
      s += "  v_Specular = vec3(0.0);\n";
      s += "  if (ndl > 0.0) {\n";
      s += "    float ndh = max(dot(n, dp_Normalize(dp_Normalize(-eye.xyz) + dp_LightDir)), 0.0);\n";
      s += "    v_Specular = clamp(dp_SpecularColor * (dp_MatPower > 0.0 ? pow(ndh, dp_MatPower) : 1.0), 0.0, 1.0);\n";
      s += "  }\n";
    }
  }
  for (int i = 0; i < kFixedStages; ++i) {
    const std::string n = std::to_string(i);
    std::string uv;
    switch (key.coords[i]) {
      case FixedCoords::Set0: uv = "a_TexCoord0"; break;
      case FixedCoords::Set1: uv = "a_TexCoord1"; break;
      case FixedCoords::CameraSpace: uv = key.transformed[i] ? "(dp_Texture" + n + " * eye).xy" : "eye.xy"; break;
    }
    s += "  v_StageCoord" + n + " = " + uv + ";\n";
  }
  s += "}\nvoid dp_user_main() {}\n";
  s += VertexEpilogue(key.clipPlanes);
  return s;
}

std::string FixedFragmentSource(const FixedKey& key) {
  std::string s = kFragmentPrelude;
  s += "in vec2 v_StageCoord0;\nin vec2 v_StageCoord1;\n";
  if (key.vertex.specular) s += "in vec3 v_Specular;\n";
  s += "uniform sampler2D dp_Stage0;\nuniform sampler2D dp_Stage1;\nuniform vec4 dp_TFactor;\n";
  s += "uniform vec4 dp_BumpMat0;\nuniform vec4 dp_BumpMat1;\n";  // M00, M01, M10, M11
  s += "void main() {\n  vec4 cur = v_Diffuse;\n  vec4 tex;\n  vec2 shift;\n";
  auto arg = [](FixedArg a) -> std::string {
    switch (a) {
      case FixedArg::Diffuse: return "v_Diffuse";
      case FixedArg::Current: return "cur";
      case FixedArg::Texture: return "tex";
      case FixedArg::TFactor: return "dp_TFactor";
    }
    return "cur";
  };
  auto expr = [&](FixedOp op, FixedArg a1, FixedArg a2, const char* sw) -> std::string {
    std::string x1 = arg(a1) + sw, x2 = arg(a2) + sw;
    switch (op) {
      case FixedOp::SelectArg1: return x1;
      case FixedOp::SelectArg2: return x2;
      case FixedOp::Modulate2x: return "min(" + x1 + " * " + x2 + " * 2.0, 1.0)";
      case FixedOp::Modulate4x: return "min(" + x1 + " * " + x2 + " * 4.0, 1.0)";
      case FixedOp::Add: return "min(" + x1 + " + " + x2 + ", 1.0)";
      default: return x1 + " * " + x2;  // Modulate, and ops not drawn yet
    }
  };
  bool shifted = false;  // the previous stage was a bump stage with its map
  for (int i = 0; i < kFixedStages; ++i) {
    const FixedStageKey& st = key.stage[i];
    if (st.colorOp == FixedOp::Disable) break;
    const std::string n = std::to_string(i);
    std::string uv = "v_StageCoord" + n + (shifted ? " + shift" : "");
    shifted = false;
    if (st.colorOp == FixedOp::BumpEnvMap) {
      // du, dv from red and green; the next stage's coordinates move by
      // (M00 du + M10 dv, M01 du + M11 dv). Colour and alpha pass on.
      if (st.textureBound && i + 1 < kFixedStages) {
        s += "  tex = texture(dp_Stage" + n + ", " + uv + ");\n";
        s += "  shift = vec2(dot(dp_BumpMat" + n + ".xz, tex.rg), dot(dp_BumpMat" + n + ".yw, tex.rg));\n";
        shifted = true;
      }
      continue;
    }
    s += "  tex = " +
         (st.textureBound ? "texture(dp_Stage" + n + ", " + uv + ")" : std::string("vec4(1.0)")) + ";\n";
    std::string c = expr(st.colorOp, st.colorArg1, st.colorArg2, ".rgb");
    std::string a = st.alphaOp == FixedOp::Disable ? "cur.a" : expr(st.alphaOp, st.alphaArg1, st.alphaArg2, ".a");
    s += "  cur = vec4(" + c + ", " + a + ");\n";
  }
  if (key.vertex.specular) s += "  cur.rgb = min(cur.rgb + v_Specular, 1.0);\n";
  s += "  dp_Color = cur;\n}\n";
  return s;
}

std::string EffectVertexSource(const EffectDesc& d, const EffectPassDesc& p, uint8_t clipPlanes) {
  if (!p.hasVertex) {
    FixedVertexKey k;
    k.clipPlanes = clipPlanes;
    return FixedVertexSource(k);
  }
  std::string s = kVertexPrelude;
  s += ParamUniforms(d);
  s += "void dp_Start() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
  s += "#define main dp_user_main\n";
  s += SharedCode(d);
  s += Line(p.vertexLine) + p.vertex + "\n#undef main\n";
  s += VertexEpilogue(clipPlanes);
  return s;
}

std::string EffectFragmentSource(const EffectDesc& d, const EffectPassDesc& p) {
  std::string s = kFragmentPrelude;
  s += ParamUniforms(d);
  s += SharedCode(d);
  s += Line(p.fragmentLine) + p.fragment + "\n";
  return s;
}

}  // namespace gfx
