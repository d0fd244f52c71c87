#include "tools/gallery/older_versions.h"

#include <memory>

#include "document/archive_holder.h"
#include "effects/layers/water_ring.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/resman/file_link.h"

namespace gallery {
namespace {

// The plain layer's first layout holds nothing: no picture link, so the
// layer has no picture to show.
class PlainLayerV1 : public ZQ_2D_Light {
 public:
  bool Save(ArchiveHolder& ar) const override {
    ar.WriteRecordHeader(kClassName, 1);
    return true;
  }
};

// Its second: the picture link, no camera.
class PlainLayerV2 : public ZQ_2D_Light {
 public:
  bool Save(ArchiveHolder& ar) const override {
    ar.WriteRecordHeader(kClassName, 2);
    WriteImageFileLink(ar, ImageLink());
    return true;
  }
};

// The water rings' first layout: the mode alone, then the layer's record.
class WaterRingV1 : public ZQ_WaterRingLight {
 public:
  bool Save(ArchiveHolder& ar) const override {
    ar.WriteRecordHeader(kClassName, 1);
    ar->WriteInt(Mode().Value());
    ZQ_2D_Light::SaveRecord(ar);
    return true;
  }
};

}  // namespace

std::vector<OlderLayer> OlderLayerVersions() {
  return {
      {"ZQ_2D_Light_v1", [] { return std::unique_ptr<ZQ_2D_Light>(std::make_unique<PlainLayerV1>()); }},
      {"ZQ_2D_Light_v2", [] { return std::unique_ptr<ZQ_2D_Light>(std::make_unique<PlainLayerV2>()); }},
      {"ZQ_WaterRingLight_v1", [] { return std::unique_ptr<ZQ_2D_Light>(std::make_unique<WaterRingV1>()); }},
  };
}

}  // namespace gallery
