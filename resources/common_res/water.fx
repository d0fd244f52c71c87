// Water: the picture seen through a rippling surface. A tileable bump
// picture (red and green: the surface's slope across and down, 128 flat)
// lies on a plane that recedes towards the top of the picture, scrolls by
// Scroll (Direction2 x the time, less whole tiles) and ripples with waves
// of wave vector Direction1 and phase Time. Its slope, turned and scaled by BampTrans, shifts the
// picture lookup, so no texel moves further than the bump scale; Vhalf
// shades the slopes that face away from the light by Shadows; Color tints
// the result. The mask's brightness (white where none is bound) sets how
// much of all this applies.
//
// Identity: BampTrans 0, Shadows 0, Color white. Time enters the ripples
// only as a phase (period 2 pi), so each of Time and Scroll comes wrapped
// by its own period and the picture never jumps.
float4 BampTrans = {0.02, 0, 0, 0.02};
float3 P1 = {-0.998, -1, -0.998};
float3 P2 = {1, 1.032672, 1};
float Time = 0;
float2 Direction1 = {-34.82, -29.218};
float2 Direction2 = {-0.0019151, -0.001607};
float2 Scroll = {0, 0};
float Shadows = 0;
float3 Vhalf = {0.44721, 0.89443, 0};
float3 Color = {1, 1, 1};
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight
texture BumpMap { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Wrap; AddressV = Wrap; }

code {
vec4 Water(vec2 uv) {
  // Row v lies at depth z on the plane: 1 at the bottom edge, growing
  // towards the top (P2.y + P1.y stays above 0 for the curves the effect
  // hands over). Across, the plane shrinks by z; down, its coordinate is
  // 1 - (1 - v) z, which is v itself on a flat surface.
  float z = P2.y / max(P2.y + P1.y * (1.0 - uv.y), 1e-4);
  vec2 plane = vec2((uv.x - 0.5) * z, 1.0 - (1.0 - uv.y) * z) * Scale.xy;
  float phase = dot(Direction1, plane) + Time;
  vec2 q = plane + Scroll + 0.04 * vec2(sin(phase), cos(phase));
  vec2 slope = texture(BumpMap, q).rg * 2.0 - 1.0;
  slope /= max(length(slope), 1.0);
  // Row vectors, as the old bump-environment matrix: du (x, y) + dv (z, w).
  vec2 shift = slope.x * BampTrans.xy + slope.y * BampTrans.zw;
  // Far ripples are smaller on the screen as well.
  float mask = MaskWeight(uv);
  float w = mask / z;
  vec4 c = texture(Background, uv + shift * w);
  // BampTrans turns and scales: its rows are as long as the bump scale.
  float bs = length(BampTrans.xy);
  vec2 turned = bs > 0.0 ? shift / bs : vec2(0.0);
  float facing = dot(normalize(vec3(-turned, 1.0)), Vhalf);
  float shade = 1.0 - Shadows * clamp(-facing, 0.0, 1.0) * w;
  c.rgb *= shade * mix(vec3(1.0), Color, mask);
  return c;
}
}

// Over the slide's picture.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Water(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Water(v_TexCoord0); } }
  }
}
