// Text: the stored picture of a text on its quad, moved by a shift, in the
// vertex colour (the appearance's colour, opacity and the time line's
// fade), or as its drop shadow in one colour.
//
// Texture: the picture. Shift: how far the picture is moved across the
// quad, in texture units; outside the picture it is clear, never repeated
// or smeared. Color: the shadow's colour and opacity.
texture Texture { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
float2 Shift = {0, 0};
float4 Color = {0, 0, 0, 1};

code {
  vec4 Moved(vec2 uv) {
    vec2 p = uv - Shift;
    bool inside = all(greaterThanEqual(p, vec2(0.0))) && all(lessThanEqual(p, vec2(1.0)));
    return inside ? texture(Texture, p) : vec4(0.0);
  }
}

technique Main {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    CullMode = None;
    ZEnable = false;
    fragment { void main() { dp_Color = Moved(v_TexCoord0) * v_Diffuse; } }
  }
}

// The picture's coverage in the shadow's colour.
technique Shadow {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    CullMode = None;
    ZEnable = false;
    fragment { void main() { dp_Color = vec4(Color.rgb, Color.a * Moved(v_TexCoord0).a * v_Diffuse.a); } }
  }
}
