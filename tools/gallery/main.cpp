// dp_gallery: one scene document per class of every registry, each played
// headless at 480 x 270 as the player plays a file with --fast for the
// frames its setup asks, and contact sheets of the frames with the class
// names, grouped by family: the last frames, and the later frames of the
// classes whose motion one frame cannot show.
//   dp_gallery OUT_DIR [--small SHEET.png]
// writes OUT_DIR/documents/CLASS.kwd, OUT_DIR/frames/CLASS.png (and
// CLASS_later.png), OUT_DIR/picture.png (the picture under every
// document), OUT_DIR/contact_sheet.png and OUT_DIR/contact_sheet_later.png,
// each tile 480 x 270; --small also writes smaller copies of both sheets
// (SHEET.png and SHEET_later.png, the ones the README shows).
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "document/archive.h"
#include "document/zq_error.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/image_write.h"
#include "scene/slides/scene_opener.h"
#include "tools/gallery/contact_sheet.h"
#include "tools/gallery/gallery.h"

namespace {

namespace fs = std::filesystem;

bool Save(const fs::path& path, const std::vector<uint8_t>& bytes) {
  WriteBuffer out;
  out.Append(bytes.data(), bytes.size());
  if (out.SaveToFile(path)) return true;
  std::fprintf(stderr, "dp_gallery: cannot write %s\n", path.c_str());
  return false;
}

int Usage() {
  std::fprintf(stderr, "usage: dp_gallery OUT_DIR [--small SHEET.png]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) return Usage();
  if (argc == 4 && std::strcmp(argv[2], "--small") != 0) return Usage();
  const fs::path out = argv[1];
  std::error_code ec;
  for (const char* sub : {"documents", "frames"}) fs::create_directories(out / sub, ec);

  if (!Save(out / "picture.png", gfx::EncodePng(gallery::BackgroundPicture()))) return 1;
  std::vector<gallery::SheetCell> cells, later;
  int failed = 0;
  for (const gallery::GalleryDocument& doc : gallery::GalleryDocuments()) {
    if (!Save(out / "documents" / (doc.className + ".kwd"), doc.bytes)) return 1;
    std::string error;
    auto device = gfx::GlDevice::CreateHeadless(gallery::kFrameWidth, gallery::kFrameHeight, &error);
    if (!device) {
      std::fprintf(stderr, "dp_gallery: no headless GL context: %s\n", error.c_str());
      return 1;
    }
    gfx::Pixels last, laterFrame;
    try {
      gallery::PlayDocument(doc, doc.bytes, *device, [&](uint32_t i, gfx::Device& d) {
        if (i + 1 == doc.frames) last = d.ReadPixels(*d.GetBackBuffer());
        if (i + 1 == doc.laterFrame) laterFrame = d.ReadPixels(*d.GetBackBuffer());
      });
    } catch (const ZQ_Error& e) {
      error = e.Utf8();
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (last.width == 0 && error.empty()) error = "no frame drawn";
    if (!error.empty()) {
      ++failed;
      std::fprintf(stderr, "dp_gallery: %s (%s) failed: %s\n", doc.className.c_str(),
                   gallery::RegistryName(doc.registry), error.c_str());
      continue;
    }
    if (!Save(out / "frames" / (doc.className + ".png"), gfx::EncodePng(last))) return 1;
    if (laterFrame.width) {
      if (!Save(out / "frames" / (doc.className + "_later.png"), gfx::EncodePng(laterFrame))) return 1;
      later.push_back({doc.className, std::move(laterFrame), gallery::FamilyName(doc.family)});
    }
    cells.push_back({doc.className, std::move(last), gallery::FamilyName(doc.family)});
  }
  gallery::SheetLayout full;
  full.columns = 6;
  full.cellWidth = gallery::kFrameWidth;
  full.cellHeight = gallery::kFrameHeight;
  full.margin = 12;
  full.labelScale = 2;
  full.headingScale = 4;
  const fs::path sheet = out / "contact_sheet.png";
  if (!Save(sheet, gfx::EncodePng(gallery::ContactSheet(cells, full)))) return 1;
  if (!Save(out / "contact_sheet_later.png", gfx::EncodePng(gallery::ContactSheet(later, full)))) return 1;
  if (argc == 4) {
    gallery::SheetLayout small;
    small.columns = 10;
    small.cellWidth = 144;
    small.cellHeight = 81;
    small.margin = 4;
    small.headingScale = 2;
    const fs::path smallSheet = argv[3];
    fs::path smallLater = smallSheet;
    smallLater.replace_filename(smallSheet.stem().string() + "_later" + smallSheet.extension().string());
    if (!Save(smallSheet, gfx::EncodePng(gallery::ContactSheet(cells, small), 9))) return 1;
    if (!Save(smallLater, gfx::EncodePng(gallery::ContactSheet(later, small), 9))) return 1;
  }
  std::printf("dp_gallery: %zu classes played, %d failed; the contact sheet is %s\n", cells.size() + failed, failed,
              fs::absolute(sheet, ec).c_str());
  return failed ? 1 : 0;
}
