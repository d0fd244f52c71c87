/*
 * Answers size questions about vertex formats, pixel formats and primitives, reads single pixels
 * and turns state enums into names. Nothing here keeps changing state, and only VertexSize leans
 * on another function, TexCoordCount. Unknown input gets 0 or "?" instead of an error, so a caller
 * that divides by a size must rule out 0 first.
 */
#include "platform/gfx/types.h"

namespace gfx {

uint32_t VertexSize(VertexFormat f) {
  uint32_t n = 0;
  // The position bits are compared as one value, so a format with both Xyz and XyzRhw set (0x006)
  // gives 0.
  switch (f & fvf::PositionMask) {
    case fvf::Xyz: n = 12; break;
    case fvf::XyzRhw: n = 16; break;
    default: return 0;
  }
  if (f & fvf::Normal) n += 12;
  if (f & fvf::Diffuse) n += 4;
  // Each coordinate set is two floats: Xyz, Normal and Tex1 together give 12 + 12 + 8 = 32.
  n += 8 * TexCoordCount(f);
  return n;
}

// The field holds a number, not one bit per set: 0x200 gives 2.
int TexCoordCount(VertexFormat f) { return static_cast<int>((f & fvf::TexCountMask) >> 8); }

uint32_t BytesPerPixel(Format f) {
  switch (f) {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
    case Format::V16U16:
    case Format::D24S8: return 4;
    case Format::V8U8: return 2;
    case Format::A8: return 1;
    default: return 0;
  }
}

uint32_t VerticesForPrimitives(PrimitiveType type, uint32_t count) {
  // Without this, no primitives of a strip or fan would still ask for 1 or 2 vertices.
  if (count == 0) return 0;
  switch (type) {
    case PrimitiveType::PointList: return count;
    case PrimitiveType::LineList: return count * 2;
    case PrimitiveType::LineStrip: return count + 1;
    case PrimitiveType::TriangleList: return count * 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return count + 2;
  }
  return 0;
}

Color Pixels::At(uint32_t x, uint32_t y) const {
  if (x >= width || y >= height) return 0;
  const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
  return MakeArgb(p[3], p[0], p[1], p[2]);
}

const char* ToString(RenderState s) {
  static const char* names[] = {"ZEnable",   "ZWriteEnable", "ZFunc",           "AlphaBlendEnable",
                                "SrcBlend",  "DestBlend",    "BlendOp",         "CullMode",
                                "ColorWriteEnable", "ClipPlaneEnable", "AlphaTestEnable", "AlphaRef",
                                "AlphaFunc", "Lighting",     "Ambient",         "SpecularEnable",
                                "TextureFactor", "ShadeMode", "DitherEnable"};
  // Catches a missing or extra name but not a wrong order; the names must follow the enum.
  static_assert(sizeof(names) / sizeof(names[0]) == size_t(RenderState::Count));
  return size_t(s) < size_t(RenderState::Count) ? names[size_t(s)] : "?";
}

const char* ToString(SamplerState s) {
  static const char* names[] = {"AddressU", "AddressV", "AddressW", "MagFilter", "MinFilter", "MipFilter"};
  static_assert(sizeof(names) / sizeof(names[0]) == size_t(SamplerState::Count));
  return size_t(s) < size_t(SamplerState::Count) ? names[size_t(s)] : "?";
}

const char* ToString(TextureStageState s) {
  static const char* names[] = {"ColorOp",       "ColorArg1",    "ColorArg2",    "AlphaOp",
                                "AlphaArg1",     "AlphaArg2",    "TexCoordIndex", "TextureTransformFlags",
                                "BumpEnvMat00",  "BumpEnvMat01", "BumpEnvMat10", "BumpEnvMat11",
                                "BumpEnvLScale", "BumpEnvLOffset"};
  static_assert(sizeof(names) / sizeof(names[0]) == size_t(TextureStageState::Count));
  return size_t(s) < size_t(TextureStageState::Count) ? names[size_t(s)] : "?";
}

const char* ToString(TransformState s) {
  static const char* names[] = {"World", "View", "Projection", "Texture0", "Texture1"};
  static_assert(sizeof(names) / sizeof(names[0]) == size_t(TransformState::Count));
  return size_t(s) < size_t(TransformState::Count) ? names[size_t(s)] : "?";
}

}  // namespace gfx
