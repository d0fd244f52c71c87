// Bend: the picture bent about Center. Each texel turns about the centre
// by an angle that grows with its distance x across from it (in texture
// scales, aspect true): Angle x x x (1 + Bend x |x|), so a line through
// the centre curves away on both sides and Bend makes it curve faster
// further out. At Angle 0 the picture comes through unchanged. The mask's
// brightness (white where none is bound) sets how much of the turn applies.
//
// Over the grid ("Main") and over the picture quad ("MainFX") alike,
// v_TexCoord0 is the picture's texture coordinate.
float2 Center = {0.5, 0.5};
float Angle = 0;
float Bend = 0;
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
include 60000;  // common.fxh: Scale, Mask, kTwoPi, MaskWeight

code {
vec4 Bent(vec2 uv) {
  vec2 aspect = vec2(Scale.x / Scale.y, 1.0);
  vec2 q = (uv - Center) * aspect;
  float x = q.x * Scale.y;
  float a = Angle * MaskWeight(uv) * x * (1.0 + Bend * abs(x));
  float c = cos(a), s = sin(a);
  // The texel shows what the turn brought here: turned back.
  vec2 from = vec2(c * q.x + s * q.y, c * q.y - s * q.x);
  return texture(Background, Center + from / aspect);
}
}

// Over the slide's picture, on the grid over the corner points.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Bent(v_TexCoord0); } }
  }
}

// Over the slide drawn so far (the captured scene).
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Bent(v_TexCoord0); } }
  }
}
