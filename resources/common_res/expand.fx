// Expand: a lens around Center that magnifies the picture (amplitude.x) or
// shrinks it (amplitude.y), strongest at the centre and fading with the
// distance from it. At amplitude (0, 0) the picture comes through
// unchanged. The mask's brightness (white where none is bound) sets how
// much of the lens applies.
//
// Center: in texture coordinates; Scale.xy = (aspect, 1) / texture scale,
// so the lens is round and reaches about one texture scale.
float2 Center = {0.5, 0.5};
float2 amplitude = {0, 0};
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
vec4 Expand(vec2 uv) {
  vec2 aspect = vec2(Scale.x / Scale.y, 1.0);
  float r = length((uv - Center) * aspect) * Scale.y;
  float w = exp(-4.0 * r * r) * MaskWeight(uv);
  // Sampling nearer the centre magnifies, further out shrinks; never
  // through the centre to the other side.
  float f = max(1.0 + (amplitude.y - amplitude.x) * w, 0.0);
  return texture(Background, Center + (uv - Center) * f);
}
}

// Over the slide's picture.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Expand(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Expand(v_TexCoord0); } }
  }
}
