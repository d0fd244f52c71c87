// Gaussian blur of the glow surfaces, one direction per pass. The picture
// is drawn at a reduced size, blurred vertically then horizontally; every
// extra round repeats both. Point sampling at texel centres keeps the
// kernel exact and symmetric; the edges clamp.
texture Texture { MinFilter = Point; MagFilter = Point; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
float TexW = 256;
float TexH = 256;

code {
// 9 taps: the binomial weights of row 8 of Pascal's triangle, summing to 1.
const float kWeights[5] = float[5](70.0 / 256.0, 56.0 / 256.0, 28.0 / 256.0, 8.0 / 256.0, 1.0 / 256.0);

vec4 Blur(vec2 uv, vec2 texel) {
  vec4 sum = texture(Texture, uv) * kWeights[0];
  for (int i = 1; i < 5; ++i) {
    sum += texture(Texture, uv + texel * float(i)) * kWeights[i];
    sum += texture(Texture, uv - texel * float(i)) * kWeights[i];
  }
  return sum;
}
}

// The first vertical pass reads the freshly drawn picture.
technique GaussianBlurVFirst {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Blur(v_TexCoord0, vec2(0.0, 1.0 / TexH)); } }
  }
}

technique GaussianBlurH {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Blur(v_TexCoord0, vec2(1.0 / TexW, 0.0)); } }
  }
}

technique GaussianBlurV {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = Blur(v_TexCoord0, vec2(0.0, 1.0 / TexH)); } }
  }
}
