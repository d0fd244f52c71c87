/*
 * Reads and writes the resource tables of a scene document, and turns links and GUIDs into
 * textures, meshes, effects and render targets. Loading puts the stored bytes into rawRecords and
 * marks picture sets and GUID pictures as unmade; the getters decode them at the first request and
 * keep the result in tables_ under the same key. Getters hand out references and pointers into
 * these maps, which stay valid while other entries are added. Before a save, AddResourceToSave and
 * AddImageToSave copy what is needed into the tables that SaveRecord writes, in the order
 * ReadTables expects. On device loss the render targets are released, and OnResetDevice makes them
 * again from the tables.
 */
#include "scene/resman/doc_res_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "document/load_stop.h"
#include "document/zq_error.h"
#include "platform/gfx/device.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/log.h"
#include "platform/text.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/render/render_surfaces.h"

namespace {

// A record naming the link's module resource; an id that no resource can
// have stays unfound instead of wrapping into range.
ResourceRecord RecordForLink(const ZQ_FileLink3& link) {
  int32_t id = IsResourceIdInRange(link.Id()) ? static_cast<int32_t>(link.Id()) : 0;
  return ResourceRecord(id, link.Name());
}

// For lookups that need the number alone; it must treat ids out of range as RecordForLink does, or
// the record and the lookup would name different resources.
int32_t ResourceIdOf(const ZQ_FileLink3& link) {
  return IsResourceIdInRange(link.Id()) ? static_cast<int32_t>(link.Id()) : 0;
}

// Elements in memory are larger than their smallest encoding: grow with
// what is actually read instead of trusting a count up front.
constexpr uint32_t kReserveLimit = 1024;

// Appends to records. With n = 5000 it reserves 1024 elements, and the vector grows beyond that as
// further records are read.
void ReadRecords(ArchiveHolder& ar, uint32_t n, std::vector<ResourceRecord>& records) {
  records.reserve(std::min(n, kReserveLimit));
  for (uint32_t i = 0; i < n; ++i) {
    LoadCheckpoint();
    ar->ReadResourceBlob(records.emplace_back());
  }
}

void ReadRecordTable(ArchiveHolder& ar, RecordTable& table) {
  // The argument is the smallest size of one entry: a key and the four-byte count of its records.
  uint32_t count = ar.ReadCount(kMinFileLinkKeyBytes + 4);
  for (uint32_t i = 0; i < count; ++i) {
    FileLinkKey key;
    ar.ReadFileLinkKey(key);
    uint32_t n = ar.ReadCount(kMinResourceBlobBytes);
    // The records of a repeated key are read in full too, although emplace then drops them;
    // otherwise the next entry would start in the middle of this one.
    std::vector<ResourceRecord> records;
    ReadRecords(ar, n, records);
    table.emplace(std::move(key), std::move(records));  // the first of a key stays
  }
}

// Mirrors ReadRecordTable: the number of entries, then for each its key, its record count and its
// records. Change the two together.
void WriteRecordTable(ArchiveHolder& ar, const RecordTable& table) {
  ar->WriteULong(static_cast<uint32_t>(table.size()));
  for (const auto& [key, records] : table) {
    ar.WriteFileLinkKey(key);
    ar->WriteULong(static_cast<uint32_t>(records.size()));
    for (const ResourceRecord& r : records) ar->WriteResourceBlob(r);
  }
}

}  // namespace

// --- SceneSettings -----------------------------------------------------------

math::Vec3 SceneSettings::WindowToScene(float x, float y, float z, const SceneViewFactors& view) const {
  // A divisor that is zero, NaN or infinite becomes 1, so a quad without width or height still
  // gives a usable quotient.
  auto nonzero = [](float v) { return v == 0.0f || !std::isfinite(v) ? 1.0f : v; };
  // Zoom has a substitute of its own, 0.01, because it also divides the offsets below.
  float k = view.zoom == 0.0f || !std::isfinite(view.zoom) ? 0.01f : view.zoom;
  const QuadVertexSet& q = pictureQuad;
  float w = static_cast<float>(sceneWidth), h = static_cast<float>(sceneHeight);
  // Takes the position's share of the quad's width (corner 0 to corner 3) to scene units, undoes
  // the zoom, then the shift. With w = 800, a quad from 100 to 500, x = 300, invG = 1, k = 2,
  // offsetX = 20 and zoomTranslationX = 5: 800 * 200 / 400 * 0.5 - (10 + 5) = 185. The y line does
  // the same with corners 1 and 2.
  float sx = w * (x - q[0].x) / nonzero(q[3].x - q[0].x) * (view.invG / k) - (view.offsetX / k + view.zoomTranslationX);
  float sy = h * (y - q[1].y) / nonzero(q[2].y - q[1].y) * (view.invF / k) - (view.offsetY / k + view.zoomTranslationY);
  return {sx, sy, z};
}

math::Vec3 SceneSettings::WindowToScene(float x, float y, float z) const {
  const ViewState& v = CurrentRenderContext().GetViewState();
  // The values follow the field order of SceneViewFactors, X translation before Y, while ViewState
  // declares Y first. All are floats, so the compiler would not notice a swap.
  return WindowToScene(x, y, z, {v.invG, v.invF, v.offsetX, v.offsetY, v.zoom, v.zoomTranslationX, v.zoomTranslationY});
}

// --- TPX_DocResManagerTmp ----------------------------------------------------

bool TPX_DocResManagerTmp::LoadFrameRecords(const ZQ_ImageFileLink&, std::vector<FrameRecord>&) { return false; }

ParticleTextureFrames& TPX_DocResManagerTmp::GetTextureFrames(const ZQ_ImageFileLink& link, int32_t filter) {
  // Every filter other than kFrameFilterNone shares one entry, so the stretched frames of a
  // picture are made once however the filter is given.
  const int32_t kind = filter == kFrameFilterNone ? kFrameFilterNone : kFrameFilterDefault;
  ParticleTextureFrames& frames = particle_frames_[{link.Key(), kind}];
  // An entry that ended up without textures does not count as made and is built again at the next
  // request.
  if (!frames.textures.empty()) return frames;
  std::vector<FrameRecord>& records = GetFrameRecords(link.Key());
  // A virtual call: the base adds nothing, the full manager reads the link's file or module.
  // records refers into frame_records_, so what is loaded here is also what AddImageToSave later
  // copies.
  if (records.empty()) LoadFrameRecords(link, records);
  BuildTextureFrames(frames, records, link.GetExtension() == u".gif", filter, budget_);
  return frames;
}

// --- tables ------------------------------------------------------------------

DocResourceTables::DocResourceTables() = default;
// Defined here because the header only declares RenderTargetPair, and destroying the unique_ptr
// members needs the complete type.
DocResourceTables::~DocResourceTables() = default;

// --- ZQ_DocResManager --------------------------------------------------------

ZQ_DocResManager::ZQ_DocResManager() : cache_(std::make_unique<ResourceCache>()) {
  full_ = this;
  // The same budget object goes to TextureFromMemory and to the render target pairs, so one limit
  // covers them together with the cache.
  cache_->SetBudget(budget_);
}

ZQ_DocResManager::~ZQ_DocResManager() {
  // Runs first, while the tables still hold the effects and pairs it walks through. The cache and
  // the pairs go next, the remaining tables with the members.
  OnLostDevice();
  cache_.reset();
  tables_.renderTargets.clear();
  tables_.scratchTargets.clear();
  // A slot that still names this manager must not keep a freed pointer.
  if (DocResManagerSlot::Get() == this) DocResManagerSlot::Set(nullptr);
}

// Null when the slot is empty, and otherwise whatever the base reports as its full manager, so
// callers must test the result.
ZQ_DocResManager* ZQ_DocResManager::Current() {
  TPX_DocResManager* base = DocResManagerSlot::Get();
  return base ? base->FullManager() : nullptr;
}

SceneSettings& ZQ_DocResManager::GetSceneSettings() {
  if (ZQ_DocResManager* manager = Current()) return manager->settings_;
  static SceneSettings defaults;
  return defaults;
}

// Writes all five tables, an empty one as a count of zero, because ReadTables expects every one of
// them for version 4.
void ZQ_DocResManager::SaveRecord(ArchiveHolder& ar) const {
  ar->WriteWString(tpx_string(kClassName));
  ar->WriteULong(kVersion);
  WriteRecordTable(ar, tables_.imageSources);
  ar->WriteULong(static_cast<uint32_t>(tables_.frameDurations.size()));
  for (const auto& [key, durations] : tables_.frameDurations) {
    ar.WriteFileLinkKey(key);
    ar->WriteULong(static_cast<uint32_t>(durations.size()));
    for (float d : durations) ar->WriteFloat(d);
  }
  WriteRecordTable(ar, tables_.rawRecordsToSave);
  ar->WriteULong(static_cast<uint32_t>(tables_.guidImages.size()));
  for (const auto& [guid, image] : tables_.guidImages) {
    ar.WriteGuid(guid);
    ar->WriteWString(image.link.name);
    ar->WriteBool(image.link.created);
    ar->WriteBlob(image.picture);
  }
  ar->WriteULong(static_cast<uint32_t>(frame_records_to_save_.size()));
  for (const auto& [key, records] : frame_records_to_save_) {
    ar.WriteFileLinkKey(key);
    ar->WriteULong(static_cast<uint32_t>(records.size()));
    for (const FrameRecord& r : records) {
      // Takes the smaller of the declared size and the buffer's: a size of 100 with 80 bytes held
      // writes 80, so WriteBytes does not read past the data.
      uint32_t size = static_cast<uint32_t>(std::min<size_t>(r.size, r.bytes.Size()));
      // ReadParticleFrames reads this number and drops it, but it belongs to the layout and has to
      // stay.
      ar->WriteInt(1);
      ar->WriteULong(size);
      ar->WriteBytes(size, r.bytes.Data());
      ar->WriteFloat(r.duration);
    }
  }
  // Possible in a const method because the member is mutable. The next save must collect its
  // frames through AddImageToSave again.
  frame_records_to_save_.clear();
}

void ZQ_DocResManager::LoadRecord(ArchiveHolder& ar) {
  tpx_string name;
  uint32_t version = 0;
  ar->ReadWString(name);
  ar->ReadULong(version);
  ReadTables(ar, version);
}

void ZQ_DocResManager::MakeTextures(TextureSet& set, const std::vector<ResourceRecord>& records) {
  // Sized before the loop, so texture i belongs to record i even where a texture could not be
  // made.
  set.textures.assign(records.size(), nullptr);
  for (size_t i = 0; i < records.size(); ++i) {
    LoadCheckpoint();
    TextureInfo info = cache_->GetTexture(records[i]);
    set.textures[i] = info.texture;
    set.TakeSize(info);
  }
}

void ZQ_DocResManager::ReadImageSources(ArchiveHolder& ar) { ReadRecordTable(ar, tables_.imageSources); }

void ZQ_DocResManager::ReadFrameDurations(ArchiveHolder& ar) {
  uint32_t count = ar.ReadCount(kMinFileLinkKeyBytes + 4);
  for (uint32_t i = 0; i < count; ++i) {
    FileLinkKey key;
    ar.ReadFileLinkKey(key);
    // A duration is as large in memory as in the archive, so the vector is sized at once;
    // kReserveLimit is for the records, which are larger in memory.
    uint32_t n = ar.ReadCount(4);
    std::vector<float> durations(n);
    for (float& d : durations) ar->ReadFloat(d);
    tables_.frameDurations.emplace(std::move(key), std::move(durations));
  }
}

void ZQ_DocResManager::ReadRawResources(ArchiveHolder& ar) { ReadRecordTable(ar, tables_.rawRecordsToSave); }

void ZQ_DocResManager::ReadGuidImages(ArchiveHolder& ar) {
  // The smallest entry: two minimal strings for the GUID and the name, one byte for the created
  // flag, and a minimal blob.
  uint32_t count = ar.ReadCount(2 * kMinDocStringBytes + 1 + kMinBlobBytes);
  for (uint32_t i = 0; i < count; ++i) {
    LoadCheckpoint();
    plat::Guid guid;
    GuidImage image;
    ar.ReadGuid(guid);
    ar->ReadWString(image.link.name);
    ar->ReadBool(image.link.created);
    ar->ReadBlob(image.picture);
    // The archive holds the GUID once, as the key; the link gets its copy here.
    image.link.guid = guid;
    tables_.guidImages.emplace(guid, std::move(image));
  }
}

void ZQ_DocResManager::ReadParticleFrames(ArchiveHolder& ar) {
  uint32_t count = ar.ReadCount(kMinFileLinkKeyBytes + 4);
  for (uint32_t i = 0; i < count; ++i) {
    FileLinkKey key;
    ar.ReadFileLinkKey(key);
    // Twelve bytes are a frame without picture data: the dropped integer, the size and the
    // duration, four bytes each.
    uint32_t n = ar.ReadCount(12);
    std::vector<FrameRecord> records;
    records.reserve(std::min(n, kReserveLimit));
    for (uint32_t k = 0; k < n; ++k) {
      LoadCheckpoint();
      FrameRecord& r = records.emplace_back();
      int32_t ignored = 0;
      ar->ReadInt(ignored);
      ar->ReadULong(r.size);
      // The size is compared with what is left before anything is allocated, so a stated
      // 4,000,000,000 bytes in a small document ends as a format error and not as a huge buffer.
      if (r.size > ar->BytesLeft()) ThrowWrongFormat();
      r.bytes.Allocate(r.size);
      ar->ReadBytes(r.size, r.bytes.Data());
      ar->ReadFloat(r.duration);
    }
    frame_records_to_save_.emplace(std::move(key), std::move(records));
  }
}

// Each version test stands right after the last table that version carries. A new table therefore
// goes at the end, behind a test of its own, or older documents would be read out of step.
bool ZQ_DocResManager::ReadTables(ArchiveHolder& ar, uint32_t version) {
  ReadImageSources(ar);
  ReadFrameDurations(ar);
  // Pictures are decoded when something asks for them, not here: most
  // documents carry pictures that nothing shows.
  for (auto& [key, records] : tables_.imageSources) {
    TextureSet& set = tables_.textureSets[key];
    std::vector<ResourceRecord>& raw = tables_.rawRecords[key];
    raw = std::move(records);  // the image sources are emptied right after
    // Durations matter to sets of several pictures, so a single picture gets none here. A key
    // absent from table 2 gives an empty list.
    if (raw.size() > 1) set.durations = tables_.frameDurations[key];
    // A key without records is not marked, so GetTextureSet goes on to the module for it.
    if (!raw.empty()) tables_.unmadeSets.insert(key);
  }
  tables_.imageSources.clear();
  if (version == 1) return true;

  ReadRawResources(ar);
  // emplace leaves a key alone that table 1 has already filled. The records are copied, not moved,
  // so rawRecordsToSave keeps them for a later save.
  for (const auto& [key, records] : tables_.rawRecordsToSave) tables_.rawRecords.emplace(key, records);
  if (version == 2) return true;

  ReadGuidImages(ar);
  // The pictures move over still encoded; GetGuidTexture decodes each one when its slot is first
  // asked for.
  for (auto& [guid, image] : tables_.guidImages) tables_.unmadeGuidPictures.emplace(guid, std::move(image.picture));
  tables_.guidImages.clear();
  if (version == 3) return true;

  ReadParticleFrames(ar);
  // ReadParticleFrames fills the save table, which serves here as a landing place. Its lists move
  // to the live table, and it is cleared so that the next save starts empty.
  for (auto& [key, records] : frame_records_to_save_) frame_records_.emplace(key, std::move(records));
  frame_records_to_save_.clear();
  return true;
}

void ZQ_DocResManager::AddResourceToSave(const ZQ_FileLink3& link) {
  if (link.Name().empty()) return;
  // Copies the records as they are now. For a link nobody has resolved, the index makes an empty
  // list, and the key is saved with no records.
  tables_.rawRecordsToSave[link.Key()] = tables_.rawRecords[link.Key()];
}

void ZQ_DocResManager::AddImageToSave(const ZQ_ImageFileLink& link) {
  if (link.Name().empty()) return;
  const FileLinkKey& key = link.Key();
  // Frames of either filter were made from the same records.
  auto frames = particle_frames_.lower_bound({key, std::numeric_limits<int32_t>::min()});
  // lower_bound with the smallest filter lands on this key's first set of frames if there is one,
  // else on the next key or the end. With sets for A and C, a search for B lands on C, and the key
  // comparison rejects it. Such a picture is saved through tables 1 and 2, particle frames through
  // tables 2 and 5.
  if (frames == particle_frames_.end() || !(frames->first.first == key)) {
    auto set = tables_.textureSets.find(key);
    if (set != tables_.textureSets.end() && !set->second.durations.empty())
      tables_.frameDurations[key] = set->second.durations;
    tables_.imageSources[key] = tables_.rawRecords[key];
  } else {
    tables_.frameDurations[key] = frames->second.durations;
    frame_records_to_save_[key] = frame_records_[key];
  }
}

// --- resolving links ---------------------------------------------------------

bool ZQ_DocResManager::MakeStoredSet(const FileLinkKey& key, TextureSet& set) {
  auto unmade = tables_.unmadeSets.find(key);
  if (unmade == tables_.unmadeSets.end()) return false;
  // Taken off the list before decoding, so the stored pictures are tried once, whatever comes of
  // them.
  tables_.unmadeSets.erase(unmade);
  MakeTextures(set, tables_.rawRecords[key]);
  return true;
}

TextureSet& ZQ_DocResManager::GetTextureSet(const ZQ_ImageFileLink& link) {
  TextureSet& set = tables_.textureSets[link.Key()];
  // A set already made wins, then the pictures the document stored; the module is asked after
  // both.
  if (!set.textures.empty() || MakeStoredSet(link.Key(), set)) return set;
  std::vector<ResourceRecord>& raw = GetRawRecords(link.Key());
  // A disk file the document carries no pictures for is not read here: the caller gets a set
  // without textures.
  if (link.IsDiskFile() && !link.Name().empty()) return set;
  // Keeps raw.front() valid below and gives AddImageToSave a record that names the module's
  // resource.
  if (raw.empty()) raw.push_back(RecordForLink(link));
  // The module's picture first; bytes the document carried when the module
  // has none.
  TextureInfo info = cache_->GetTexture(RecordForLink(link));
  if (!info.texture && raw.front().Size() != 0) info = TextureFromMemory(raw.front().Bytes(), budget_);
  // The slot is filled even when the texture is null. The set then counts as made, and a picture
  // that failed is not tried again at every request.
  set.textures = {info.texture};
  set.TakeSize(info);
  set.switchTime = 0.0f;
  return set;
}

std::vector<TextureSet*> ZQ_DocResManager::GetTextureSets(const std::vector<ZQ_ImageFileLink>& links) {
  std::vector<TextureSet*> sets;
  sets.reserve(links.size());
  // The pointers stay good because map entries do not move when others are added. A link given
  // twice yields the same pointer twice.
  for (const ZQ_ImageFileLink& link : links) sets.push_back(&GetTextureSet(link));
  return sets;
}

// Here the module's resource is itself an archive holding a whole set: a count and the durations,
// then a count and the picture records. Pictures the document stored under the key still come
// first.
TextureSet& ZQ_DocResManager::GetPackedTextureSet(const ZQ_ImageFileLink& link) {
  TextureSet& set = tables_.textureSets[link.Key()];
  if (!set.textures.empty() || MakeStoredSet(link.Key(), set)) return set;
  auto [found, module] = cache_->ResolveModule(link.Name());
  if (!found) return set;
  auto bytes = module.Find(kDocResourceType, ResourceIdOf(link));
  if (!bytes) return set;
  // Read into locals, so an error halfway leaves both the set and the raw records as they were.
  std::vector<float> durations;
  std::vector<ResourceRecord> records;
  try {
    ResourceBuffer buffer(bytes->data(), bytes->size());
    ArchiveHolder ar = MakeReadingArchive(buffer);
    durations.resize(ar.ReadCount(4));
    for (float& d : durations) ar->ReadFloat(d);
    ReadRecords(ar, ar.ReadCount(kMinResourceBlobBytes), records);
  } catch (const ZQ_Error&) {
    return set;  // a damaged packed set stays empty
  }
  set.durations = std::move(durations);
  std::vector<ResourceRecord>& raw = GetRawRecords(link.Key());
  // Replaces whatever the key held, so AddImageToSave stores the unpacked pictures of this set.
  raw = std::move(records);
  MakeTextures(set, raw);
  return set;
}

std::vector<TextureSet*> ZQ_DocResManager::GetPackedTextureSets(const std::vector<ZQ_ImageFileLink>& links) {
  std::vector<TextureSet*> sets;
  sets.reserve(links.size());
  for (const ZQ_ImageFileLink& link : links) sets.push_back(&GetPackedTextureSet(link));
  return sets;
}

// Returns true on every path, also when the module or the resource is not found; an empty list is
// the sign that nothing was loaded.
bool ZQ_DocResManager::LoadFrameRecords(const ZQ_ImageFileLink& link, std::vector<FrameRecord>& records) {
  if (link.IsDiskFile()) {
    if (link.GetExtension() == u".gif") return true;
    FrameRecord record;
    ReadWholeFile(record, link.Name());
    record.name = link.GetFileName();
    records.assign(1, std::move(record));
    return true;
  }
  auto [found, module] = cache_->ResolveModule(link.Name());
  if (!found) return true;
  auto bytes = module.Find(kDocResourceType, ResourceIdOf(link));
  if (!bytes) return true;
  FrameRecord record;
  record.bytes.Allocate(bytes->size());
  std::copy(bytes->begin(), bytes->end(), record.bytes.Data());
  record.size = static_cast<uint32_t>(bytes->size());
  record.name = link.GetFileName();
  records.assign(1, std::move(record));
  return true;
}

EffectRef ZQ_DocResManager::GetEffect(const ZQ_HLSLEffectFile& link) {
  EffectEntry& entry = tables_.effects[link.Key()];
  // An entry has three states: compiled, remembered as missing, or not tried yet. Only the last
  // goes on.
  if (entry.effect || entry.missing) return entry.effect;
  gfx::Device* device = CurrentDevice();
  if (!device) return nullptr;  // asked again once there is a device
  std::vector<ResourceRecord>& raw = GetRawRecords(link.Key());
  if (raw.empty()) raw.push_back(RecordForLink(link));
  // Named, not bound: the includes below capture them (clang before 16
  // cannot capture a structured binding).
  const std::pair<bool, ModuleHandle> resolved = cache_->ResolveModule(link.Name());
  const bool found = resolved.first;
  const ModuleHandle& module = resolved.second;
  if (found) {
    // The module's bytes overwrite those of the last record, the one compiled below. If the module
    // has none, the bytes the document carried stay and are used.
    if (auto bytes = module.Find(res::kRtRcData, ResourceIdOf(link)))
      raw.back().SetData(bytes->data(), static_cast<uint32_t>(bytes->size()));
  }
  // A view into the record, so raw must not change before CreateEffect has been called.
  std::span<const uint8_t> source = raw.back().Bytes();
  std::string name = plat::ToUtf8(link.Name()) + ":" + std::to_string(link.Id());
  // What the effect includes comes from where it came from, the same way:
  // the module first, else what the document carries under the module's
  // name. An id never leads anywhere else.
  auto text = [](std::span<const uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  // Captures this function's locals by reference, so it is valid during the CreateEffect call
  // below and must not be kept after it.
  gfx::EffectIncludes includes = [&](int32_t id) -> std::optional<std::string> {
    if (found) {
      if (auto bytes = module.Find(res::kRtRcData, id)) return text(*bytes);
    }
    // Uses find and not the index operator, so asking for an absent include adds no empty entry to
    // rawRecords.
    auto carried = tables_.rawRecords.find(FileLinkKey{link.Name(), id});
    if (carried == tables_.rawRecords.end() || carried->second.empty() || carried->second.back().Size() == 0)
      return std::nullopt;
    return text(carried->second.back().Bytes());
  };
  std::string error;
  // An empty source does not reach the device and leaves error empty, which the log test below
  // uses to tell absent data from a failed compilation.
  entry.effect = source.empty() ? nullptr : device->CreateEffect(text(source), name, &error, includes);
  if (!entry.effect) {
    // Remembered: the object that asked draws nothing, and nobody asks again.
    entry.missing = true;
    // The device has said why when it could not compile; say it once otherwise.
    // A missing module has been reported once by the module table.
    if (error.empty() && found) gfx::LogError("effect " + name + ": no effect data");
  }
  return entry.effect;
}

MeshBuffers& ZQ_DocResManager::GetMesh(const ZQ_MeshFile& link, uint32_t stride) {
  MeshBuffers& mesh = tables_.meshes[link.Key()];
  // A vertex count of zero means not made, so a mesh that came out empty is tried again. The
  // stride is not part of the key: once a mesh is made, later calls get it with the stride of the
  // call that made it.
  if (mesh.vertexCount != 0) return mesh;
  std::vector<ResourceRecord>& raw = GetRawRecords(link.Key());
  // Records the document carried win over the module here, the reverse of GetEffect.
  if (raw.empty()) {
    raw.push_back(RecordForLink(link));
    raw.front().LoadFromModule();
  }
  mesh = MeshFromMemory(raw.front().Bytes(), stride);
  return mesh;
}

TextureRef& ZQ_DocResManager::GetGuidTexture(const plat::Guid& guid) {
  TextureRef& slot = tables_.GetGuidTexture(guid);
  auto unmade = tables_.unmadeGuidPictures.find(guid);
  if (unmade != tables_.unmadeGuidPictures.end()) {
    // A slot filled in the meantime keeps its texture. The stored picture is dropped either way,
    // so it is decoded at most once.
    if (!slot) slot = TextureFromMemory(unmade->second.Bytes(), budget_).texture;
    tables_.unmadeGuidPictures.erase(unmade);
  }
  return slot;
}

RenderTargetPair* ZQ_DocResManager::GetRenderTarget(const plat::Guid& guid) {
  auto it = tables_.renderTargets.find(guid);
  if (it != tables_.renderTargets.end()) return it->second.get();
  auto pair = std::make_unique<RenderTargetPair>();
  pair->SetBudget(budget_);
  // Starts from the GUID's stored picture; OnResetDevice repeats the same call after a device
  // loss.
  pair->CreateFromTexture(GetGuidTexture(guid), kGuidTargetSide, kGuidTargetSide);
  return tables_.renderTargets.emplace(guid, std::move(pair)).first->second.get();
}

RenderTargetPair* ZQ_DocResManager::GetScratchTarget(int32_t width, int32_t height) {
  DocResourceTables::ScratchTarget& entry = tables_.scratchTargets[{width, height}];
  // Counted even if the targets are then refused, so each call needs its own LeaveScratchTarget.
  ++entry.users;
  std::unique_ptr<RenderTargetPair>& slot = entry.pair;
  if (!slot) {
    slot = std::make_unique<RenderTargetPair>();
    slot->SetBudget(budget_);
  }
  // A pair refused before is asked for again by the next user that attaches
  // (the budget may have room now), never by a frame.
  if (!slot->Current()) slot->Create(width, height);
  return slot.get();
}

void ZQ_DocResManager::LeaveScratchTarget(const RenderTargetPair* pair) {
  for (auto& [size, entry] : tables_.scratchTargets) {
    if (entry.pair.get() != pair) continue;
    // With two users the first call leaves one and keeps the targets, the second frees them. The
    // pair itself stays in the table, so its address remains valid for the next user, and a
    // surplus call cannot take the count below zero.
    if (entry.users > 0 && --entry.users == 0) entry.pair->ReleaseTextures();
    return;
  }
}

const ResourceRecord* ZQ_DocResManager::GetResourceData(const ZQ_FileLink3& link) {
  std::vector<ResourceRecord>& raw = GetRawRecords(link.Key());
  // A disk file without stored records gives null. A module link gives a record even if loading
  // brought no bytes, so callers should look at its size.
  if (raw.empty() && !link.IsDiskFile()) {
    raw.push_back(RecordForLink(link));
    raw.front().LoadFromModule();
  }
  return raw.empty() ? nullptr : &raw.front();
}

ZQ_ImageFileLink ZQ_DocResManager::LinkImageFile(float duration, const tpx_string& path) {
  ZQ_ImageFileLink link(path);
  TextureSet& set = GetTextureSet(link);
  // Sets the time of a still picture: an empty list gets the duration, a single entry is
  // overwritten, and a list of two or more keeps its own timing. Zero or a negative duration
  // changes nothing.
  if (duration > 0.0f) {
    if (set.durations.empty()) set.durations.push_back(duration);
    else if (set.durations.size() == 1) set.durations.front() = duration;
  }
  return link;
}

ZQ_ImageFileLink ZQ_DocResManager::AddImageRecord(const ResourceRecord& record) {
  ZQ_ImageFileLink link(record);
  std::vector<ResourceRecord>& raw = GetRawRecords(link.Key());
  if (raw.empty()) raw.push_back(record);
  // Fills the set directly and not through GetTextureSet, which would look for stored pictures and
  // the module before this record.
  TextureSet& set = tables_.textureSets[link.Key()];
  TextureInfo info = cache_->GetTexture(record);
  set.textures = {info.texture};
  set.TakeSize(info);
  set.switchTime = 0.0f;
  return link;
}

ZQ_ImageFileLink ZQ_DocResManager::AddImageRecords(const std::vector<ResourceRecord>& records,
                                                   const std::vector<float>& durations) {
  if (records.empty()) return ZQ_ImageFileLink();
  ZQ_ImageFileLink link(records.front());
  TextureSet& set = tables_.textureSets[link.Key()];
  // The whole sequence is known by its first record, so a second sequence that starts with the
  // same one gets the existing set back unchanged.
  if (!set.textures.empty()) return link;
  std::vector<ResourceRecord>& raw = GetRawRecords(link.Key());
  for (const ResourceRecord& record : records) {
    TextureInfo info = cache_->GetTexture(record);
    set.textures.push_back(info.texture);
    set.TakeSize(info);
    raw.push_back(record);
  }
  set.durations = durations;
  return link;
}

// --- device loss -------------------------------------------------------------

void EffectOnLostDevice(gfx::Effect& effect) {
  for (const gfx::EffectParamDesc& p : effect.Desc().params)
    if (p.texture && effect.TextureValue(effect.Desc().FindParam(p.name))) effect.SetTexture(p.name, nullptr);
}

void EffectOnResetDevice(gfx::Effect&) {
  // Parameters are set by name before every draw; nothing to make again.
}

void ZQ_DocResManager::OnLostDevice() {
  Registry().OnLostDevice();
  for (auto& [key, entry] : tables_.effects)
    if (entry.effect) EffectOnLostDevice(*entry.effect);
  // The pairs stay in their tables with their user counts; only the textures go, and OnResetDevice
  // works from what remains.
  for (auto& [guid, pair] : tables_.renderTargets) pair->ReleaseTextures();
  for (auto& [size, entry] : tables_.scratchTargets) entry.pair->ReleaseTextures();
}

void ZQ_DocResManager::OnResetDevice() {
  Registry().OnResetDevice();
  for (auto& [key, entry] : tables_.effects)
    if (entry.effect) EffectOnResetDevice(*entry.effect);
  // The targets start again from the stored picture, so what was drawn into them since is not
  // brought back. The size is read from the pair, which must keep it through ReleaseTextures.
  for (auto& [guid, pair] : tables_.renderTargets)
    pair->CreateFromTexture(GetGuidTexture(guid), pair->Width(), pair->Height());
  // The size comes from the table's key. A pair without users is left without targets until
  // GetScratchTarget is called for it.
  for (auto& [size, entry] : tables_.scratchTargets)
    if (entry.users > 0) entry.pair->Create(size.first, size.second);
}
