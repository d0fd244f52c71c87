#pragma once
// ZQ_LightningGN: a lightning bolt from the start point to the end point, a
// branching tree of jagged lines (lightning_bolt.h) whose brightness
// follows the time line: it flickers while on, lights up from its start
// while fading in and dims while fading out. A new bolt grows at every
// period that is not off; with the random flag 0 it grows from the seed on
// the object's own generator, so it is the same bolt every time and the
// thread's draws are left as they were. Every frame its core strips and
// tips go into layer 0, its glow strips into layer 1 and its end caps into
// layer 2, and layers 0 and 1 are drawn by the max-glow passes.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "objects/generators/lightning_bolt.h"
#include "objects/generators/quad_builders.h"
#include "objects/generators/string_generator.h"
#include "platform/random.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/resman/document_budget.h"

class ZQ_LightningGN final : public ZQ_StringGenerator {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_LightningGN";
  static constexpr uint32_t kVersion = 2;
  // Our effect for the max-glow passes in common_res.dll.
  static constexpr int32_t kEffectId = 3015;
  static constexpr std::array<std::string_view, 2> kTechniques = kMaxGlowTechniques;

  // Displacement x 0.004, branch length x 0.01, branch angle x pi / 200,
  // taper 1 - value / 100, flicker x 0.01; every value 0.
  ZQ_LightningGN();
  // Every value, the bolt, the clock, the armed flag and the generator.
  ZQ_LightningGN(const ZQ_LightningGN&) = default;
  ~ZQ_LightningGN() override = default;

  // The textured attach, the first bolt, the target and three layers.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // The base's, and the bolt, the grower's room and the slots' share go.
  void Stop() override;
  // The clock; a new bolt at the first frame of a period that is not off;
  // then the quads of the bolt, in this frame's brightness. The generator
  // base's step does not run.
  void Update(double t, ZQ_ParticlesObj& object) override;
  // Layers 0 and 1 with texture set 0's frame through the max-glow passes.
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override;
  double PassScreens() const override { return MaxGlowPassScreens(); }
  std::string_view QuadTechnique() const override { return kBlendMaskMaxTechnique; }
  // Whenever it draws: its composite reads the picture drawn so far.
  bool NeedsBackground() const override { return CanDraw(); }
  void Reset() override { last_time_ = 0.0; }
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<ZQ_LightningGN>(*this); }

  int32_t OwnEffectId() const override { return kEffectId; }
  std::span<const std::string_view> SelectedTechniques() const override { return kTechniques; }
  TechniqueList TechniquesInUse() const override { return TechniqueList(kTechniques); }

  // The bolt again from the parameters (seeded by the random flag 0).
  void GenerateBolt();
  // Every quad of the bolt into the three layers of the render object:
  // none without texture set 0 of a width.
  void BuildBoltQuads(ZQ_ParticlesObj& object);
  // A quad's alpha factor for the ramp of its point, from the time line's
  // state and value (and the flicker while on).
  double Intensity(float ramp) const;
  // Texture set 0 has a frame of a width, and there are our effect and the
  // target.
  bool CanDraw() const;

  // --- record ------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- parameters and state ----------------------------------------------------
  // Pixels of the core at width factor 1.
  MediaParamT<unsigned>& BoltWidth() { return bolt_width_; }
  const MediaParamT<unsigned>& BoltWidth() const { return bolt_width_; }
  // Midpoint passes of the main bolt, one fewer at each branch level; above
  // BoltGrower::kMaxIterations as that.
  MediaParamT<unsigned>& Iterations() { return iterations_; }
  const MediaParamT<unsigned>& Iterations() const { return iterations_; }
  // The largest midpoint offset as a share of the segment's length.
  UINTSclaleTo<float>& Displacement() { return displacement_; }
  const UINTSclaleTo<float>& Displacement() const { return displacement_; }
  MediaParamT<unsigned>& Seed() { return seed_; }
  const MediaParamT<unsigned>& Seed() const { return seed_; }
  // A share of the way from the branch point to the parent's end.
  UINTSclaleTo<float>& BranchLength() { return branch_length_; }
  const UINTSclaleTo<float>& BranchLength() const { return branch_length_; }
  // Radians; value 100 is a right angle.
  UINTSclaleTo<float>& BranchAngle() { return branch_angle_; }
  const UINTSclaleTo<float>& BranchAngle() const { return branch_angle_; }
  // The width factor at a branch's end against its start.
  UINTSclaleTo<float>& Taper() { return taper_; }
  const UINTSclaleTo<float>& Taper() const { return taper_; }
  MediaParamT<unsigned>& Branches() { return branches_; }
  const MediaParamT<unsigned>& Branches() const { return branches_; }
  MediaParamT<unsigned>& SubBranches() { return sub_branches_; }
  const MediaParamT<unsigned>& SubBranches() const { return sub_branches_; }
  MediaParamT<unsigned>& Twigs() { return twigs_; }
  const MediaParamT<unsigned>& Twigs() const { return twigs_; }
  // The depth of the flicker while on.
  UINTSclaleTo<float>& Flicker() { return flicker_; }
  const UINTSclaleTo<float>& Flicker() const { return flicker_; }
  // Pixels of the glow strips and the end caps at width factor 1.
  MediaParamT<unsigned>& GlowWidth() { return glow_width_; }
  const MediaParamT<unsigned>& GlowWidth() const { return glow_width_; }
  // 0: every bolt grows from the seed.
  MediaParamT<int>& RandomFlag() { return random_flag_; }
  const MediaParamT<int>& RandomFlag() const { return random_flag_; }

  const BoltList& Bolt() const { return bolt_; }
  const BoltCounts& Counts() const { return counts_; }
  double LastTime() const { return last_time_; }
  void SetLastTime(double t) { last_time_ = t; }
  // The current period that is not off has its bolt.
  bool Armed() const { return armed_; }

 private:
  // What Intensity needs from the time line, taken once a frame.
  struct Brightness {
    int32_t state;
    double value;
    double on;  // the flickering factor while on
  };
  Brightness BrightnessNow() const;
  static double IntensityOf(const Brightness& b, float ramp);

  // The strips of one segment and how far u moves along it.
  struct Strips {
    QuadVertices core, glow;
    float advance;
  };
  Strips SegmentQuads(const BoltPoint& from, const BoltPoint& to) const;
  void WriteBranchQuads(const BoltList& list, float u);

  MediaParamT<unsigned> bolt_width_{0u};
  MediaParamT<unsigned> iterations_{0u};
  UINTSclaleTo<float> displacement_;
  MediaParamT<unsigned> seed_{0u};
  UINTSclaleTo<float> branch_length_;
  UINTSclaleTo<float> branch_angle_;
  UINTSclaleTo<float> taper_;
  MediaParamT<unsigned> branches_{0u};
  MediaParamT<unsigned> sub_branches_{0u};
  MediaParamT<unsigned> twigs_{0u};
  UINTSclaleTo<float> flicker_;
  MediaParamT<unsigned> glow_width_{0u};
  MediaParamT<int> random_flag_{0};
  BoltList bolt_;
  // A wallpaper plays for days: the clock is a double.
  double last_time_ = 0.0;
  bool armed_ = false;
  plat::SeededRand bolt_rand_;
  BoltGrower grower_;
  DocumentBudget::Grant slot_grant_;  // branch slots the document's budget gave
  BoltCounts counts_;

  // The frame's quad writing, shared by the whole recursion.
  struct QuadWriter {
    ZQ_ParticlesObj* object = nullptr;
    int32_t next[3] = {0, 0, 0};
    float aspect = 1.0f;
    Brightness brightness{};
  };
  QuadWriter writer_;
};
