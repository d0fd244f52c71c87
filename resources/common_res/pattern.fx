// Pattern: a tiled picture laid over the slide. coord_transf takes the
// picture's texture coordinates to pattern tiles (row vectors: u M11 +
// v M21, u M12 + v M22), offset moves the tiles; the pattern wraps, so a
// negative factor mirrors it. scale is the tile's aspect (width / height):
// the turn happens in a space where the tile is square, so a turned tile
// keeps its proportions (a square tile, or no turn, is the plain product).
// The pattern's colour times mix_color.rgb covers the slide by the
// pattern's alpha x mix_color.a x the mask's brightness (white where none
// is bound): mix_color.a 0 gives the picture back.
float4 Scale = {1, 1, 1, 1};
float4 mix_color = {1, 1, 1, 1};
float2 scale = {1, 1};
float2 offset = {0, 0};
float4 coord_transf = {1, 0, 0, 1};
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
texture Mask { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
texture Pattern { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Wrap; AddressV = Wrap; }

code {
float MaskWeight(vec2 uv) {
  vec4 m = texture(Mask, uv);
  return clamp(m.a * dot(m.rgb, vec3(0.299, 0.587, 0.114)), 0.0, 1.0);
}

vec4 Brush(vec2 uv) {
  float k = scale.y != 0.0 ? scale.x / scale.y : 1.0;
  k = k > 0.0 ? k : 1.0;
  vec2 q = vec2(uv.x * k, uv.y);
  vec2 p = vec2(q.x * coord_transf.x + q.y * coord_transf.z, q.x * coord_transf.y + q.y * coord_transf.w);
  p = p / vec2(k, 1.0) + offset;
  vec4 c = texture(Pattern, p);
  vec4 b = texture(Background, uv);
  float a = clamp(c.a * mix_color.a * MaskWeight(uv), 0.0, 1.0);
  return vec4(mix(b.rgb, c.rgb * mix_color.rgb, a), b.a);
}
}

// Over the slide's picture.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Brush(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Brush(v_TexCoord0); } }
  }
}
