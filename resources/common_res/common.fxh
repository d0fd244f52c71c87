// Shared by the background effects and the blends, which include it by its
// id in the module (include 60000;): the texture scale the effect base
// sets, the mask, their helpers, and the blend formulas.
float4 Scale = {1, 1, 1, 1};
texture Mask { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }

code {
const float kTwoPi = 6.2831853;

// How much of the effect applies at uv: the mask's brightness times its
// alpha, 1 where no mask is bound (an unbound texture reads opaque white).
float MaskWeight(vec2 uv) {
  vec4 m = texture(Mask, uv);
  return clamp(m.a * dot(m.rgb, vec3(0.299, 0.587, 0.114)), 0.0, 1.0);
}

// The picture b screened by the colour c: never darker than either.
vec3 BlendScreen(vec3 b, vec3 c) { return 1.0 - (1.0 - b) * (1.0 - c); }

// The picture b dodged by the colour c: b / (1 - c), at most 1; the divisor
// stops at one step of an 8-bit channel, so a white c never divides by 0.
vec3 BlendColorDodge(vec3 b, vec3 c) { return min(b / max(1.0 - c, vec3(1.0 / 255.0)), 1.0); }
}
