// Light: the picture brightened by a flickering light. Each texel's colour
// grows by the factor 1 + multiplier x the mask's brightness (white where
// none is bound), so multiplier 0 gives the picture back.
float multiplier = 0;
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
vec4 Light(vec2 uv) {
  vec4 c = texture(Background, uv);
  return vec4(c.rgb * (1.0 + multiplier * MaskWeight(uv)), c.a);
}
}

// Over the slide's picture.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Light(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Light(v_TexCoord0); } }
  }
}
