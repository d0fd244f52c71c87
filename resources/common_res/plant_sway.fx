// Plant sway: the plant's picture bent sideways. The bottom edge (v = 1)
// stays where it is and the top edge swings furthest: a wave running up the
// stem (WMagnitude, Frequency) plus a sway of the whole plant (BMagnitude),
// both driven by Time. Time is used only through sines, so the object hands
// it over wrapped by a full turn. The sample is tinted by color.
float Time;
float Frequency;
float WMagnitude;
float BMagnitude;
float4 color = {1, 1, 1, 1};
texture Texture { MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; AddressU = Clamp; AddressV = Clamp; }

technique Main {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    ZEnable = false;
    CullMode = None;
    fragment {
      void main() {
        vec2 uv = v_TexCoord0;
        float shift = (1.0 - uv.y) * (WMagnitude * sin(Frequency * uv.y + Time) + BMagnitude * sin(Time));
        dp_Color = texture(Texture, vec2(uv.x + shift, uv.y)) * color;
      }
    }
  }
}
