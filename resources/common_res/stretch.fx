// Stretch: distances from the line through Center along n grow by
// 1 + amplitude (a negative amplitude squeezes the picture towards the
// line); along the line nothing moves. At amplitude 0 the picture comes
// through unchanged. The mask's brightness (white where none is bound)
// sets how much of the stretch applies.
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
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
vec4 Stretch(vec2 uv) {
  vec2 aspect = vec2(Scale.x / Scale.y, 1.0);
  vec2 along = n * aspect;
  along = dot(along, along) > 1e-12 ? normalize(along) : vec2(1.0, 0.0);
  vec2 across = vec2(-along.y, along.x);
  vec2 q = (uv - Center) * aspect;
  float d = dot(q, across) / max(1.0 + amplitude * MaskWeight(uv), 0.01);
  return texture(Background, Center + (along * dot(q, along) + across * d) / aspect);
}
}

// Over the slide's picture, on the grid over the corner points.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Stretch(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Stretch(v_TexCoord0); } }
  }
}
