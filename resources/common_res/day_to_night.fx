// Day to night: the picture turned towards a night look. It is mixed
// towards its own grey by Disaturate, multiplied by mul_color.rgb and
// soft-lit by soft_light_color.rgb with the weight soft_light_color.a; the
// result is mixed over the picture by Fade times the mask's brightness
// (white where none is bound). Identity: Fade 0.
float4 mul_color = {1, 1, 1, 1};
float4 soft_light_color = {0, 0, 0, 0};
float Fade = 0;
float Disaturate = 0;
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
// The soft-light blend of s over b (the compositing standard's form).
vec3 SoftLight(vec3 b, vec3 s) {
  vec3 d = mix(sqrt(b), ((16.0 * b - 12.0) * b + 4.0) * b, step(b, vec3(0.25)));
  return mix(b - (1.0 - 2.0 * s) * b * (1.0 - b), b + (2.0 * s - 1.0) * (d - b), step(0.5, s));
}

vec4 Night(vec2 uv) {
  vec4 c = texture(Background, uv);
  float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  vec3 n = mix(c.rgb, vec3(grey), clamp(Disaturate, 0.0, 1.0)) * clamp(mul_color.rgb, 0.0, 1.0);
  n = mix(n, SoftLight(n, clamp(soft_light_color.rgb, 0.0, 1.0)), clamp(soft_light_color.a, 0.0, 1.0));
  return vec4(mix(c.rgb, n, clamp(Fade * MaskWeight(uv), 0.0, 1.0)), c.a);
}
}

// Over the slide's picture (the grid's region).
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Night(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Night(v_TexCoord0); } }
  }
}
