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
float4 Scale = {1, 1, 1, 1};
float2 bg_scale_factor = {1, 0.5625};
float2 center = {0.5, 0.5};
float frequency = 166.67;
float amplitude = 0.0125;
float time = 0;
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
texture Mask { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }

code {
const float kTwoPi = 6.2831853;

float MaskWeight(vec2 uv) {
  vec4 m = texture(Mask, uv);
  return clamp(m.a * dot(m.rgb, vec3(0.299, 0.587, 0.114)), 0.0, 1.0);
}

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
