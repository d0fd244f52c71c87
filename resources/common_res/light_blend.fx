// Light blend: a colour blended over the picture. C is BlendColor.rgb; its
// opacity a is BlendColor.a x the mask's brightness (white where none is
// bound); B is the slide drawn so far (Background). Normal blends C over
// the target; the others write B mixed with the blend of B and C by a.
// Opacity 0 gives the picture back.
float4 BlendColor = {0, 0, 0, 0};
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight, the blends

code {
float Opacity(vec2 uv) { return clamp(BlendColor.a * MaskWeight(uv), 0.0, 1.0); }

vec3 Slide(vec2 uv) { return texture(Background, uv).rgb; }
}

technique Blend_Normal {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = vec4(BlendColor.rgb, Opacity(v_TexCoord0)); } }
  }
}

technique Blend_Screen {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment {
      void main() {
        vec3 B = Slide(v_TexCoord0);
        vec3 C = BlendColor.rgb;
        dp_Color = vec4(mix(B, BlendScreen(B, C), Opacity(v_TexCoord0)), 1.0);
      }
    }
  }
}

technique Blend_ColorDodge {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment {
      void main() {
        vec3 B = Slide(v_TexCoord0);
        vec3 C = BlendColor.rgb;
        dp_Color = vec4(mix(B, BlendColorDodge(B, C), Opacity(v_TexCoord0)), 1.0);
      }
    }
  }
}

technique Linear_Dodge {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment {
      void main() {
        vec3 B = Slide(v_TexCoord0);
        dp_Color = vec4(mix(B, min(B + BlendColor.rgb, 1.0), Opacity(v_TexCoord0)), 1.0);
      }
    }
  }
}

technique Blend_Sum {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment {
      void main() {
        vec3 B = Slide(v_TexCoord0);
        dp_Color = vec4(min(B + Opacity(v_TexCoord0) * BlendColor.rgb, 1.0), 1.0);
      }
    }
  }
}
