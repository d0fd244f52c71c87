// Glow: sprites drawn into a glow target, the target laid over the picture
// drawn so far, then the sprites themselves.
//
// Texture1: the sprite or glow texture (Blend_Max, Common), or the picture
// drawn so far (Blend_Screen, Blend_Normal). Texture2: the glow target.
// BlendColor: the glow colour (rgb) and its strength (a).
float4 BlendColor = {1, 1, 1, 1};
texture Texture1 { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
texture Texture2 { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
include 60000;  // common.fxh: the blends (its Scale and Mask are unused here)

// The glow sprites into the cleared target: each texel keeps the brightest.
// The colour is weighed by its alpha, so the clear texels of a picture
// (white or any colour) glow with nothing.
technique Blend_Max {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = One;
    DestBlend = One;
    BlendOp = Max;
    CullMode = None;
    ZEnable = false;
    fragment {
      void main() {
        vec4 glow = texture(Texture1, v_TexCoord0) * v_Diffuse;
        dp_Color = vec4(glow.rgb * glow.a, glow.a);
      }
    }
  }
}

// The glow lightens the picture: screen of the picture and the coloured glow.
technique Blend_Screen {
  pass {
    AlphaBlendEnable = false;
    CullMode = None;
    ZEnable = false;
    fragment {
      void main() {
        vec4 picture = texture(Texture1, v_TexCoord0);
        vec3 glow = texture(Texture2, v_TexCoord0).rgb * BlendColor.rgb * BlendColor.a;
        dp_Color = vec4(BlendScreen(picture.rgb, glow), picture.a);
      }
    }
  }
}

// The glow colour laid over the picture where the glow covers it.
technique Blend_Normal {
  pass {
    AlphaBlendEnable = false;
    CullMode = None;
    ZEnable = false;
    fragment {
      void main() {
        vec4 picture = texture(Texture1, v_TexCoord0);
        float cover = clamp(texture(Texture2, v_TexCoord0).a * BlendColor.a, 0.0, 1.0);
        dp_Color = vec4(mix(picture.rgb, BlendColor.rgb, cover), picture.a);
      }
    }
  }
}

// The sprites themselves, alpha blended.
technique Common {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    CullMode = None;
    ZEnable = false;
    fragment { void main() { dp_Color = texture(Texture1, v_TexCoord0) * v_Diffuse; } }
  }
}
