// Cloud: clouds from the cloud picture ("Background" here is that picture,
// not the slide) laid over a region of the picture, alpha-blended. (x, y)
// is the region's own coordinate, 0..1 from its first corner; the cloud
// picture is mirrored and shifted by tex_shift (x, y) x tex_shift.xy +
// tex_shift.zw, recedes towards y = 1 of that (PX_Transform narrows it
// there, PY_TransformH and PY_TransformZ crowd it there; depth 1 and
// height 0 leave it flat), scrolls by Velocity and repeats every
// 1 / Scale.xy. The cloud value v (its brightness) gives the cover
// clamp(v ^ Threshold x (1 + Density), 0, 1), coloured from ColorK2 (thin)
// to ColorK1 (thick); its alpha is the cover x the mask's brightness at the
// picture coordinate, which mask_tex_shift gives: (mask_tex_shift.y + x
// mask_tex_shift.x, mask_tex_shift.w + y mask_tex_shift.z). A black cloud
// picture covers nothing.
//
// "Main" draws the grid, whose texture coordinate is (x, y); "MainFX" the
// picture quad, whose picture coordinate is mapped back to (x, y) and
// draws nothing outside the region (nor anything at all for a region of no
// width or height).
float2 Velocity = {0, 0};
float Threshold = 1;
float Density = 0;
float3 ColorK1 = {1, 1, 1};
float3 ColorK2 = {1, 1, 1};
float4 mask_tex_shift = {1, 0, 1, 0};
float PX_Transform = 0;
float PY_TransformH = 1;
float PY_TransformZ = 0;
float4 tex_shift = {1, 1, 0, 0};
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Wrap; AddressV = Wrap; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
vec4 Cloud(vec2 region) {
  vec2 p = region * tex_shift.xy + tex_shift.zw;
  // Further away towards p.y = 1: narrower, and crowded together.
  float w = max(1.0 - PX_Transform * p.y, 1e-4);
  p.x = (p.x - 0.5) / w + 0.5;
  p.y = p.y * PY_TransformH / max(1.0 + PY_TransformZ * (1.0 - p.y), 1e-4);
  vec4 c = texture(Background, (p + Velocity) * Scale.xy);
  float v = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  float cover = clamp(pow(max(v, 0.0), max(Threshold, 1e-4)) * (1.0 + Density), 0.0, 1.0);
  vec2 m = vec2(mask_tex_shift.y + region.x * mask_tex_shift.x, mask_tex_shift.w + region.y * mask_tex_shift.z);
  return vec4(mix(ColorK2, ColorK1, cover), cover * MaskWeight(m));
}
}

// Over the slide's picture, on the grid over the corner points.
technique Main {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Cloud(v_TexCoord0); } }
  }
}

// Over the slide drawn so far, on the picture quad.
technique MainFX {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    ZEnable = false;
    CullMode = None;
    fragment {
      void main() {
        if (abs(mask_tex_shift.x) < 1e-6 || abs(mask_tex_shift.z) < 1e-6) discard;
        vec2 region = (v_TexCoord0 - mask_tex_shift.yw) / mask_tex_shift.xz;
        if (any(lessThan(region, vec2(0.0))) || any(greaterThan(region, vec2(1.0)))) discard;
        dp_Color = Cloud(region);
      }
    }
  }
}
