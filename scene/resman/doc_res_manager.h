#pragma once
// The document resource manager: the resource tables a scene document
// carries (pictures of image links, frame durations, raw resource bytes,
// pictures stored under an object's GUID, particle frames), the caches of
// everything made from them, the registry of losable objects and the scene's
// layout settings. Objects reach the current one through DocResManagerSlot.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "document/class_registry.h"
#include "scene/resman/doc_res_slot.h"
#include "scene/resman/document_budget.h"
#include "scene/resman/file_link.h"
#include "scene/resman/texture_set.h"
#include "scene/render/quad_vertex_set.h"
#include "scene/render/resource_cache.h"

namespace gfx {
class Effect;
}
class RenderTargetPair;

using EffectRef = std::shared_ptr<gfx::Effect>;
using RecordTable = std::map<FileLinkKey, std::vector<ResourceRecord>>;
using FrameRecordTable = std::map<FileLinkKey, std::vector<FrameRecord>>;
// Particle frames by link and by filter: the same picture kept at its size
// and stretched are two sets of frames.
using ParticleFramesTable = std::map<std::pair<FileLinkKey, int32_t>, ParticleTextureFrames>;

// The view values a window position is converted with.
struct SceneViewFactors {
  float invG = 1.0f, invF = 1.0f;  // 1 / G and 1 / F of the view state
  float offsetX = 0.0f, offsetY = 0.0f;
  float zoom = 1.0f;
  float zoomTranslationX = 0.0f, zoomTranslationY = 0.0f;
};

// Where the current scene lies on the screen; written by the 2D layer.
struct SceneSettings {
  float xScale = 0.0f;  // back-buffer width / view width
  float yScale = 0.0f;
  QuadVertexSet pictureQuad;  // the fitted picture in back-buffer pixels
  int32_t sceneWidth = 0;
  int32_t sceneHeight = 0;

  // A back-buffer position in picture coordinates. Degenerate quads and
  // zooms give finite results.
  math::Vec3 WindowToScene(float x, float y, float z, const SceneViewFactors& view) const;
  // With the view state of the thread's render context.
  math::Vec3 WindowToScene(float x, float y, float z) const;
};

class TPX_DocResManagerTmp : public TPX_DocResManager {
 public:
  TPX_DocResManagerTmp() = default;
  virtual ~TPX_DocResManagerTmp() = default;

  // Fills the frame records of a link; the base has no source of its own.
  virtual bool LoadFrameRecords(const ZQ_ImageFileLink& link, std::vector<FrameRecord>& records);

  std::vector<FrameRecord>& GetFrameRecords(const FileLinkKey& key) { return frame_records_[key]; }
  // The particle texture of an image link, made on first use for each
  // filter. Filter: kFrameFilterNone keeps the picture at its size,
  // anything else stretches.
  ParticleTextureFrames& GetTextureFrames(const ZQ_ImageFileLink& link, int32_t filter);

  // What the document's decoded pictures and textures may take together.
  const std::shared_ptr<gfx::PictureBudget>& Budget() const { return budget_; }
  // What the document's objects may hold together, and its warm-ups' steps.
  const std::shared_ptr<DocumentBudget>& Bounds() const { return bounds_; }
  // Other limits than the defaults (tests), before any object asks.
  void SetBounds(std::shared_ptr<DocumentBudget> bounds) { bounds_ = std::move(bounds); }

  FrameRecordTable& FrameRecords() { return frame_records_; }
  FrameRecordTable& FrameRecordsToSave() { return frame_records_to_save_; }
  ParticleFramesTable& ParticleFrames() { return particle_frames_; }

 protected:
  std::shared_ptr<gfx::PictureBudget> budget_ = gfx::PictureBudget::Make();
  std::shared_ptr<DocumentBudget> bounds_ = DocumentBudget::Make();
  FrameRecordTable frame_records_;
  mutable FrameRecordTable frame_records_to_save_;  // emptied by each save
  ParticleFramesTable particle_frames_;
};

struct GuidImage {
  GuidLink link;
  NamedBlob picture;
};

// An effect once asked for: compiled, or remembered as missing.
struct EffectEntry {
  EffectRef effect;
  bool missing = false;
};

struct DocResourceTables {
  RecordTable rawRecordsToSave;                              // table 3
  RecordTable imageSources;                                  // table 1, emptied after loading
  std::map<FileLinkKey, std::vector<float>> frameDurations;  // table 2
  std::map<plat::Guid, GuidImage, GuidByteLess> guidImages;  // table 4, emptied after loading
  // Pictures the document carried, decoded when first asked for: the sets
  // of table 1 (their pictures are in rawRecords) and the pictures of table 4.
  std::set<FileLinkKey> unmadeSets;
  std::map<plat::Guid, NamedBlob, GuidByteLess> unmadeGuidPictures;
  std::map<FileLinkKey, TextureSet> textureSets;
  std::map<FileLinkKey, MeshBuffers> meshes;
  std::map<plat::Guid, std::unique_ptr<RenderTargetPair>, GuidByteLess> renderTargets;
  // Pairs that hold nothing from one draw to the next, by size, with the
  // objects of started slides that use each.
  struct ScratchTarget {
    std::unique_ptr<RenderTargetPair> pair;
    int64_t users = 0;
  };
  std::map<std::pair<int32_t, int32_t>, ScratchTarget> scratchTargets;
  std::map<FileLinkKey, EffectEntry> effects;
  RecordTable rawRecords;
  std::map<plat::Guid, TextureRef, GuidByteLess> guidTextures;

  DocResourceTables();
  ~DocResourceTables();

  // The texture slot stored for the GUID, made empty when absent.
  TextureRef& GetGuidTexture(const plat::Guid& guid) { return guidTextures[guid]; }
};

class ZQ_DocResManager final : public ZQ_IOF_Item, public TPX_DocResManagerTmp {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_DocResManager";
  static constexpr uint32_t kVersion = 4;
  static constexpr int32_t kGuidTargetSide = 512;

  // Makes its own resource cache, which becomes the current one.
  ZQ_DocResManager();
  // Device loss first; the scene's objects must be gone already.
  ~ZQ_DocResManager() override;

  // The manager in the calling thread's slot, or null.
  static ZQ_DocResManager* Current();
  // The current manager's settings, or one process-wide default record.
  static SceneSettings& GetSceneSettings();

  DP_RECORD_SAVE
  void SaveRecord(ArchiveHolder& ar) const;
  // Class name (not compared), version, tables.
  void LoadRecord(ArchiveHolder& ar);
  // The tables present for the version: 1 carries two, 2 three, 3 four,
  // every other version all five.
  bool ReadTables(ArchiveHolder& ar, uint32_t version);

  // Save side: what a link needs stored with the document.
  void AddResourceToSave(const ZQ_FileLink3& link);
  void AddImageToSave(const ZQ_ImageFileLink& link);

  // --- resolving links -------------------------------------------------------
  std::vector<ResourceRecord>& GetRawRecords(const FileLinkKey& key) { return tables_.rawRecords[key]; }
  TextureSet& GetTextureSet(const ZQ_ImageFileLink& link);
  std::vector<TextureSet*> GetTextureSets(const std::vector<ZQ_ImageFileLink>& links);
  TextureSet& GetPackedTextureSet(const ZQ_ImageFileLink& link);
  std::vector<TextureSet*> GetPackedTextureSets(const std::vector<ZQ_ImageFileLink>& links);
  bool LoadFrameRecords(const ZQ_ImageFileLink& link, std::vector<FrameRecord>& records) override;
  // The module's effect with the link's id wins over bytes the document
  // carries; an effect that cannot be compiled is remembered as missing.
  EffectRef GetEffect(const ZQ_HLSLEffectFile& link);
  MeshBuffers& GetMesh(const ZQ_MeshFile& link, uint32_t stride);
  // The GUID's texture slot; a picture the document stored under it is
  // decoded at the first request.
  TextureRef& GetGuidTexture(const plat::Guid& guid);
  // The GUID's 512 x 512 pair, made on first use from its stored picture.
  RenderTargetPair* GetRenderTarget(const plat::Guid& guid);
  RenderTargetPair* GetRenderTarget(const GuidLink& link) { return GetRenderTarget(link.guid); }
  // The document's pair of the size for drawing that keeps nothing in it
  // from one draw to the next (each draw clears it first): every such user
  // of one size shares it, so a hundred of them cost one pair. Made on
  // first use, and tried again while it has no targets (the budget or the
  // device refused them). Each call counts one more user.
  RenderTargetPair* GetScratchTarget(int32_t width, int32_t height);
  // One user fewer (its slide stops): the last one's going frees the
  // targets, and a device reset makes none until a user asks again.
  void LeaveScratchTarget(const RenderTargetPair* pair);
  // The first stored record of the link, loaded from its module when the
  // document carried none; null when there is nothing.
  const ResourceRecord* GetResourceData(const ZQ_FileLink3& link);
  ZQ_ImageFileLink LinkImageFile(float duration, const tpx_string& path);
  ZQ_ImageFileLink AddImageRecord(const ResourceRecord& record);
  ZQ_ImageFileLink AddImageRecords(const std::vector<ResourceRecord>& records, const std::vector<float>& durations);

  // --- device loss -----------------------------------------------------------
  // Losable objects, then effects, then the GUID render targets.
  void OnLostDevice();
  void OnResetDevice();

  ResourceCache& Cache() { return *cache_; }
  DocResourceTables& Tables() { return tables_; }
  const DocResourceTables& Tables() const { return tables_; }
  SceneSettings& Settings() { return settings_; }

 private:
  void ReadImageSources(ArchiveHolder& ar);
  void ReadFrameDurations(ArchiveHolder& ar);
  void ReadRawResources(ArchiveHolder& ar);
  void ReadGuidImages(ArchiveHolder& ar);
  void ReadParticleFrames(ArchiveHolder& ar);
  // Fills the set with one texture per record, the last one's size kept.
  void MakeTextures(TextureSet& set, const std::vector<ResourceRecord>& records);
  // Makes the set from the pictures the document stored for the key, once;
  // false when it stored none.
  bool MakeStoredSet(const FileLinkKey& key, TextureSet& set);

  std::unique_ptr<ResourceCache> cache_;
  DocResourceTables tables_;
  SceneSettings settings_;
};

// What a cached effect drops on device loss: texture parameters, which may
// name render targets that must be gone before a reset.
void EffectOnLostDevice(gfx::Effect& effect);
void EffectOnResetDevice(gfx::Effect& effect);
