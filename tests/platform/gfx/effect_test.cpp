// Effects: parsing, errors with lines, included files, techniques and
// passes drawn on GL, parameters by name, state save and restore.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/effect.h"
#include "platform/gfx/log.h"
#include "platform/gfx/recording_device.h"
#include "tests/platform/gfx/gl_test_util.h"

using namespace gfx;
using namespace gfx_test;

namespace {

const char* kTwoTechniques = R"(// Two techniques with different blending.
float4 Tint = {0.25, 0, 0, 1};
float Gain = 1;
texture Picture { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }

technique Add {
  pass {
    AlphaBlendEnable = true;
    SrcBlend = One;
    DestBlend = One;
    fragment { void main() { dp_Color = Tint * Gain; } }
  }
}

technique Brightest {
  pass P0 {
    AlphaBlendEnable = true;
    BlendOp = Max;
    fragment {
      void main() { dp_Color = texture(Picture, v_TexCoord0) * Tint; }
    }
  }
}
)";

// Parameters, techniques and states keep the order of the text, so they are looked up by index
// here. Textures are numbered apart from the other parameters: Picture is parameter 2 but takes
// unit 0.
TEST(EffectParse, DeclarationsTechniquesAndPasses) {
  EffectDesc d;
  std::string err;
  ASSERT_TRUE(ParseEffect(kTwoTechniques, "TwoTech", &d, &err)) << err;
  ASSERT_EQ(d.params.size(), 3u);
  EXPECT_EQ(d.params[0].name, "Tint");
  EXPECT_EQ(d.params[0].components, 4u);
  EXPECT_EQ(d.params[0].initial, (std::vector<float>{0.25f, 0, 0, 1}));
  EXPECT_TRUE(d.params[2].texture);
  EXPECT_EQ(d.params[2].unit, 0);
  EXPECT_EQ(d.params[2].samplerStates.size(), 4u);
  ASSERT_EQ(d.techniques.size(), 2u);
  EXPECT_EQ(d.techniques[0].name, "Add");
  EXPECT_EQ(d.techniques[1].passes[0].name, "P0");
  // States are kept as pairs of a state and a number: true becomes 1, and the word Max the value
  // of its enumerator.
  EXPECT_EQ(d.techniques[1].passes[0].states,
            (std::vector<std::pair<RenderState, uint32_t>>{{RenderState::AlphaBlendEnable, 1},
                                                           {RenderState::BlendOp, uint32_t(BlendOp::Max)}}));
  EXPECT_FALSE(d.techniques[1].passes[0].hasVertex);
  // The block's line has to be kept so that compile errors inside it can be given as lines of the
  // effect's text.
  EXPECT_EQ(d.techniques[1].passes[0].fragmentLine, 19);
}

TEST(EffectParse, ErrorsNameTheEffectAndLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"technique T {\n pass {\n  Blnd = One;\n  fragment { void main() {} }\n }\n}\n",
       "effect Broken line 3: unknown render state 'Blnd'"},
      {"float4 A = {1, 2, 3, 4, 5};\ntechnique T { pass { fragment { void main() {} } } }\n",
       "effect Broken line 1: too many initial values for 'A'"},
      {"technique T {\n pass {\n  SrcBlend = Sideways;\n  fragment { void main() {} } } }\n",
       "effect Broken line 3: unknown value 'Sideways' for SrcBlend"},
      {"technique T {\n pass {\n  CullMode = None;\n }\n}\n", "effect Broken line 2: pass without a fragment program"},
      {"technique T {\n pass {\n  fragment { void main() {\n", "effect Broken line 3: code block without its closing '}'"},
      {"float X;\n", "effect Broken line 2: no technique"},
      // Compiled bytes of the old authoring tool are not effect text.
      {"\x01\x09\xff\xfe\x00\x00", "effect Broken line 1: unexpected byte 0x01"},
      {"texture A;\ntexture A;\ntechnique T { pass { fragment { void main() {} } } }\n",
       "effect Broken line 2: parameter 'A' declared twice"},
      {"technique T {\n pass { fragment { void main() {} } }\n pass { fragment { void main() {} } }\n"
       " pass { fragment { void main() {} } }\n pass { fragment { void main() {} } }\n"
       " pass { fragment { void main() {} } }\n}\n",
       "effect Broken line 6: more than 4 passes in technique 'T'"},
  };
  for (const Case& c : cases) {
    EffectDesc d;
    std::string err;
    EXPECT_FALSE(ParseEffect(c.text, "Broken", &d, &err)) << c.text;
    // Whole messages are compared, so a change to the parser's wording has to be made here as
    // well.
    EXPECT_EQ(err, c.error);
  }
}

// Gives each test a small GL device of its own. Depth testing is off, so no draw is lost to the
// depth buffer.
class GlEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dev = MakeDevice(16, 16);
    // A fatal failure in SetUp keeps gtest from running the test's body, which uses dev without
    // checking it.
    ASSERT_TRUE(dev);
    dev->SetRenderState(RenderState::ZEnable, false);
  }
  // Covers the whole 16 x 16 target once for each pass. The caller has to call Begin first, which
  // tells it the number of passes, and End afterwards.
  void DrawQuad(uint32_t passes, Effect& fx) {
    auto vb = MakeBuffer(*dev, RhwQuad(0, 0, 16, 16, 0xFFFFFFFF), kRhwColorTex);
    for (uint32_t i = 0; i < passes; ++i) {
      fx.BeginPass(i);
      DrawStrip(*dev, vb, kRhwColorTex, sizeof(RhwColorTex));
      fx.EndPass();
    }
  }
  std::unique_ptr<GlDevice> dev;
};

// Begin saves the device's states, each pass sets its own, and End puts the saved ones back. The
// two techniques blend differently on the same device, so a state left over from the first would
// show in the picture of the second.
TEST_F(GlEffectTest, TwoTechniquesBlendTheirOwnWay) {
  std::string err;
  auto fx = dev->CreateEffect(kTwoTechniques, "TwoTech", &err);
  ASSERT_TRUE(fx) << err;
  EXPECT_EQ(fx->GetCurrentTechnique(), "Add") << "the first technique is the default";

  // Additive: 0x40 + 0.25 x 255 in red.
  dev->Clear(ClearTarget, 0xFF404040, 1.0f);
  fx->SetFloat("NoSuchParameter", 3.0f);  // ignored
  fx->SetFloat("Gain", 1.0f);
  uint32_t passes = 0;
  fx->Begin(&passes, 0);
  EXPECT_EQ(passes, 1u);
  DrawQuad(passes, *fx);
  fx->Begin(&passes, 0);  // nested, after a pass changed states: the first Begin's saved states are kept
  fx->End();
  fx->End();  // a second End restores nothing more
  // Red is 64 + 63.75, about 128 or 0x80, and may round either way, so the comparison leaves some
  // room. Green and blue get nothing added and keep the background's 0x40.
  EXPECT_TRUE(Near(dev->ReadPixels(*dev->GetBackBuffer()).At(8, 8), 0xFF804040));
  EXPECT_EQ(dev->GetRenderState(RenderState::AlphaBlendEnable), 0u) << "End restores the states";
  EXPECT_EQ(dev->GetRenderState(RenderState::DestBlend), uint32_t(Blend::Zero));

  // Max with the picture: each corner keeps the brighter channel.
  EXPECT_FALSE(fx->SetTechnique("Missing"));
  EXPECT_EQ(fx->GetCurrentTechnique(), "Add");
  ASSERT_TRUE(fx->SetTechnique("Brightest"));
  // White, so that the picture's own colours reach the blending.
  fx->SetVector("Tint", {1, 1, 1, 1});
  fx->SetTexture("Picture", CornerTexture(*dev));
  dev->Clear(ClearTarget, 0xFF404040, 1.0f);
  fx->Begin(&passes, 0);
  DrawQuad(passes, *fx);
  fx->End();
  // The corners are red, green, blue and white, and each channel is the larger of the picture's
  // and the background's 0x40. Red, for example, comes out as FF 40 40.
  Pixels p = dev->ReadPixels(*dev->GetBackBuffer());
  EXPECT_EQ(p.At(1, 1), 0xFFFF4040u);
  EXPECT_EQ(p.At(14, 1), 0xFF40FF40u);
  EXPECT_EQ(p.At(1, 14), 0xFF4040FFu);
  EXPECT_EQ(p.At(14, 14), 0xFFFFFFFFu);
  EXPECT_EQ(dev->GetRenderState(RenderState::BlendOp), uint32_t(BlendOp::Add));
  EXPECT_EQ(dev->GetTexture(0), nullptr) << "the effect's texture stage is restored";
}

// The quad covers x from 0 to 8 of a picture 16 wide. Pixel 7 has its centre at 7.5 and is drawn,
// pixel 8 has it at 8.5 and stays black; a matrix that mirrored x would draw the other half.
TEST_F(GlEffectTest, VertexProgramAndMatrixParameter) {
  const char* text = R"(float4x4 Transform;
technique T {
  pass {
    CullMode = None;
    vertex {
      void main() {
        gl_Position = Transform * vec4(a_Position.xyz, 1.0);
        v_Diffuse = a_Diffuse;
      }
    }
    fragment { void main() { dp_Color = v_Diffuse; } }
  }
}
)";
  std::string err;
  auto fx = dev->CreateEffect(text, "Moved", &err);
  ASSERT_TRUE(fx) << err;
  // Row-vector matrix as computed: picture pixels to clip space.
  fx->SetMatrix("Transform", math::OrthoOffCenterLH(0, 16, 16, 0, 0, 1));
  std::vector<XyzColor> q = {{0, 16, 0, 0xFF00FF00}, {0, 0, 0, 0xFF00FF00}, {8, 16, 0, 0xFF00FF00},
                             {8, 0, 0, 0xFF00FF00}};
  dev->Clear(ClearTarget, 0xFF000000, 1.0f);
  uint32_t passes = 0;
  fx->Begin(&passes);
  fx->BeginPass(0);
  DrawStrip(*dev, MakeBuffer(*dev, q, kXyzColor), kXyzColor, sizeof(XyzColor));
  fx->EndPass();
  fx->End();
  Pixels p = dev->ReadPixels(*dev->GetBackBuffer());
  EXPECT_EQ(p.At(7, 8), 0xFF00FF00u);
  EXPECT_EQ(p.At(8, 8), 0xFF000000u);
}

// The clip planes cut an effect's draws in picture (world) coordinates as
// they cut the fixed function's, with the generated vertex program or the
// pass's own, and leave them whole again once they are off: plane 0 keeps
// x >= 10, plane 1 keeps x <= 10.
TEST_F(GlEffectTest, ClipPlanesCutEffectPassesAtX10) {
  // Generated leaves out the vertex block and Own writes one that takes its position from
  // dp_FixedPosition, so both place the quad by the projection set below.
  const char* text = R"(technique Generated {
  pass { fragment { void main() { dp_Color = v_Diffuse; } } }
}
technique Own {
  pass {
    vertex { void main() { gl_Position = dp_FixedPosition(); v_Diffuse = a_Diffuse; } }
    fragment { void main() { dp_Color = v_Diffuse; } }
  }
}
)";
  std::string err;
  auto fx = dev->CreateEffect(text, "Clipped", &err);
  ASSERT_TRUE(fx) << err;
  // Unlit, the vertices' white reaches the fragment program unchanged, and the checks can compare
  // with full white.
  dev->SetRenderState(RenderState::Lighting, false);
  dev->SetTransform(TransformState::Projection, math::OrthoOffCenterLH(0, 16, 16, 0, -5000, 5000));
  dev->SetClipPlane(0, {1, 0, 0, -10});
  dev->SetClipPlane(1, {-1, 0, 0, 10});
  const std::vector<XyzColor> q = {{0, 16, 0, 0xFFFFFFFF}, {0, 0, 0, 0xFFFFFFFF}, {16, 16, 0, 0xFFFFFFFF},
                                   {16, 0, 0, 0xFFFFFFFF}};
  const auto vb = MakeBuffer(*dev, q, kXyzColor);
  struct Case {
    uint32_t enable;
    bool leftDrawn, rightDrawn;
  };
  for (const char* technique : {"Generated", "Own"}) {
    // The enable value is a bit mask: 1 switches on plane 0 and 2 plane 1. Zero comes again at the
    // end to show that nothing of the cutting stays behind.
    for (const Case& c : {Case{0, true, true}, Case{1, false, true}, Case{2, true, false}, Case{0, true, true}}) {
      SCOPED_TRACE(std::string(technique) + " " + std::to_string(c.enable));
      ASSERT_TRUE(fx->SetTechnique(technique));
      dev->Clear(ClearTarget, 0xFF000000, 1.0f);
      // Switched on after the clear and off again after the drawing, so the planes are on for the
      // effect's draw only.
      dev->SetRenderState(RenderState::ClipPlaneEnable, c.enable);
      uint32_t passes = 0;
      fx->Begin(&passes);
      fx->BeginPass(0);
      DrawStrip(*dev, vb, kXyzColor, sizeof(XyzColor));
      fx->EndPass();
      fx->End();
      dev->SetRenderState(RenderState::ClipPlaneEnable, 0);
      const Pixels p = dev->ReadPixels(*dev->GetBackBuffer());
      EXPECT_EQ(p.At(0, 8) == 0xFFFFFFFFu, c.leftDrawn);
      EXPECT_EQ(p.At(9, 8) == 0xFFFFFFFFu, c.leftDrawn);
      EXPECT_EQ(p.At(10, 8) == 0xFFFFFFFFu, c.rightDrawn);
      EXPECT_EQ(p.At(15, 8) == 0xFFFFFFFFu, c.rightDrawn);
    }
  }
}

TEST_F(GlEffectTest, CompileErrorNamesEffectAndLine) {
  const char* text = "technique T {\n  pass {\n    fragment {\n      void main() {\n        dp_Color = nope;\n"
                     "      }\n    }\n  }\n}\n";
  std::vector<std::string> lines;
  // The sink refers to the local lines, so the old one has to be back in place before lines goes
  // out of scope. That happens before the first check.
  LogSink old = SetLogSink([&](std::string_view l) { lines.emplace_back(l); });
  std::string err;
  auto fx = dev->CreateEffect(text, "Broken", &err);
  SetLogSink(old);
  EXPECT_FALSE(fx);
  EXPECT_EQ(err.rfind("effect Broken line 5:", 0), 0u) << err;
  // The failure is logged once, in the same words the caller gets.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], err);
}

// Effects made from the same text share the compiled programs, but each has its own parameter
// values: after a's Gain is set to 0, b's is still the 1 given in the text.
TEST_F(GlEffectTest, SameEffectCompilesOnceAndSharesPrograms) {
  auto a = dev->CreateEffect(kTwoTechniques, "TwoTech");
  auto b = dev->CreateEffect(kTwoTechniques, "TwoTech");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Backend(), b->Backend());
  // Values stay per effect object.
  a->SetFloat("Gain", 0.0f);
  EXPECT_EQ(b->Floats(b->Desc().FindParam("Gain"))[0], 1.0f);
}

// Setting a value by a name of the wrong type, or with no data, has no effect and does not fail,
// so a caller need not look up an effect's parameters first. The recording device lets this be
// checked without GL.
TEST(EffectOnRecording, ZeroPassTechniqueAndUnknownNamesAreHarmless) {
  RecordingDevice dev;
  auto fx = dev.CreateEffect(kTwoTechniques, "TwoTech");
  ASSERT_TRUE(fx);
  fx->SetFloatArray("Tint", nullptr, 0);
  fx->SetTexture("Gain", nullptr);  // wrong type: ignored
  fx->SetFloat("Picture", 1.0f);    // wrong type: ignored
  float many[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  fx->SetFloatArray("Tint", many, 8);  // extra values are dropped
  // Index 0 is Tint, which has four components, so of the eight values 1 to 4 are kept.
  EXPECT_EQ(fx->Floats(0), (std::vector<float>{1, 2, 3, 4}));
  fx->BeginPass(0);  // without Begin: nothing happens
  EXPECT_EQ(dev.ActiveEffect(), nullptr);
}

}  // namespace

namespace {

// The example of the format's documentation compiles and draws.
TEST(EffectDocumentation, ExampleCompilesAndDraws) {
  // The path leads from the test data back to the source tree, so the document itself is tested
  // and not a copy that could fall behind.
  std::string path = std::string(DP_TEST_DATA_DIR) + "/../../platform/gfx/EFFECTS.md";
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f) << path;
  std::string doc;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) doc.append(buf, n);
  std::fclose(f);
  size_t at = doc.find("## Example");
  ASSERT_NE(at, std::string::npos);
  std::string text;
  size_t pos = doc.find('\n', at) + 1;
  // All lines after the heading go to the compiler, not only the indented ones, so the example has
  // to stay the last thing in the document unless what follows is effect text too.
  while (pos < doc.size()) {
    size_t end = doc.find('\n', pos);
    std::string line = doc.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // Markdown marks code by an indent of four spaces, which is taken off here. Lines without it,
    // such as empty ones, pass as they are, so the line numbers in errors still count from the
    // heading.
    text += (line.rfind("    ", 0) == 0 ? line.substr(4) : line) + "\n";
    // The last line may have no newline. It has been added by now, and end + 1 would wrap round to
    // 0 and start again at the top of the document.
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  auto dev = MakeDevice(8, 8);
  ASSERT_TRUE(dev);
  dev->SetRenderState(RenderState::ZEnable, false);
  std::string err;
  auto fx = dev->CreateEffect(text, "Example", &err);
  ASSERT_TRUE(fx) << err;
  EXPECT_EQ(fx->Desc().techniques.size(), 2u);
  fx->SetFloat("Time", 1.5f);
  fx->SetTexture("Background", CornerTexture(*dev));
  auto vb = MakeBuffer(*dev, RhwQuad(0, 0, 8, 8, 0xFFFFFFFF), kRhwColorTex);
  // Both techniques draw with the same parameter values, which belong to the effect and not to a
  // technique.
  for (const char* tech : {"MainFX", "Glow"}) {
    ASSERT_TRUE(fx->SetTechnique(tech));
    dev->Clear(ClearTarget, 0xFF000000, 1.0f);
    uint32_t passes = 0;
    fx->Begin(&passes);
    for (uint32_t i = 0; i < passes; ++i) {
      fx->BeginPass(i);
      DrawStrip(*dev, vb, kRhwColorTex, sizeof(RhwColorTex));
      fx->EndPass();
    }
    fx->End();
    // The top-left of the picture is red in both (the mask is unbound: white).
    Color c = dev->ReadPixels(*dev->GetBackBuffer()).At(1, 1);
    // A colour is packed as alpha, red, green and blue from the top byte down, so red starts at
    // bit 16.
    EXPECT_EQ((c >> 16) & 0xFF, 0xFFu) << tech;
  }
}

}  // namespace

namespace {

// The test holds the effect in a shared pointer beyond the life of its device. Both halves ask for
// the number of passes, which must be 0 for an empty technique as well as for a device that is
// gone.
TEST(EffectOnRecording, ZeroPassesAndADeviceThatIsGone) {
  const char* text = "technique Empty { }\ntechnique T { pass { fragment { void main() { dp_Color = vec4(1.0); } } } }\n";
  std::shared_ptr<Effect> fx;
  {
    RecordingDevice dev;
    fx = dev.CreateEffect(text, "Empty");
    ASSERT_TRUE(fx);
    // Starts at 7 so that a 0 afterwards can only have been written by Begin.
    uint32_t passes = 7;
    fx->Begin(&passes, 0);
    EXPECT_EQ(passes, 0u);
    fx->End();
    // A technique without passes is still begun and ended on the device, with no pass between.
    EXPECT_EQ(dev.Calls(), (std::vector<std::string>{"Effect(Empty).Begin(Empty)", "Effect(Empty).End()"}));
    EXPECT_TRUE(fx->SetTechnique("T"));
    // Neither this Begin nor its pass is ended in the block, so the device is destroyed while the
    // effect is still in use.
    fx->Begin(&passes, 0);
    fx->BeginPass(0);
  }
  // The device went first: the effect does nothing rather than touch it.
  uint32_t passes = 7;
  fx->Begin(&passes, 0);
  EXPECT_EQ(passes, 0u);
  fx->EndPass();
  fx->End();
  // The effect's own release comes last and has to do without the device too.
  fx.reset();
}

}  // namespace

namespace {

// The device draws with the pass begun: while one is, the technique stays
// (another technique may have fewer passes).
TEST_F(GlEffectTest, TechniqueStaysWhileAPassIsBegun) {
  // Only Two has a pass 1. If the change to One went through while that pass is begun, the draw
  // would refer to a pass One does not have. The green of the second pass shows that Two is still
  // in use.
  const char* text =
      "technique Two { pass { fragment { void main() { dp_Color = vec4(1.0, 0.0, 0.0, 1.0); } } }\n"
      "                pass { fragment { void main() { dp_Color = vec4(0.0, 1.0, 0.0, 1.0); } } } }\n"
      "technique One { pass { fragment { void main() { dp_Color = vec4(0.0, 0.0, 1.0, 1.0); } } } }\n";
  std::string err;
  auto fx = dev->CreateEffect(text, "Passes", &err);
  ASSERT_TRUE(fx) << err;
  auto vb = MakeBuffer(*dev, RhwQuad(0, 0, 16, 16, 0xFFFFFFFF), kRhwColorTex);
  uint32_t passes = 0;
  fx->Begin(&passes);
  ASSERT_EQ(passes, 2u);
  fx->BeginPass(1);
  EXPECT_FALSE(fx->SetTechnique("One"));
  EXPECT_EQ(fx->GetCurrentTechnique(), "Two");
  DrawStrip(*dev, vb, kRhwColorTex, sizeof(RhwColorTex));
  EXPECT_EQ(dev->ReadPixels(*dev->GetBackBuffer()).At(8, 8), 0xFF00FF00u);
  fx->EndPass();
  // With the pass ended the change is allowed again, even before End.
  EXPECT_TRUE(fx->SetTechnique("One"));
  fx->End();
}

}  // namespace

namespace {

// Included files by id, and every id asked for.
struct IncludeFiles {
  std::map<int32_t, std::string> files;
  // A file read twice would show here as a repeated id.
  std::vector<int32_t> asked;
  // The function returned refers back to this object, so the object has to outlive it. It looks a
  // file up when it is called, so a text replaced in the map is what the next parse gets. An id
  // without a file gives nullopt, which the parser reports as not found.
  EffectIncludes Find() {
    return [this](int32_t id) -> std::optional<std::string> {
      asked.push_back(id);
      auto it = files.find(id);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
  }
};

// Reading follows each include on the spot: Own, then A from file 1, then B from file 2, then C.
// The code of file 2 has to come before that of file 1 because One() calls Two(), and GLSL needs a
// function declared before it is used.
TEST(EffectInclude, DeclarationsAndCodeOfEachFileOnceInOrder) {
  // 1 includes 2; 2 includes 1 back, which ends there; the effect includes
  // 1 twice.
  IncludeFiles inc;
  inc.files[1] = "float A = 1;\ninclude 2;\ncode { float One() { return Two(); } }\n";
  inc.files[2] = "include 1;\ntexture B;\ncode {\n  float Two() { return 2.0; }\n}\n";
  const char* text =
      "texture Own;\ninclude 1;\ninclude 1;\nfloat C;\ncode { float Three() { return One() + 1.0; } }\n"
      "technique T { pass { fragment { void main() { dp_Color = vec4(Three()); } } } }\n";
  EffectDesc d;
  std::string err;
  ASSERT_TRUE(ParseEffect(text, "Inc", &d, &err, inc.Find())) << err;
  // Four include lines lead to two reads: the include back to 1 and the effect's second include of
  // 1 are skipped without asking for the file again.
  EXPECT_EQ(inc.asked, (std::vector<int32_t>{1, 2}));
  std::vector<std::string> names;
  for (const auto& p : d.params) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Own", "A", "B", "C"}));
  EXPECT_EQ(d.params[2].unit, 1) << "textures take their stages in the order they are read";
  // Each file's code after the code of the files it includes.
  ASSERT_EQ(d.includedCode.size(), 2u);
  EXPECT_EQ(d.includedCode[0].include, 2);
  // Lines are counted within the file the code comes from, so both files give 3, while commonLine
  // counts in the effect's own text.
  EXPECT_EQ(d.includedCode[0].line, 3);
  EXPECT_NE(d.includedCode[0].code.find("Two()"), std::string::npos);
  EXPECT_EQ(d.includedCode[1].include, 1);
  EXPECT_EQ(d.includedCode[1].line, 3);
  EXPECT_NE(d.common.find("Three()"), std::string::npos);
  EXPECT_EQ(d.commonLine, 5);
}

// A message names the file the trouble is in, with the line counted in that file. For an include
// that is not found, this is the file that asks for it: the effect itself for 7, but file 6 for
// 99.
TEST(EffectInclude, ErrorsNameTheFileAndLine) {
  const std::string technique = "technique T { pass { fragment { void main() {} } } }\n";
  IncludeFiles inc;
  inc.files[3] = "float A;\n\nfloat A2 = {1, 2};\n";
  inc.files[4] = "technique U { pass { fragment { void main() {} } } }\n";
  inc.files[5] = "float Own;\n";
  inc.files[6] = "include 99;\n";
  // A chain longer than the limit.
  for (int32_t id = 100; id <= 100 + int32_t(kMaxEffectIncludes); ++id)
    inc.files[id] = "include " + std::to_string(id + 1) + ";\n";
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"include 3;\n" + technique, "effect Broken include 3 line 3: too many initial values for 'A2'"},
      {"\ninclude 4;\n" + technique, "effect Broken include 4 line 1: technique in an included file"},
      {"float Own;\ninclude 5;\n" + technique, "effect Broken include 5 line 1: parameter 'Own' declared twice"},
      {"\n\ninclude 7;\n" + technique, "effect Broken line 3: include 7 not found"},
      {"include 6;\n" + technique, "effect Broken include 6 line 1: include 99 not found"},
      {"include 0;\n" + technique, "effect Broken line 1: expected the id of an included file (1 to 65535) but found '0'"},
      {"include 65536;\n" + technique,
       "effect Broken line 1: expected the id of an included file (1 to 65535) but found '65536'"},
      {"include -3;\n" + technique,
       "effect Broken line 1: expected the id of an included file (1 to 65535) but found '-3'"},
      {"include common;\n" + technique,
       "effect Broken line 1: expected the id of an included file (1 to 65535) but found 'common'"},
      {"include \"../../etc/passwd\";\n" + technique,
       "effect Broken line 1: expected the id of an included file (1 to 65535) but found '\"'"},
      {"include 3\n" + technique, "effect Broken line 2: expected ';' but found 'technique'"},
      {"include 100;\n" + technique, "effect Broken include 115 line 1: more than 16 included files"},
  };
  for (const Case& c : cases) {
    EffectDesc d;
    std::string err;
    EXPECT_FALSE(ParseEffect(c.text, "Broken", &d, &err, inc.Find())) << c.text;
    EXPECT_EQ(err, c.error);
  }
  // Without anywhere to include from, an include is not found.
  EffectDesc d;
  std::string err;
  EXPECT_FALSE(ParseEffect("include 3;\n" + technique, "Alone", &d, &err));
  EXPECT_EQ(err, "effect Alone line 1: include 3 not found");
}

// Follows included text all the way to GL: what it declares must reach the shaders, a change in it
// must lead to new programs, and compile errors must be traced back to the right file.
TEST_F(GlEffectTest, IncludedCodeDrawsAndItsCompileErrorsNameTheInclude) {
  IncludeFiles inc;
  // Tint is declared and read in the included file alone, so the green pixel shows that parameters
  // from there get their initial values in the program too.
  inc.files[7] = "float4 Tint = {0, 1, 0, 1};\ncode {\nvec4 Colour() { return Tint; }\n}\n";
  const std::string technique = "technique T { pass { fragment { void main() { dp_Color = Colour(); } } } }\n";
  const std::string text = "include 7;\n" + technique;
  std::string err;
  auto fx = dev->CreateEffect(text, "Inc", &err, inc.Find());
  ASSERT_TRUE(fx) << err;
  uint32_t passes = 0;
  fx->Begin(&passes);
  DrawQuad(passes, *fx);
  fx->End();
  EXPECT_EQ(dev->ReadPixels(*dev->GetBackBuffer()).At(8, 8), 0xFF00FF00u);

  // The same text with another included file is another effect.
  inc.files[7] = "float4 Tint = {0, 0, 1, 1};\ncode {\nvec4 Colour() { return Tint; }\n}\n";
  // Name and text are the same as before, so whatever decides that programs can be shared must
  // take the included text into account. Otherwise the green programs would come back.
  auto blue = dev->CreateEffect(text, "Inc", &err, inc.Find());
  ASSERT_TRUE(blue) << err;
  EXPECT_NE(blue->Backend(), fx->Backend());
  EXPECT_EQ(blue->Floats(blue->Desc().FindParam("Tint")), (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(dev->CreateEffect(text, "Inc", &err, inc.Find())->Backend(), blue->Backend()) << "and compiled once";

  // Errors in included code and in the effect's own code after it.
  inc.files[8] = "code {\n\nvec4 Broken() { return nope; }\n}\n";
  EXPECT_FALSE(dev->CreateEffect("include 7;\ninclude 8;\n" + technique, "Bad", &err, inc.Find()));
  EXPECT_EQ(err.rfind("effect Bad include 8 line 3:", 0), 0u) << err;
  EXPECT_FALSE(dev->CreateEffect("include 7;\ntechnique T { pass { fragment {\n void main() { dp_Color = nope; } } } }\n",
                                 "Own", &err, inc.Find()));
  EXPECT_EQ(err.rfind("effect Own line 3:", 0), 0u) << err;
}

}  // namespace
