/*
 * Sets up the rectangle a textured generator's particles live in, and stores it ahead of the
 * textured record.
 */
#include "objects/generators/rect_region_generator.h"

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"

void ZQ_ParticleRctRgnGenerator::AttachRenderObject(ZQ_ParticlesObj* object) {
  ZQ_TexParticleGenerator::AttachRenderObject(object);
  PlaceRegion();
}

// A 1920 x 1080 scene gives a region centred on (960, 540). Since the flag stays clear here,
// attaching again while it is clear resets the region.
void ZQ_ParticleRctRgnGenerator::PlaceRegion() {
  if (KeepGuid()) return;
  const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
  const float w = float(scene.sceneWidth), h = float(scene.sceneHeight);
  region_.SetCentered(w, h, math::Vec3(w / 2.0f, h / 2.0f, 0.0f));
}

void ZQ_ParticleRctRgnGenerator::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteMediaQuad(ar, region_);
  ZQ_TexParticleGenerator::SaveRecord(ar);
}

void ZQ_ParticleRctRgnGenerator::LoadFields(ArchiveHolder& ar, uint32_t) {
  ReadMediaQuad(ar, region_);
  ZQ_TexParticleGenerator::LoadRecord(ar);
}
