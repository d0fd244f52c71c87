#pragma once
// Value types and state enums of the graphics device. The numeric values follow
// the device the engine was written against, so values read from documents or
// passed around as integers keep their meaning.
#include <cstdint>
#include <string>
#include <vector>

namespace gfx {

// 32-bit colour, A in the top byte, then R, G, B; in memory B, G, R, A.
using Color = uint32_t;
constexpr Color MakeArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

// Vertex format bits (a vertex's fields appear in this order).
using VertexFormat = uint32_t;
namespace fvf {
constexpr VertexFormat Xyz = 0x002;
constexpr VertexFormat XyzRhw = 0x004;
constexpr VertexFormat Normal = 0x010;
constexpr VertexFormat Diffuse = 0x040;
constexpr VertexFormat Tex1 = 0x100;
constexpr VertexFormat Tex2 = 0x200;
constexpr VertexFormat PositionMask = 0x00E;
constexpr VertexFormat TexCountMask = 0xF00;
}  // namespace fvf
// Bytes of one vertex of the format (0 for a format without position).
uint32_t VertexSize(VertexFormat format);
int TexCoordCount(VertexFormat format);

enum class Format : uint32_t {
  Unknown = 0,
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  A8 = 28,
  V8U8 = 60,      // signed RG, 8 bits each
  V16U16 = 64,    // signed RG, 16 bits each
  D24S8 = 75,     // depth surfaces only
};
uint32_t BytesPerPixel(Format format);

enum class IndexFormat : uint32_t { Index16 = 101, Index32 = 102 };

enum Usage : uint32_t {
  UsageNone = 0,
  UsageRenderTarget = 0x1,
  UsageDepthStencil = 0x2,
  UsageWriteOnly = 0x8,
  UsageDynamic = 0x200,
};

enum LockFlags : uint32_t {
  LockNone = 0,
  LockReadOnly = 0x10,
  LockDiscard = 0x2000,
  LockNoOverwrite = 0x1000,
};

enum class PrimitiveType : uint32_t {
  PointList = 1,
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5,
  TriangleFan = 6,
};
// Vertices (or indices) that `count` primitives of the type consume.
uint32_t VerticesForPrimitives(PrimitiveType type, uint32_t count);

enum class TransformState : uint32_t { World, View, Projection, Texture0, Texture1, Count };

// Render states. Each holds a 32-bit value, as on the device being replaced.
enum class RenderState : uint32_t {
  ZEnable,           // bool, default true
  ZWriteEnable,      // bool, default true
  ZFunc,             // CompareFunc, default LessEqual
  AlphaBlendEnable,  // bool, default false
  SrcBlend,          // Blend, default One
  DestBlend,         // Blend, default Zero
  BlendOp,           // BlendOp, default Add
  CullMode,          // Cull, default CCW
  ColorWriteEnable,  // bits R=1 G=2 B=4 A=8, default 0xF
  ClipPlaneEnable,   // bit i enables plane i (0 and 1 are drawn), default 0
  AlphaTestEnable,   // stored; not drawn yet
  AlphaRef,
  AlphaFunc,
  Lighting,          // bool, default true: untransformed vertices are lit (black without lights)
  Ambient,           // colour, default 0
  SpecularEnable,    // bool, default false
  TextureFactor,     // colour, default 0xFFFFFFFF
  ShadeMode,         // ShadeMode, default Gouraud; stored only (Gouraud is drawn)
  DitherEnable,      // bool, default false; stored only
  Count
};

enum class Blend : uint32_t {
  Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6,
  DestAlpha = 7, InvDestAlpha = 8, DestColor = 9, InvDestColor = 10,
};
enum class ShadeMode : uint32_t { Flat = 1, Gouraud = 2, Phong = 3 };
enum class BlendOp : uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
enum class Cull : uint32_t { None = 1, CW = 2, CCW = 3 };
enum class CompareFunc : uint32_t {
  Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7, Always = 8,
};

enum class SamplerState : uint32_t { AddressU, AddressV, AddressW, MagFilter, MinFilter, MipFilter, Count };
enum class TextureAddress : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4 };
enum class TextureFilter : uint32_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };

enum class TextureStageState : uint32_t {
  ColorOp, ColorArg1, ColorArg2, AlphaOp, AlphaArg1, AlphaArg2,
  TexCoordIndex,          // low 16 bits: coordinate set; high bits: TexCoordGen
  TextureTransformFlags,  // TextureTransform
  BumpEnvMat00, BumpEnvMat01, BumpEnvMat10, BumpEnvMat11,  // float bits
  BumpEnvLScale, BumpEnvLOffset,                          // float bits; stored only
  Count
};
// BumpEnvMap: the stage's texture gives du (red) and dv (green), signed for
// V8U8 and V16U16; the next stage's coordinates move by the stage's bump
// matrix times (du, dv). The stage passes colour and alpha on.
enum class TextureOp : uint32_t {
  Disable = 1, SelectArg1 = 2, SelectArg2 = 3, Modulate = 4, Modulate2x = 5, Modulate4x = 6,
  Add = 7, BumpEnvMap = 22,
};
// High bits of TexCoordIndex: where a stage's coordinates come from.
enum TexCoordGen : uint32_t {
  TexCoordPassThru = 0,
  TexCoordCameraSpacePosition = 0x20000,  // (x, y, z, 1) x WORLD x VIEW
};
constexpr uint32_t kTexCoordGenMask = 0xFFFF0000;
// TextureTransformFlags: how many components of the transformed coordinates a
// stage uses (Count2: u and v are x and y of the generated coordinates x the
// stage's TEXTURE0 or TEXTURE1, without a divide; a vertex's own coordinate
// sets are not transformed).
enum TextureTransform : uint32_t { TextureTransformDisable = 0, TextureTransformCount2 = 2 };
enum class TextureArg : uint32_t { Diffuse = 0, Current = 1, Texture = 2, TFactor = 3 };

// Lights and materials: colours as four floats (r, g, b, a).
struct ColorValue {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const ColorValue&) const = default;
};
enum class LightType : uint32_t { Point = 1, Spot = 2, Directional = 3 };
struct Light {
  LightType type = LightType::Directional;
  ColorValue diffuse, specular, ambient;
  float position[3] = {0, 0, 0};
  float direction[3] = {0, 0, 1};
  float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0, theta = 0, phi = 0;
  bool operator==(const Light&) const = default;
};
struct Material {
  ColorValue diffuse, ambient, specular, emissive;
  float power = 0;
  bool operator==(const Material&) const = default;
};
constexpr int kMaxLights = 8;

enum ClearFlags : uint32_t { ClearTarget = 1, ClearZBuffer = 2, ClearStencil = 4 };

constexpr int kMaxStages = 8;
constexpr int kMaxClipPlanes = 2;

struct Viewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0, maxZ = 1;
  bool operator==(const Viewport&) const = default;
};

struct SurfaceDesc {
  Format format = Format::Unknown;
  uint32_t width = 0, height = 0;
  uint32_t usage = 0;
  bool operator==(const SurfaceDesc&) const = default;
};

struct LockedRect {
  int32_t pitch = 0;
  void* bits = nullptr;
};

// Read-back pixels: RGBA bytes, top row first.
struct Pixels {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // Pixel as ARGB colour.
  Color At(uint32_t x, uint32_t y) const;
};

enum class DeviceStatus { Ok, Lost, NotReset };

const char* ToString(RenderState s);
const char* ToString(SamplerState s);
const char* ToString(TextureStageState s);
const char* ToString(TransformState s);

}  // namespace gfx
