// Generator blend: the textured generators draw their particles into a
// private target of the screen's size (BlendMask, JoinMask), then lay that
// target over the picture (CommonTex, Blend_ScreenTex, Blend_ColorDodgeTex,
// Blend_SumTex). The target holds the particles' coverage in alpha; its
// colour is premultiplied by that coverage after BlendMask (so particles
// lie over each other by their alpha, as they would on the picture) and
// straight after JoinMask. TargetPremultiplied says which the composites
// read.
float TargetPremultiplied = 0;
texture Texture1 { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
texture Texture2 { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
include 60000;  // common.fxh: the blends (its Scale and Mask are unused here)

code {
// The light a texel of the target lays over the picture: its colour
// weighted by its coverage.
vec3 TargetLight(vec4 t) { return TargetPremultiplied > 0.5 ? t.rgb : t.rgb * t.a; }
}

// Particles of one layer: Texture1 x the vertex colour, a straight colour,
// weighted by its alpha over what the target holds (cleared to transparent
// black), the coverage growing by the same rule.
technique BlendMask {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = One;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    ZEnable = false;
    CullMode = None;
    fragment {
      void main() {
        vec4 c = texture(Texture1, v_TexCoord0) * v_Diffuse;
        dp_Color = vec4(c.rgb * c.a, c.a);
      }
    }
  }
}

// Several layers joined: colours blended over each other, the coverage the
// largest of theirs.
technique JoinMask {
  pass Colour {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    ColorWriteEnable = 7;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = texture(Texture1, v_TexCoord0) * v_Diffuse; } }
  }
  pass Coverage {
    AlphaBlendEnable = true;
    SrcBlend = One;
    DestBlend = One;
    BlendOp = Max;
    ColorWriteEnable = 8;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = texture(Texture1, v_TexCoord0) * v_Diffuse; } }
  }
}

// The target (Texture1) over the picture.
technique CommonTex {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = One;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    ZEnable = false;
    CullMode = None;
    fragment {
      void main() {
        vec4 t = texture(Texture1, v_TexCoord0);
        dp_Color = vec4(TargetLight(t), t.a);
      }
    }
  }
}

// The picture (Texture1) screened by the target (Texture2).
technique Blend_ScreenTex {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment {
      void main() {
        vec3 b = texture(Texture1, v_TexCoord0).rgb;
        vec4 t = texture(Texture2, v_TexCoord0);
        dp_Color = vec4(BlendScreen(b, TargetLight(t)), 1.0);
      }
    }
  }
}

// The picture (Texture1) dodged by the target (Texture2).
technique Blend_ColorDodgeTex {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment {
      void main() {
        vec3 b = texture(Texture1, v_TexCoord0).rgb;
        vec4 t = texture(Texture2, v_TexCoord0);
        dp_Color = vec4(BlendColorDodge(b, TargetLight(t)), 1.0);
      }
    }
  }
}

// The target (Texture1) added to the picture; the picture's alpha stays.
technique Blend_SumTex {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = One;
    DestBlend = One;
    BlendOp = Add;
    ZEnable = false;
    CullMode = None;
    fragment {
      void main() {
        dp_Color = vec4(TargetLight(texture(Texture1, v_TexCoord0)), 0.0);
      }
    }
  }
}
