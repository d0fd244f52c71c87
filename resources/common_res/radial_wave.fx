// Radial wave: rings around center. Each texel is pushed away from the
// centre or towards it by amplitude x sin(2 pi frequency r - time), r its
// distance from the centre; at amplitude 0 the picture comes through
// unchanged. The mask's brightness (white where none is bound) sets how
// much of the push applies.
//
// bg_scale_factor: distances are measured as (du, dv) x bg_scale_factor,
// so (1, height / width) makes the rings round and measures them in
// picture widths; frequency: rings per such unit; amplitude: in the same
// unit; time: the phase, growing for rings that run outward.
float2 bg_scale_factor = {1, 0.5625};
float2 center = {0.5, 0.5};
float frequency = 166.67;
float amplitude = 0.0125;
float time = 0;
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
vec4 RadialWave(vec2 uv) {
  vec2 factor = max(abs(bg_scale_factor), vec2(1e-6));
  vec2 d = (uv - center) * factor;
  float r = length(d);
  vec2 away = r > 1e-6 ? d / r : vec2(0.0);
  float push = amplitude * MaskWeight(uv) * sin(kTwoPi * frequency * r - time);
  return texture(Background, uv + away * push / factor);
}
}

// Over the slide's picture.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = RadialWave(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = RadialWave(v_TexCoord0); } }
  }
}
