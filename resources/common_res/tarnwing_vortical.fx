// Tarnwing, vortical: a swirl about Center inside an ellipse. The offset
// from the centre (aspect true) is turned into the ellipse's axes by
// r_matrix2, squashed by 1 + ElipsDeform across them, turned there by
// Amplitude x exp(-4 r^2) x sin(2 pi (r - Shift)) radians (r its distance
// in texture scales: strongest near the centre, in rings running outward
// by one per period of Shift, so the wrap of Shift from 1 to 0 shows no
// jump), unsquashed and turned back by r_matrix3. At Amplitude 0 the
// picture comes through unchanged. The mask's brightness (white where
// none is bound) sets how much of the swirl applies.
float2 Center = {0.5, 0.5};
float4x4 r_matrix2;
float4x4 r_matrix3;
float ElipsDeform = 0;
float Amplitude = 0;
float Shift = 0;
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
vec4 Swirl(vec2 uv) {
  vec2 aspect = vec2(Scale.x / Scale.y, 1.0);
  vec2 squash = vec2(1.0, 1.0 + max(ElipsDeform, 0.0));
  vec2 e = (r_matrix2 * vec4((uv - Center) * aspect, 0.0, 0.0)).xy * squash;
  float r = length(e) * Scale.y;
  float a = Amplitude * MaskWeight(uv) * exp(-4.0 * r * r) * sin(kTwoPi * (r - Shift));
  float c = cos(a), s = sin(a);
  e = vec2(c * e.x - s * e.y, s * e.x + c * e.y) / squash;
  return texture(Background, Center + (r_matrix3 * vec4(e, 0.0, 0.0)).xy / aspect);
}
}

// Over the slide's picture, on the grid over the corner points.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Swirl(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Swirl(v_TexCoord0); } }
  }
}
