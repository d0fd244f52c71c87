// Generator max: the glowing generators (falling stars, fireworks) draw
// their particles into one target of the screen's size and their glows
// into another (BlendMask_Max), then lay both over the picture drawn so
// far (Main). Both targets start transparent black and hold colour
// premultiplied by its coverage.
texture Texture1 { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
texture Texture2 { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
texture Texture3 { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
include 60000;  // common.fxh: BlendScreen (its Scale and Mask are unused here)

// Quads of one layer: Texture1 x the vertex colour, premultiplied; where
// quads overlap the brighter of each channel stays, so a crowd of sparks
// never adds up to white.
technique BlendMask_Max {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = One;
    DestBlend = One;
    BlendOp = Max;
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

// The picture (Texture1) screened by the glows (Texture2), and the
// particles (Texture3) over that by their coverage. Empty targets give the
// picture back.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment {
      void main() {
        vec3 under = BlendScreen(texture(Texture1, v_TexCoord0).rgb, texture(Texture2, v_TexCoord0).rgb);
        vec4 over = texture(Texture3, v_TexCoord0);
        dp_Color = vec4(over.rgb + (1.0 - over.a) * under, 1.0);
      }
    }
  }
}
