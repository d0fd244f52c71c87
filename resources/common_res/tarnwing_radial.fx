// Tarnwing, radial: rings around Center, one texture scale apart, running
// outward by one ring per period of Shift; each texel is pushed by
// Amplitude x sin(2 pi (r - Shift)), r its distance from the centre in
// texture scales (aspect true), so the wrap of Shift from 1 to 0 shows no
// jump. At Amplitude 0 the picture comes through unchanged. The mask's
// brightness (white where none is bound) sets how much of the push
// applies.
//
// Amplitude: the push in texture units, across (x) or down (y).
float2 Center = {0.5, 0.5};
float2 Amplitude = {0, 0};
float Shift = 0;
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
vec4 Rings(vec2 uv) {
  vec2 aspect = vec2(Scale.x / Scale.y, 1.0);
  float r = length((uv - Center) * aspect) * Scale.y;
  return texture(Background, uv + Amplitude * (MaskWeight(uv) * sin(kTwoPi * (r - Shift))));
}
}

// Over the slide's picture, on the grid over the corner points.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Rings(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Rings(v_TexCoord0); } }
  }
}
