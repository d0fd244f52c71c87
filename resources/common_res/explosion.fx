// Explosion: a burst of light added to the picture. A gradient picture
// (rim on the left, core on the right) is read across its width by the
// height h of the burst at each point: 1 at the centre, 0 from the middle
// of the quad's edges on, the rim torn by a noise picture.
//
// The noise is read at two offsets, the previous burst's (noise_shift.xy)
// and the current one's (zw), weighed by time = (f, 1 - f) over the burst's
// second, so the one turns into the other and nothing jumps when a burst
// changes. noise_params: how much the noise weighs on the height (x), how
// far it tears the rim (y), and the height over which the burst turns
// opaque (z). Fading out (phase_3rd = (p, 1 - p)) dissolves the low noise
// first; fading in (phase_1st from 2 down to 0) makes the core white-hot.
float3 color1 = {1, 1, 1};
float3 color2 = {0, 0, 0};
float4 noise_shift;
float3 noise_params = {0.79, 0.15, 0.42};
float2 time = {0, 1};
float2 phase_3rd = {0, 1};
float phase_1st;
texture GradientTex { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; }
texture NoiseTex { MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Wrap; AddressV = Wrap; }

technique Main {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = One;
    BlendOp = Add;
    ZEnable = false;
    CullMode = None;
    fragment {
      void main() {
        vec2 uv = v_TexCoord0;
        float n = texture(NoiseTex, uv + noise_shift.xy).r * time.y + texture(NoiseTex, uv + noise_shift.zw).r * time.x;
        // 0 at the centre, 1 at the middle of an edge.
        float r = length((uv - 0.5) * 2.0) + (n - 0.5) * 2.0 * noise_params.y;
        float h = clamp(clamp(1.0 - r, 0.0, 1.0) * mix(1.0, 2.0 * n, clamp(noise_params.x, 0.0, 1.0)), 0.0, 1.0);
        h = clamp(h - phase_3rd.x * (1.0 - n), 0.0, 1.0);
        vec4 g = texture(GradientTex, vec2(h, 0.5));
        vec3 rgb = g.rgb * mix(color2, color1, h);
        rgb = mix(rgb, vec3(1.0), clamp(phase_1st / 2.0, 0.0, 1.0) * h);
        float alpha = g.a * smoothstep(0.0, max(noise_params.z, 1.0 / 255.0), h) * phase_3rd.y * v_Diffuse.a;
        dp_Color = vec4(rgb, alpha);
      }
    }
  }
}
