// Text sprites: the stored picture of a text on its quad, in the vertex
// colour (the sprite colour, the opacity and the time line's fade).
//
// Texture1: the picture. TexShift: where the scrolling text's box starts
// in the picture (u, v), in pictures; outside the picture it is clear.
texture Texture1 { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
float2 TexShift = {0, 0};

// The picture filling the quad.
technique CommonVretexColor {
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

// The picture moved through the box by the shift, once: the range is
// tested here, since a clamped lookup would smear the picture's edge.
technique ScrollText {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    CullMode = None;
    ZEnable = false;
    fragment {
      void main() {
        vec2 p = v_TexCoord0 + TexShift;
        bool inside = all(greaterThanEqual(p, vec2(0.0))) && all(lessThanEqual(p, vec2(1.0)));
        dp_Color = inside ? texture(Texture1, p) * v_Diffuse : vec4(0.0);
      }
    }
  }
}
