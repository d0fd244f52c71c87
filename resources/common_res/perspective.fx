// Perspective: the picture tilted about the line through Center along n,
// as if seen in perspective. Distances across the line shrink by
// 1 + amplitude (amplitude is 0 or less); along the line the side the
// tilt brings nearer widens, the other narrows, by p_amplitude percent
// per texture unit of distance across. At amplitude 0 and p_amplitude 0
// the picture comes through unchanged. The mask's brightness (white where
// none is bound) sets how much of the tilt applies.
//
// n and t: unit vectors along and across the line in texture coordinates
// (the geometry here is aspect true: Scale.xy = (aspect, 1) / texture
// scale); Ln and Lt: the line and its perpendicular as A u + B v + C = 0,
// taken and not needed here.
float2 Center = {0.5, 0.5};
float3 Ln = {0, 1, -0.5};
float3 Lt = {1, 0, -0.5};
float2 t = {0, -1};
float2 n = {1, 0};
float amplitude = 0;
float p_amplitude = 0;
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
vec4 Perspective(vec2 uv) {
  vec2 aspect = vec2(Scale.x / Scale.y, 1.0);
  vec2 along = n * aspect;
  along = dot(along, along) > 1e-12 ? normalize(along) : vec2(1.0, 0.0);
  vec2 across = vec2(-along.y, along.x);
  vec2 q = (uv - Center) * aspect;
  float m = MaskWeight(uv);
  float d = dot(q, across) / max(1.0 + amplitude * m, 0.01);
  float l = dot(q, along) / max(1.0 + 0.01 * p_amplitude * m * d, 0.05);
  return texture(Background, Center + (along * l + across * d) / aspect);
}
}

// Over the slide's picture, on the grid over the corner points.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Perspective(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Perspective(v_TexCoord0); } }
  }
}
