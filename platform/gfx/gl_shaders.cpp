#include "platform/gfx/gl_shaders.h"

#include <algorithm>

#include "platform/gfx/effect.h"

namespace gfx {
namespace {

// Op codes inside the key.
enum : uint32_t { kOpDisable, kOpArg1, kOpArg2, kOpModulate, kOpModulate2x, kOpModulate4x, kOpAdd, kOpOther };

uint32_t OpCode(uint32_t op) {
  switch (TextureOp(op)) {
    case TextureOp::Disable: return kOpDisable;
    case TextureOp::SelectArg1: return kOpArg1;
    case TextureOp::SelectArg2: return kOpArg2;
    case TextureOp::Modulate: return kOpModulate;
    case TextureOp::Modulate2x: return kOpModulate2x;
    case TextureOp::Modulate4x: return kOpModulate4x;
    case TextureOp::Add: return kOpAdd;
    default: return kOpOther;
  }
}

uint32_t ArgCode(uint32_t arg) { return std::min<uint32_t>(arg & 0x7, 3); }

constexpr int kStageBits = 20;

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
uniform vec2 dp_ClipEnable;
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

// 0.5 - 1/128 pixel: pixel centres on integer coordinates, and edges that fall
// exactly on a centre resolve top-left as on the device being replaced.
const char* kVertexEpilogue = R"(
void main() {
  v_Diffuse = a_Diffuse;
  v_TexCoord0 = a_TexCoord0;
  v_TexCoord1 = a_TexCoord1;
  dp_Start();
  dp_user_main();
  gl_ClipDistance[0] = (dp_HasWorld && dp_ClipEnable.x > 0.5) ? dot(dp_WorldPosition, dp_ClipPlane0) : 1.0;
  gl_ClipDistance[1] = (dp_HasWorld && dp_ClipEnable.y > 0.5) ? dot(dp_WorldPosition, dp_ClipPlane1) : 1.0;
  vec4 p = gl_Position;
  vec2 off = vec2(0.984375 / dp_Viewport.z, 0.984375 / dp_Viewport.w);
  gl_Position = vec4(p.x + off.x * p.w, -p.y + off.y * p.w, 2.0 * p.z - p.w, p.w);
}
)";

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

std::string Line(int line) { return "#line " + std::to_string(line) + "\n"; }

}  // namespace

FixedKey MakeFixedKey(const DeviceState& s) {
  FixedKey k;
  for (int i = 0; i < kFixedStages; ++i) {
    uint32_t colorOp = OpCode(s.Stage(uint32_t(i), TextureStageState::ColorOp));
    uint64_t b = colorOp;
    if (colorOp != kOpDisable) {
      b |= uint64_t(ArgCode(s.Stage(uint32_t(i), TextureStageState::ColorArg1))) << 3;
      b |= uint64_t(ArgCode(s.Stage(uint32_t(i), TextureStageState::ColorArg2))) << 5;
      b |= uint64_t(OpCode(s.Stage(uint32_t(i), TextureStageState::AlphaOp))) << 7;
      b |= uint64_t(ArgCode(s.Stage(uint32_t(i), TextureStageState::AlphaArg1))) << 10;
      b |= uint64_t(ArgCode(s.Stage(uint32_t(i), TextureStageState::AlphaArg2))) << 12;
      b |= uint64_t(s.Stage(uint32_t(i), TextureStageState::TexCoordIndex) & 1) << 14;
      b |= uint64_t(s.textures[i] != nullptr) << 15;
    }
    k.bits |= b << (kStageBits * i);
    if (colorOp == kOpDisable) break;
  }
  return k;
}

std::string FixedVertexSource() {
  return std::string(kVertexPrelude) + "void dp_Start() { gl_Position = dp_FixedPosition(); }\n" +
         "void dp_user_main() {}\n" + kVertexEpilogue;
}

std::string FixedFragmentSource(FixedKey key) {
  std::string s = kFragmentPrelude;
  s += "uniform sampler2D dp_Stage0;\nuniform sampler2D dp_Stage1;\nuniform vec4 dp_TFactor;\n";
  s += "void main() {\n  vec4 cur = v_Diffuse;\n  vec4 tex;\n";
  for (int i = 0; i < kFixedStages; ++i) {
    uint64_t b = key.bits >> (kStageBits * i);
    uint32_t colorOp = uint32_t(b & 7);
    if (colorOp == kOpDisable) break;
    auto arg = [&](uint32_t code) -> std::string {
      switch (code) {
        case 0: return "v_Diffuse";
        case 1: return "cur";
        case 2: return "tex";
        default: return "dp_TFactor";
      }
    };
    auto expr = [&](uint32_t op, const std::string& a1, const std::string& a2, const char* sw) -> std::string {
      std::string x1 = a1 + sw, x2 = a2 + sw;
      switch (op) {
        case kOpArg1: return x1;
        case kOpArg2: return x2;
        case kOpModulate2x: return "min(" + x1 + " * " + x2 + " * 2.0, 1.0)";
        case kOpModulate4x: return "min(" + x1 + " * " + x2 + " * 4.0, 1.0)";
        case kOpAdd: return "min(" + x1 + " + " + x2 + ", 1.0)";
        default: return x1 + " * " + x2;
      }
    };
    bool bound = (b >> 15) & 1;
    std::string uv = ((b >> 14) & 1) ? "v_TexCoord1" : "v_TexCoord0";
    s += "  tex = " + (bound ? "texture(dp_Stage" + std::to_string(i) + ", " + uv + ")" : std::string("vec4(1.0)")) +
         ";\n";
    uint32_t alphaOp = uint32_t((b >> 7) & 7);
    std::string c = expr(colorOp, arg(uint32_t((b >> 3) & 3)), arg(uint32_t((b >> 5) & 3)), ".rgb");
    std::string a = alphaOp == kOpDisable ? "cur.a" : expr(alphaOp, arg(uint32_t((b >> 10) & 3)), arg(uint32_t((b >> 12) & 3)), ".a");
    s += "  cur = vec4(" + c + ", " + a + ");\n";
  }
  s += "  dp_Color = cur;\n}\n";
  return s;
}

std::string EffectVertexSource(const EffectDesc& d, const EffectPassDesc& p) {
  if (!p.hasVertex) return FixedVertexSource();
  std::string s = kVertexPrelude;
  s += ParamUniforms(d);
  s += "void dp_Start() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
  s += "#define main dp_user_main\n";
  if (!d.common.empty()) s += Line(d.commonLine) + d.common + "\n";
  s += Line(p.vertexLine) + p.vertex + "\n#undef main\n";
  s += kVertexEpilogue;
  return s;
}

std::string EffectFragmentSource(const EffectDesc& d, const EffectPassDesc& p) {
  std::string s = kFragmentPrelude;
  s += ParamUniforms(d);
  if (!d.common.empty()) s += Line(d.commonLine) + d.common + "\n";
  s += Line(p.fragmentLine) + p.fragment + "\n";
  return s;
}

}  // namespace gfx
