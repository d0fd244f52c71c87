// The static animation: its rectangle with the current frame, tinted and
// faded by Color. The vertex colour is left out: the rectangle's vertices
// carry the same colour, which would tint it twice.
//
// Texture: the frame. Color: the colour (rgb) and its opacity (a).
float4 Color = {1, 1, 1, 1};
texture Texture { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }

technique Blend_Normal {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    CullMode = None;
    ZEnable = false;
    fragment { void main() { dp_Color = texture(Texture, v_TexCoord0) * Color; } }
  }
}
