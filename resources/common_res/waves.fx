// Waves: straight waves running across the picture. Each texel is pushed
// along direction_n by at most `amplitude` texture units; at amplitude 0
// the picture comes through unchanged. The mask's brightness (white where
// none is bound) sets how much of the push applies.
//
// direction: against the travel of the waves (unit, y down); frequency:
// waves per texture unit of the picture's height; time: the phase.
float2 direction = {-1, 0};
float2 direction_n = {0, 1};
float frequency = 38.46;
float amplitude = 0.0125;
float time = 0;
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
vec4 Waves(vec2 uv) {
  // Scale.xy = (aspect, 1) / texture scale: the same unit across and down,
  // so the crests stay straight and square to the direction.
  vec2 p = uv * Scale.xy;
  float phase = kTwoPi * frequency * dot(p, direction) + time;
  return texture(Background, uv + direction_n * (amplitude * MaskWeight(uv) * sin(phase)));
}
}

// Over the slide's picture.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Waves(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Waves(v_TexCoord0); } }
  }
}
