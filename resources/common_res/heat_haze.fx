// Heat haze: the picture, or the slide drawn so far, shimmering in rising
// heat. A tileable bump picture (red and green around 128: a shift across
// and down) scrolls by Offset and spans the picture bump_scale times (the
// second component includes the picture's height / width, so its texels
// are square); its shift times stenght moves the Background lookup, so no
// texel moves further than stenght. Main and MainFX apply the shift times
// the mask's brightness (white where none is bound); BumpmapDistortLow2,
// the flame layer's pass over the whole captured slide, reads no mask and
// uses the device's transforms. Identity: stenght 0.
float stenght = 0;
float2 Offset = {0, 0};
float2 bump_scale = {1, 1};
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
texture Bumpmap { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Wrap; AddressV = Wrap; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
vec2 Shift(vec2 uv) { return (texture(Bumpmap, uv * bump_scale + Offset).rg * 2.0 - 1.0) * stenght; }

vec4 Haze(vec2 uv, float weight) { return texture(Background, uv + Shift(uv) * weight); }
}

technique BumpmapDistortLow2 {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Haze(v_TexCoord0, 1.0); } }
  }
}

// Over the slide's picture (the grid's region).
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Haze(v_TexCoord0, MaskWeight(v_TexCoord0)); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Haze(v_TexCoord0, MaskWeight(v_TexCoord0)); } }
  }
}
