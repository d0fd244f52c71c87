// Fire: flames over a region of the picture. The flame pattern (bright at
// the bottom, v = 1, fading upwards) is read through a shake made of three
// lookups of a noise picture rising at three speeds (c11, c12, c13); its
// value plus Density, clamped, times Brightness is the heat. The colour runs
// from ColorK1 (the base) to ColorK1 + ColorK2 (the core) with the heat, and
// is blended over the target by the heat as its opacity. Brightness 0 (or
// Density -1) draws nothing.
//
// Main draws the effect's grid, its opacity times the mask's brightness
// (white where none is bound) at the picture coordinate (the position times
// bg_scale_factor); AsEffect draws a caller's quad and reads no mask. Both
// place their vertices by WorldViewProj; ViewProj is taken and not needed.
float4x4 WorldViewProj;
float4x4 ViewProj;
float3 ColorK1 = {1, 0, 0};
float3 ColorK2 = {0, 1, 0};
float2 bg_scale_factor = {1, 1};
float2 c11 = {0, 0};
float2 c12 = {0, 0};
float2 c13 = {0, 0};
float Brightness = 0;
float Density = -1;
texture Pattern { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Wrap; AddressV = Clamp; }
texture Noise { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Wrap; AddressV = Wrap; }
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
float Heat(vec2 uv) {
  // Three layers of noise of growing fineness, each rising at its speed.
  float n1 = texture(Noise, uv + c11).r;
  float n2 = texture(Noise, uv * 1.7 + c12).r;
  float n3 = texture(Noise, uv * 2.9 + c13).r;
  // Around 0 on the average; the tips shake more than the roots.
  vec2 shake = vec2(n1 - n2, n1 + n2 + n3 - 1.5) * vec2(0.06, 0.05);
  float root = clamp(uv.y, 0.0, 1.0);
  float shape = texture(Pattern, uv + shake * (1.25 - root)).r;
  return clamp(shape + Density, 0.0, 1.0) * Brightness;
}

vec4 Flame(float heat, float opacity) { return vec4(ColorK1 + ColorK2 * heat, clamp(opacity, 0.0, 1.0)); }
}

technique Main {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    ZEnable = false;
    CullMode = None;
    vertex {
      void main() {
        gl_Position = WorldViewProj * a_Position;
        v_TexCoord0 = a_TexCoord0;
        v_TexCoord1 = a_Position.xy * bg_scale_factor;
      }
    }
    fragment {
      void main() {
        float heat = Heat(v_TexCoord0);
        dp_Color = Flame(heat, heat * MaskWeight(v_TexCoord1));
      }
    }
  }
}

technique AsEffect {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    ZEnable = false;
    CullMode = None;
    vertex {
      void main() {
        gl_Position = WorldViewProj * a_Position;
        v_TexCoord0 = a_TexCoord0;
      }
    }
    fragment {
      void main() {
        float heat = Heat(v_TexCoord0);
        dp_Color = Flame(heat, heat);
      }
    }
  }
}
