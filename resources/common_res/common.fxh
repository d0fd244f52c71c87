// Shared by the background effects, which include it by its id in the
// module (include 60000;): the texture scale the effect base sets, the
// mask, and their helpers.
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
}
