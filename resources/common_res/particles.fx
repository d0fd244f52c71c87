// Particles: textured quads tinted by their vertex colour, blended over the
// slide; the glow, the particles' blurred picture laid over the slide in
// the glow colour; and a line's picture multiplied over the slide. Texture0
// is the particle picture for the quads, the blurred picture for the glow
// and the line's picture for the multiply; it repeats, so line strips tile
// it.
texture Texture0 { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Wrap; AddressV = Wrap; }
// The slide drawn so far (the screen glow and the multiply).
texture Background { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
include 60000;  // common.fxh: the blends (its Scale and Mask are unused here)
float3 GlowColor = {1, 1, 0};
float GlowBrightness = 2;
// 1 multiplies by the line's picture, 0 leaves the slide as it was.
float MultiplyAmount = 1;

code {
// How much glow a texel of the blurred picture gives: its coverage made
// brighter, at most full.
float GlowStrength(vec2 uv) { return clamp(GlowBrightness * texture(Texture0, uv).a, 0.0, 1.0); }
}

// The default: ordinary transparency.
technique BlendNormal {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    CullMode = None;
    ZEnable = false;
    fragment { void main() { dp_Color = texture(Texture0, v_TexCoord0) * v_Diffuse; } }
  }
}

// Light adds up where particles overlap.
technique BlendSum {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = One;
    CullMode = None;
    ZEnable = false;
    fragment { void main() { dp_Color = texture(Texture0, v_TexCoord0) * v_Diffuse; } }
  }
}

// The glow colour laid over the slide where the blurred picture covers it.
technique DrawGlowNormal {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    CullMode = None;
    ZEnable = false;
    fragment { void main() { dp_Color = vec4(GlowColor, GlowStrength(v_TexCoord0)); } }
  }
}

// The glow screened onto the slide drawn so far: never darker than it.
technique DrawGlowScreen {
  pass {
    AlphaBlendEnable = false;
    CullMode = None;
    ZEnable = false;
    fragment {
      void main() {
        vec3 glow = GlowColor * GlowStrength(v_TexCoord0);
        vec3 background = texture(Background, v_TexCoord0).rgb;
        dp_Color = vec4(BlendScreen(background, glow), 1.0);
      }
    }
  }
}

// The slide drawn so far multiplied by a line's picture. The picture starts
// transparent black and the strip is blended into it normally, so a texel
// holds colour x a with alpha a x a: where it is empty the factor is 1, an
// opaque texel multiplies by its colour, and one between by as much of its
// colour as it covers.
technique BlendMultiplay {
  pass {
    AlphaBlendEnable = false;
    CullMode = None;
    ZEnable = false;
    fragment {
      void main() {
        vec4 line = texture(Texture0, v_TexCoord0);
        vec3 m = clamp(line.rgb + 1.0 - sqrt(line.a), 0.0, 1.0);
        vec3 background = texture(Background, v_TexCoord0).rgb;
        dp_Color = vec4(background * mix(vec3(1.0), m, MultiplyAmount), 1.0);
      }
    }
  }
}
