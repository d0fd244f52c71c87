// dp_scenebuild: writes the default scene document.
//   dp_scenebuild OUT.kwd [--size WxH] [--picture OUT.jpg]
//   dp_scenebuild --seeds DIR     (small documents for the fuzz corpus)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "document/archive.h"
#include "platform/guid.h"
#include "platform/gfx/image_write.h"
#include "tools/scenebuild/default_scene.h"
#include "tools/scenebuild/underwater_picture.h"

namespace {

bool Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  WriteBuffer out;
  out.Append(bytes.data(), bytes.size());
  if (out.SaveToFile(path)) return true;
  std::fprintf(stderr, "dp_scenebuild: cannot write %s\n", path.c_str());
  return false;
}

int Usage() {
  std::fprintf(stderr, "usage: dp_scenebuild OUT.kwd [--size WxH] [--picture OUT.jpg] | --seeds DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The objects' GUIDs are the only thing random in the documents: drawn
  // from a fixed seed, every build writes the same bytes, and the fuzz runs
  // that start from them repeat in any checkout.
  const bool seeds = argc == 3 && std::strcmp(argv[1], "--seeds") == 0;
  plat::Guid::RepeatableFrom(seeds ? 2 : 1);
  if (seeds) {
    std::filesystem::path dir = argv[2];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const auto& [name, bytes] : scenebuild::BuildSeedDocuments())
      if (!Save(dir / name, bytes)) return 1;
    return 0;
  }
  if (argc < 2 || argv[1][0] == '-') return Usage();
  std::filesystem::path out = argv[1];
  uint32_t width = scenebuild::kPictureWidth, height = scenebuild::kPictureHeight;
  std::filesystem::path picture;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      unsigned w = 0, h = 0;
      if (std::sscanf(argv[++i], "%ux%u", &w, &h) != 2 || w == 0 || h == 0 || w > 8192 || h > 8192) return Usage();
      width = w;
      height = h;
    } else if (std::strcmp(argv[i], "--picture") == 0 && i + 1 < argc) {
      picture = argv[++i];
    } else {
      return Usage();
    }
  }
  if (!picture.empty() &&
      !Save(picture, gfx::EncodeJpeg(scenebuild::MakeUnderwaterPicture(width, height), 90)))
    return 1;
  return Save(out, scenebuild::BuildDefaultScene(width, height)) ? 0 : 1;
}
