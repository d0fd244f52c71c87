#pragma once
// Helpers of the generator tests that write whole documents: pictures made
// here as PNG files, carried by the document under a link.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gfx/image_write.h"
#include "platform/gfx/log.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/objects/scene_object.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"

// A w x h PNG of colour(x, y) (ARGB).
template <class F>
std::vector<uint8_t> Png(uint32_t w, uint32_t h, F colour) {
  gfx::Pixels p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const gfx::Color c = colour(x, y);
      uint8_t* q = &p.rgba[(size_t(y) * w + x) * 4];
      q[0] = uint8_t(c >> 16);
      q[1] = uint8_t(c >> 8);
      q[2] = uint8_t(c);
      q[3] = uint8_t(c >> 24);
    }
  return gfx::EncodePng(p);
}

// A soft disc of a colour, white at its middle.
inline std::vector<uint8_t> Disc(uint32_t side, gfx::Color rgb) {
  return Png(side, side, [&](uint32_t x, uint32_t y) {
    const double r = side / 2.0, dx = (x + 0.5 - r) / r, dy = (y + 0.5 - r) / r;
    const double a = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy));
    return gfx::Color(uint32_t(a * 255) << 24) | rgb;
  });
}

// Frames under one key, each lasting the duration.
inline void Carry(ZQ_DocResManager& manager, const FileLinkKey& key, std::vector<std::vector<uint8_t>> frames,
                  float duration = 0.0f) {
  std::vector<ResourceRecord>& records = manager.Tables().rawRecords[key];
  for (size_t i = 0; i < frames.size(); ++i) {
    ResourceRecord r(key.name + std::u16string(1, char16_t(u'a' + i)) + u".png");
    r.SetData(std::move(frames[i]));
    records.push_back(std::move(r));
  }
  if (duration > 0.0f) manager.Tables().frameDurations[key] = std::vector<float>(frames.size(), duration);
}

// The document of one slide showing the picture, with these objects in
// the slide's first list (drawn from the last), and the manager's files.
inline std::vector<uint8_t> SlideDocument(ZQ_DocResManager& manager, const FileLinkKey& picture,
                                          std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects) {
  auto slide = std::make_unique<ZQ_SlideContainer>();
  auto layer = std::make_unique<ZQ_2D_Light>();
  layer->ImageLink().SetKey(picture);
  slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
  for (auto& o : objects) slide->FirstConstructors().push_back(std::move(o));
  ZQ_SlideShow_Light root;
  root.Slides().emplace_back(std::move(slide));
  return SaveSceneDocument(root, manager);
}

// The graphics layer's error lines while it lives.
struct LoggedLines {
  LoggedLines() : previous(gfx::SetLogSink([this](std::string_view line) { lines.emplace_back(line); })) {}
  ~LoggedLines() { gfx::SetLogSink(previous); }
  std::vector<std::string> lines;
  gfx::LogSink previous;
};
