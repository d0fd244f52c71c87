// Light: the picture brightened by a flickering light. Each texel's colour
// grows by the factor 1 + multiplier x the mask's brightness (white where
// none is bound), so multiplier 0 gives the picture back.
float4 Scale = {1, 1, 1, 1};
float multiplier = 0;
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
texture Mask { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }

code {
float MaskWeight(vec2 uv) {
  vec4 m = texture(Mask, uv);
  return clamp(m.a * dot(m.rgb, vec3(0.299, 0.587, 0.114)), 0.0, 1.0);
}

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
