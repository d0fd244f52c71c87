// Move: the slide shifted. Every texel is read at uv + Direction x the
// mask's brightness (white where none is bound), so the picture moves by
// -Direction (texture units), mirrored at the edges. Direction 0 gives the
// picture back.
float4 Scale = {1, 1, 1, 1};
float2 Direction = {0, 0};
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
texture Mask { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }

code {
float MaskWeight(vec2 uv) {
  vec4 m = texture(Mask, uv);
  return clamp(m.a * dot(m.rgb, vec3(0.299, 0.587, 0.114)), 0.0, 1.0);
}

vec4 Move(vec2 uv) { return texture(Background, uv + Direction * MaskWeight(uv)); }
}

// Over the slide's picture.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Move(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Move(v_TexCoord0); } }
  }
}
