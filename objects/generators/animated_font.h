#pragma once
// ZQ_AnimatedFont: a line of text set from picture glyphs, laid out by the
// authoring tool. Placed glyph i is origin i of the generator (its top-left
// corner) with glyph image i; each is one quad of its picture's size, each
// animates its frames on the object's clock with a cursor of its own, and
// the whole line is scaled about the object's position.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "objects/generators/static_generator.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/params/shape_params.h"
#include "scene/render/mesh.h"
#include "scene/resman/file_link.h"
#include "scene/resman/texture_set.h"

class ZQ_AnimatedFont : public ZQ_StaticGenerator {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_AnimatedFont";
  static constexpr uint32_t kVersion = 1;
  // The quads of one layer; further glyphs are not placed.
  static constexpr size_t kMaxGlyphs = size_t(kMaxQuadsPerMesh);

  // Frame speed 0.01 (stored 1), font scale 0: the line collapses onto the
  // position until a scale is read.
  ZQ_AnimatedFont();
  // Every value, the clock, the map and both vectors (each set keeps its
  // own cursor).
  ZQ_AnimatedFont(const ZQ_AnimatedFont&) = default;
  ~ZQ_AnimatedFont() override = default;

  // The static attach, one layer, a texture set of each glyph image, the
  // quads and the scale.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // The frame clock, then every glyph's frame.
  void Update(double t, ZQ_ParticlesObj& object) override;
  // Each placed glyph that has a frame, one quad a draw with its frame at
  // stage 0. Without a usable effect the layer blends by alpha itself; a
  // linked one draws with its first technique.
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override;
  // Its glyph quads alone, straight onto the picture.
  double PassScreens() const override { return 0.0; }
  double QuadDraws() const override { return 1.0; }
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<ZQ_AnimatedFont>(*this); }

  // No effect of ours: a link that cannot be used leaves the fixed stages,
  // which are the intended look. The link is used whatever techniques it
  // has.
  int32_t OwnEffectId() const override { return 0; }
  std::span<const std::string_view> SelectedTechniques() const override { return {}; }
  TechniqueList TechniquesInUse() const override { return {}; }

  // Quad i of layer 0 at origin i, its set's size, white; the layout quad
  // around them.
  void BuildGlyphQuads();
  // The scale about the position as layer 0's matrices; the bounds quad is
  // the layout quad through it.
  void ApplyScale();
  // min(origins, glyph textures), at most kMaxGlyphs.
  int32_t PlacedGlyphs() const;

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  MediaParamT<tpx_string>& Text() { return text_; }
  const MediaParamT<tpx_string>& Text() const { return text_; }
  // Also the clock whose time the glyphs animate on.
  MediaSpeedParam& FrameSpeed() { return frame_speed_; }
  const MediaSpeedParam& FrameSpeed() const { return frame_speed_; }
  UINTSclaleTo<float>& FontScale() { return font_scale_; }
  const UINTSclaleTo<float>& FontScale() const { return font_scale_; }
  // Stored and copied only.
  MediaParamT<unsigned>& ExtraValue(int i) { return extra_values_[size_t(i) % 3]; }
  const MediaParamT<unsigned>& ExtraValue(int i) const { return extra_values_[size_t(i) % 3]; }
  MediaParamT<int>& ExtraInt() { return extra_int_; }
  const MediaParamT<int>& ExtraInt() const { return extra_int_; }
  std::map<uint16_t, FileLinkKey>& GlyphMap() { return glyph_map_; }
  const std::map<uint16_t, FileLinkKey>& GlyphMap() const { return glyph_map_; }
  // Corners 0 left-top, 1 left-bottom, 2 right-top, 3 right-bottom.
  const MediaQuad& BoundsQuad() const { return bounds_quad_; }
  const MediaQuad& LayoutQuad() const { return layout_quad_; }
  std::vector<ZQ_ImageFileLink>& GlyphImages() { return glyph_images_; }
  const std::vector<ZQ_ImageFileLink>& GlyphImages() const { return glyph_images_; }
  const std::vector<TextureSet>& GlyphTextures() const { return glyph_textures_; }

 private:
  MediaParamT<tpx_string> text_;
  MediaSpeedParam frame_speed_;
  UINTSclaleTo<float> font_scale_;
  MediaParamT<unsigned> extra_values_[3];
  MediaParamT<int> extra_int_{0};
  std::map<uint16_t, FileLinkKey> glyph_map_;
  MediaQuad bounds_quad_;
  MediaQuad layout_quad_;
  std::vector<ZQ_ImageFileLink> glyph_images_;
  // By value: two glyphs of one picture each move their own frame cursor.
  std::vector<TextureSet> glyph_textures_;
};
