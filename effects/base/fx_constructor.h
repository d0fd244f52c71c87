#pragma once
// ZQ_FX_Constructor: the document side of every background effect (waves,
// water, fire, light, distortions...), and ZQ_BrushObj, the one render
// object that plays all of them. An effect redraws the slide's picture, or
// the slide drawn so far, through a shader effect of a resource module; the
// base keeps the settings every effect shares (speed and effect clock,
// background use, effect link, texture scale, covered region, phase, mask)
// and the helpers that set the common parameters and draw over the layer.
//
// A concrete effect derives from it, sets its effect link and defaults in
// its constructor, and overrides Draw (its own parameters, then DrawOnLight
// or SetCommonParams + DrawMeshOnLight) and Clone (its copy constructor).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "scene/resman/document_budget.h"
#include "scene/resman/file_link.h"
#include "scene/resman/own_effect.h"
#include "scene/resman/texture_set.h"
#include "scene/objects/scene_object.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/params/shape_params.h"
#include "scene/render/grid_mesh.h"
#include "scene/render/pass_budget.h"
#include "scene/render/render_surfaces.h"

class ZQ_ABRender;

class ZQ_FX_Constructor : public ZQ_ABObj_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_FX_Constructor";
  static constexpr uint32_t kVersion = 4;
  // Stored phase values are hundredths of a full cycle.
  static constexpr float kPhaseScale = 0.0628319f;
  // Masks are kept with the document at this size.
  static constexpr uint32_t kMaskSide = 512;
  // The techniques of an effect drawn over the picture (first) or over the
  // slide drawn so far (second).
  static constexpr std::array<std::string_view, 2> kMainTechniques = {"Main", "MainFX"};

  ZQ_FX_Constructor();
  // Every setting copied; effect, mask and grid buffers shared. Each copy
  // keeps its own parameter controls.
  ZQ_FX_Constructor(const ZQ_FX_Constructor& other);
  ZQ_FX_Constructor& operator=(const ZQ_FX_Constructor&) = delete;
  ~ZQ_FX_Constructor() override;

  // --- scene-object operations ---------------------------------------------
  // The effect clock starts again.
  void Reset() override;
  // The region the corner points cover.
  bool GetBounds(std::vector<BoundsRect>& bounds) const override;
  std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override;
  // A new mask identity; the mask picture is let go.
  void RenewIdentity() override;
  bool IsPlaceable() const override { return false; }

  // --- the effect family's operations ----------------------------------------
  // The effects from the thread's document resource manager (see
  // OwnEffectId), then SetMask.
  virtual void LoadResources(const TextureRef& mask);
  // Fills the grid from the corner points; nothing while it has no buffers.
  virtual void UpdateGrid();
  virtual TextureRef& GetMask() { return mask_; }
  // Advances the effect clock to the object time t.
  virtual void Update(double t);
  virtual void Draw(ZQ_ABRender& layer) = 0;
  // 1 when the effect samples the slide drawn so far and draws this frame,
  // else 0: a user that draws nothing must not take the capture.
  virtual int32_t NeedsBackground() const { return background_use_.Value() != 0 && DrawsThisFrame() ? 1 : 0; }
  // Whether Draw draws anything with what the effect has now (its effect,
  // and whatever pictures and settings the class needs).
  virtual bool DrawsThisFrame() const { return Effect() != nullptr; }
  virtual void SetMask(const TextureRef& mask);
  virtual std::unique_ptr<ZQ_FX_Constructor> Clone() const = 0;

  // --- the frame's drawn area ----------------------------------------------------
  // What Draw draws over the picture this frame, from the frame's drawn
  // area, `scale` screens of the target it is drawn into (the slide's
  // capture or the screen) per screen of the picture: the take of the
  // background when it reads it, then each of its draws (DrawCount) over
  // its region, as often as the effect's techniques have passes, each at
  // what a pass of its program costs (PassCost). False when that does not
  // fit: the effect draws nothing this frame. `area` counts each box
  // PassCost() times.
  bool FitsDrawnArea(DrawnQuads& area, double scale) const;
  // What a screen of one of its passes costs, in screens of the drawn area.
  virtual double PassCost() const { return kEffectPassCost; }
  // Whether its draws cover the grid over the corner points rather than
  // the whole picture.
  virtual bool DrawsGrid() const { return false; }
  // Its draws over its region this frame.
  virtual uint32_t DrawCount() const { return 1; }

  // A class whose effect link comes from the document names an effect of
  // its own in common_res.dll (0: none, the link is the class's own). It
  // stands in when the link is empty, cannot be supplied (missing, or bytes
  // that do not compile here) or lacks one of TechniquesInUse.
  virtual int32_t OwnEffectId() const { return 0; }
  // Every technique the class may select.
  virtual std::span<const std::string_view> SelectedTechniques() const { return kMainTechniques; }
  // The techniques its settings select now (TechniqueName by default).
  virtual TechniqueList TechniquesInUse() const { return {TechniqueName()}; }

  // --- helpers for the concrete effects --------------------------------------
  // 2 triangle, 3 sine, 4 noise of the effect clock and phase; 0 otherwise.
  float GetModulation(int32_t mode) const;
  // "Scale" (four floats), "Mask", "Background" and the technique.
  void SetCommonParams(ZQ_ABRender& layer);
  // Technique, "Scale" (two floats), "Mask", "Background", then the
  // layer's picture quad through the effect.
  void DrawOnLight(ZQ_ABRender& layer);
  // The picture quad ("MainFX") or the grid ("Main"); sets no parameter.
  void DrawMeshOnLight(ZQ_ABRender& layer);
  // "MainFX" when the effect samples the slide drawn so far, else "Main".
  std::string_view TechniqueName() const;
  // What DrawMeshOnLight covers: the grid for "Main", the picture for "MainFX".
  bool MeshOnLightDrawsGrid() const { return background_use_.Value() == 0; }
  // A time that a shader uses only through functions of the given period,
  // wrapped into one period so that it keeps its precision as a float.
  static float PeriodicTime(double t, double period);
  // The value of the current time line: 1 while fully on, less while fading.
  float TimeLineValue() const;

  // --- record ------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // --- settings ------------------------------------------------------------------
  MediaSpeedParam& Speed() { return speed_; }
  const MediaSpeedParam& Speed() const { return speed_; }
  // Seconds of effect time, for the life of the scene.
  double EffectClock() const { return speed_.Elapsed(); }
  MediaParamT<int>& BackgroundUse() { return background_use_; }
  const MediaParamT<int>& BackgroundUse() const { return background_use_; }
  ZQ_HLSLEffectFile& EffectLink() { return effect_link_; }
  const ZQ_HLSLEffectFile& EffectLink() const { return effect_link_; }
  UINTSclaleTo<float>& TexScale() { return scale_; }
  const UINTSclaleTo<float>& TexScale() const { return scale_; }
  MediaQuad& Corners() { return corners_; }
  const MediaQuad& Corners() const { return corners_; }
  MediaParamTB<int>& QuadOption() { return quad_option_; }
  const MediaParamTB<int>& QuadOption() const { return quad_option_; }
  UINTSclaleTo<float>& Phase() { return phase_; }
  const UINTSclaleTo<float>& Phase() const { return phase_; }
  GuidLink& MaskId() { return mask_id_; }
  const GuidLink& MaskId() const { return mask_id_; }
  const TextureRef& MaskTexture() const { return mask_; }
  // The linked effect or ours, for the techniques selected now.
  const EffectRef& Effect() const { return effect_.For(TechniquesInUse()); }
  GridMesh& Grid() { return grid_; }
  const GridMesh& Grid() const { return grid_; }

 protected:
  // Picture width over height and the texture scale, both kept finite and
  // positive whatever the document holds.
  float Aspect(const ZQ_ABRender& layer) const;
  float SafeScale() const;
  // "Mask" and "Background" of the effect.
  void SetTextures(ZQ_ABRender& layer);
  // A columns x rows grid over the corner points (the effects that draw
  // geometry of their own make it in LoadResources).
  void CreateGrid(int32_t columns, int32_t rows);

 private:
  MediaSpeedParam speed_;
  MediaParamT<int> background_use_{0};
  ZQ_HLSLEffectFile effect_link_;
  UINTSclaleTo<float> scale_;
  MediaQuad corners_;
  MediaParamTB<int> quad_option_{0};
  UINTSclaleTo<float> phase_;
  GuidLink mask_id_{plat::Guid::Create(), tpx_string(), true};
  TextureRef mask_;
  OwnEffect effect_;
  GridMesh grid_;
};

// The render object of every background effect: it owns its copy of the
// effect object and hands it the frame's update and drawing.
class ZQ_BrushObj : public ZQ_ABObj {
 public:
  static constexpr int32_t kKind = 4;

  // Loads the copy's effect and the mask the document keeps under its
  // mask GUID.
  explicit ZQ_BrushObj(std::unique_ptr<ZQ_FX_Constructor> copy);
  ~ZQ_BrushObj() override = default;

  // Nothing in a frame whose drawn area had no room for the effect.
  void Draw(ZQ_ABRender& layer) override {
    if (drawn_) Copy().Draw(layer);
  }
  int32_t NeedsBackground() const override { return enabled_ && drawn_ ? Copy().NeedsBackground() : 0; }
  // The effect's update, then its draws from the frame's drawn area.
  void Update(double t) override;
  int32_t GetKind() const override { return kKind; }
  void SpareHookB(int32_t arg, int32_t) override { Copy().SpareHookB(arg); }
  void FitToScene() override {}

  // The effect object this render object plays.
  ZQ_FX_Constructor& Copy() const { return *static_cast<ZQ_FX_Constructor*>(Constructor()); }

 private:
  bool drawn_ = true;  // the frame's drawn area had room for the effect's draws
  DrawnShare drawn_share_;
};
