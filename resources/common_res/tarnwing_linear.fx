// Tarnwing, linear: bands across Direction, one texture scale apart,
// each texel pushed along Direction by |Direction| x sin(2 pi (x - Shift)),
// x its distance along the direction in texture scales (aspect true). One
// period of Shift moves the bands on by one band, so the wrap of Shift
// from 1 to 0 shows no jump. At Direction 0 the picture comes through
// unchanged. The mask's brightness (white where none is bound) sets how
// much of the push applies.
//
// Direction: the unit direction (y down) times the push, in units of the
// picture's height; Scale.xy = (aspect, 1) / texture scale.
float2 Direction = {0, 0};
float Shift = 0;
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
vec4 Bands(vec2 uv) {
  vec2 aspect = vec2(Scale.x / Scale.y, 1.0);
  float push = length(Direction);
  vec2 along = push > 1e-7 ? Direction / push : vec2(1.0, 0.0);
  float x = dot(uv * aspect, along) * Scale.y;
  return texture(Background, uv + Direction * (MaskWeight(uv) * sin(kTwoPi * (x - Shift))) / aspect);
}
}

// Over the slide's picture, on the grid over the corner points.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Bands(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Bands(v_TexCoord0); } }
  }
}
