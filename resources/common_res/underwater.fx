// Underwater: the picture seen through moving water. Two crossing wave
// trains push every texel by at most `amplitude` texture units on each
// axis; at amplitude 0 the picture comes through unchanged. The mask's
// brightness (white where none is bound) sets how much of the push applies.
//
// frequency: waves per texture unit across and down (the width's count
// includes the picture's aspect, so the waves are round); time: the phase.
float2 frequency = {17.6, 9.9};
float amplitude = 0.00625;
float time = 0;
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
vec4 Underwater(vec2 uv) {
  // Scale.y is 1 / texture scale: a larger scale gives longer waves.
  vec2 p = uv * frequency * Scale.y * kTwoPi;
  // Each component mixes two waves with weights adding up to 1.
  vec2 push = vec2(0.6 * sin(p.y + time) + 0.4 * sin(0.7 * p.x + 0.5 * p.y + 1.3 * time),
                   0.6 * cos(p.x + 0.9 * time) + 0.4 * sin(0.8 * p.y - 0.4 * p.x + 1.1 * time));
  return texture(Background, uv + push * (amplitude * MaskWeight(uv)));
}
}

// Over the slide's picture.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Underwater(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Underwater(v_TexCoord0); } }
  }
}
