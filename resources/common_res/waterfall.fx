// Waterfall: falling water over the grid region of the slide. Noise bends
// the picture: each texel is read at uv + (NoiseMap(uv x bump_scale +
// noise_shift).rg x 2 - 1) x noise_amplitude x the mask's brightness
// (white where none is bound). ColorWaves lays base_color over the region,
// alpha-blended, where the picture read at uv + shift is brighter than
// treshold, by transluency: drawn once per wave, the bright streaks slide
// along the direction, tinted, fading in and out. ColorWaves reads neither
// NoiseMap nor bump_scale (set only for the noise pass). Main and MainFX
// give the picture back. Nothing changes with noise_amplitude 0 and no
// wave drawn.
float4 Scale = {1, 1, 1, 1};
float2 noise_shift = {0, 0};
float2 bump_scale = {1, 1};
float noise_amplitude = 0;
float2 shift = {0, 0};
float3 base_color = {0, 0, 0};
float treshold = 1;
float transluency = 0;
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Mirror; AddressV = Mirror; }
texture Mask { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
texture NoiseMap { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Wrap; AddressV = Wrap; }

code {
float MaskWeight(vec2 uv) {
  vec4 m = texture(Mask, uv);
  return clamp(m.a * dot(m.rgb, vec3(0.299, 0.587, 0.114)), 0.0, 1.0);
}
}

technique Noise {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment {
      void main() {
        vec2 uv = v_TexCoord0;
        vec2 bend = texture(NoiseMap, uv * bump_scale + noise_shift).rg * 2.0 - 1.0;
        dp_Color = texture(Background, uv + bend * (noise_amplitude * MaskWeight(uv)));
      }
    }
  }
}

technique ColorWaves {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    ZEnable = false;
    CullMode = None;
    fragment {
      void main() {
        vec2 uv = v_TexCoord0;
        float lum = dot(texture(Background, uv + shift).rgb, vec3(0.299, 0.587, 0.114));
        float bright = clamp((lum - treshold) / max(1.0 - treshold, 1.0 / 255.0), 0.0, 1.0);
        dp_Color = vec4(base_color, clamp(transluency * MaskWeight(uv) * bright, 0.0, 1.0));
      }
    }
  }
}

// Over the slide's picture, unchanged.
technique Main {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = texture(Background, v_TexCoord0); } }
  }
}

// Over the slide drawn so far, unchanged.
technique MainFX {
  pass {
    AlphaBlendEnable = false;
    ZEnable = false;
    CullMode = None;
    fragment { void main() { dp_Color = texture(Background, v_TexCoord0); } }
  }
}
