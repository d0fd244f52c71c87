/*
 * Puts pictures and animations into a document's tables and joins the families' setups into one
 * table. Picture and Sign derive a key from a name, return it at once if the image table already
 * holds it, and otherwise draw, encode and pass the bytes to CarryPicture. CarryPicture and
 * CarryAnimation replace whatever stands under their key, in both the frame records and the image
 * table. The names therefore act as identities within one document.
 */
#include "tools/gallery/class_setup.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/gfx/image_write.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/timing/smart_timing.h"
#include "scene/timing/time_line.h"
#include "tools/gallery/gallery_pictures.h"

namespace gallery {
namespace {

std::u16string PictureName(GalleryPicture which) {
  switch (which) {
    case GalleryPicture::SoftDot: return u"gallery_dot.png";
    case GalleryPicture::Ring: return u"gallery_ring.png";
    case GalleryPicture::Leaf: return u"gallery_leaf.png";
    case GalleryPicture::Sign: return u"gallery_sign.png";
    case GalleryPicture::Strip4: return u"gallery_strip4.png";
    case GalleryPicture::Clouds: return u"gallery_clouds.png";
  }
  return u"gallery.png";
}

// Uses find, so that asking adds no entry. A key with an empty record list counts as not carried
// and gets filled.
bool Carried(ZQ_DocResManager& manager, const FileLinkKey& key) {
  auto it = manager.Tables().rawRecords.find(key);
  return it != manager.Tables().rawRecords.end() && !it->second.empty();
}

// The particle systems read their pictures as frame records, the other
// objects and the layers from the document's image table: a picture goes
// into both, so that any class can show it by its key.
void CarryFrameRecords(ZQ_DocResManager& manager, const FileLinkKey& key, const std::vector<std::vector<uint8_t>>& frames,
                       float duration) {
  // The index makes the list on first use; clearing it lets a second carry under the same key
  // replace the frames instead of adding to them.
  std::vector<FrameRecord>& records = manager.FrameRecordsToSave()[key];
  records.clear();
  for (const std::vector<uint8_t>& bytes : frames) {
    FrameRecord& r = records.emplace_back();
    r.bytes.Allocate(bytes.size());
    std::copy(bytes.begin(), bytes.end(), r.bytes.Data());
    r.size = uint32_t(bytes.size());
    r.duration = duration;
  }
}

}  // namespace

FileLinkKey SetupContext::CarryPicture(const std::u16string& name, std::vector<uint8_t> encoded) {
  const FileLinkKey key{name, 0};
  // Copies the bytes, so it has to come before they are moved into the record below. A still
  // picture has the duration 0.
  CarryFrameRecords(manager, key, {encoded}, 0.0f);
  ResourceRecord record(key.name);
  record.SetData(std::move(encoded));
  manager.Tables().rawRecords[key] = {std::move(record)};
  return key;
}

FileLinkKey SetupContext::CarryAnimation(const std::u16string& name, std::vector<std::vector<uint8_t>> frames,
                                         float duration) {
  // One record per frame under the key (the document's image table) and
  // each frame's duration (its durations table).
  const FileLinkKey key{name, 0};
  // Must run before the loop below, which moves each frame's bytes away.
  CarryFrameRecords(manager, key, frames, duration);
  std::vector<ResourceRecord>& records = manager.Tables().rawRecords[key];
  records.clear();
  // Cuts at the last dot; a name without one is kept whole, as rfind then gives npos.
  const std::u16string stem = name.substr(0, name.rfind(u'.'));
  for (size_t i = 0; i < frames.size(); ++i) {
    // Adding 100 and dropping the first digit pads to two digits: frame 0 gives "100" and then
    // "00", frame 12 gives "12". The record names are distinct for up to 100 frames.
    const std::string n = std::to_string(100 + i).substr(1);
    ResourceRecord record(stem + u"_" + std::u16string(n.begin(), n.end()) + u".png");
    record.SetData(std::move(frames[i]));
    records.push_back(std::move(record));
  }
  // One duration for each record, so the two lists under the key keep the same length.
  manager.Tables().frameDurations[key] = std::vector<float>(records.size(), duration);
  return key;
}

FileLinkKey SetupContext::Picture(GalleryPicture which) {
  const FileLinkKey key{PictureName(which), 0};
  if (Carried(manager, key)) return key;
  return CarryPicture(key.name, gfx::EncodePng(DrawPicture(which)));
}

FileLinkKey SetupContext::Sign(std::string_view word) {
  std::u16string name = u"gallery_sign_";
  // Anything but an ASCII letter or digit becomes an underscore, so "a b" and "a-b" share one key
  // and the sign drawn first. Words need different letters or digits to get signs of their own.
  for (char c : word) name += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? char16_t(c) : u'_';
  name += u".png";
  const FileLinkKey key{name, 0};
  if (Carried(manager, key)) return key;
  return CarryPicture(name, gfx::EncodePng(DrawSign(word)));
}

// Low and high are stored equal, which leaves the random ranges no width. With off 50 and on 100
// the line is off for half a second and on for one second.
void Cycle(TPX_SmartTiming& timing, unsigned off, unsigned fadeIn, unsigned on, unsigned fadeOut) {
  auto line = std::make_unique<TPX_RandomTimeLine>();
  line->OffRange().Low().Store(off);
  line->OffRange().High().Store(off);
  line->OnRange().Low().Store(on);
  line->OnRange().High().Store(on);
  line->FadeIn().SetValue(fadeIn);
  line->FadeOut().SetValue(fadeOut);
  timing.SetTimeLine(std::move(line));
}

const SetupTable& ClassSetups() {
  static const SetupTable table = [] {
    SetupTable t;
    // Each family fills a table of its own first, so the fallback group reaches only that family's
    // unset entries. If two families name the same class, the one added later wins.
    auto add = [&t](void (*family)(SetupTable&), Family fallback) {
      SetupTable own;
      family(own);
      for (auto& [name, setup] : own) {
        if (setup.family == Family::Unset) setup.family = fallback;
        t.insert_or_assign(name, std::move(setup));
      }
    };
    // The effects' source spans several groups: it names each.
    add(&AddEffectSetups, Family::Unset);
    add(&AddParticleSetups, Family::ParticleSystems);
    add(&AddSpriteSetups, Family::Sprites);
    add(&AddGeneratorSetups, Family::Generators);
    return t;
  }();
  return table;
}

}  // namespace gallery
