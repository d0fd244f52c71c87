// Background copy: the slide drawn again, shifted by offset (texture
// units: a positive x moves the copy right, a positive y down) and
// wrapped, so what leaves one edge comes in at the other. The wrap is
// taken in the program and the picture sampled mirrored, so an offset of
// 0 (or a whole picture) gives the picture back texel for texel. The
// mask's brightness (white where none is bound) sets how much of the copy
// shows.
float4 Scale = {1, 1, 1, 1};
float2 offset = {0, 0};
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
texture Mask { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }

code {
float MaskWeight(vec2 uv) {
  vec4 m = texture(Mask, uv);
  return clamp(m.a * dot(m.rgb, vec3(0.299, 0.587, 0.114)), 0.0, 1.0);
}

// A lookup that rounding puts a hair below a whole picture wraps to the
// first texel, as one exactly on it does: the seam never shows the last
// column where the first belongs (pictures up to 16384 texels).
const float kSeam = 1.0 / 16384.0;

vec4 Copy(vec2 uv) {
  vec2 p = uv - offset;
  p -= floor(p + kSeam);
  vec4 b = texture(Background, uv);
  return mix(b, texture(Background, p), MaskWeight(uv));
}
}

// Over the slide's picture.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Copy(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Copy(v_TexCoord0); } }
  }
}
