// Rotation: the picture turned about the centre. With q the offset of a
// texel from the centre in units of the picture's height (aspect true),
// the texel shows the picture at q x coord_transf (row vectors: the
// turn, stretched along an ellipse), tinted by mix_color.rgb and laid
// over the picture by mix_color.a. The identity transform gives the
// picture back. The mask's brightness (white where none is bound) scales
// how much of the turned picture is laid over.
//
// coord_transf: (T11, T12, T21, T22); offset: minus the centre in texture
// coordinates; Scale.xy = (aspect, 1) / texture scale.
float4 coord_transf = {1, 0, 0, 1};
float2 offset = {-0.5, -0.5};
float4 mix_color = {1, 1, 1, 1};
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
vec4 Rotation(vec2 uv) {
  vec2 aspect = vec2(Scale.x / Scale.y, 1.0);
  vec2 q = (uv + offset) * aspect;
  vec2 turned = vec2(q.x * coord_transf.x + q.y * coord_transf.z, q.x * coord_transf.y + q.y * coord_transf.w);
  vec4 over = texture(Background, turned / aspect - offset) * vec4(mix_color.rgb, 1.0);
  return mix(texture(Background, uv), over, clamp(mix_color.a * MaskWeight(uv), 0.0, 1.0));
}
}

// Over the slide's picture.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Rotation(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Rotation(v_TexCoord0); } }
  }
}
