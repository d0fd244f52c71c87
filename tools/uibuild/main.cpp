// dp_uibuild: compiles the program's user-interface resources (string
// tables, dialogs, menus; see ui_source.h) into one file each, and writes the list
// of them for dp_embed.
//
//   dp_uibuild OUTDIR MANIFEST SOURCE...
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/modbuild/manifest.h"
#include "tools/uibuild/tray_picture.h"
#include "tools/uibuild/ui_source.h"

// Returns 2 for a wrong command line and 1 for any later failure. Nothing is written until all
// sources have been parsed and compiled, so a source error leaves earlier output untouched.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: dp_uibuild OUTDIR MANIFEST SOURCE...\n");
    return 2;
  }
  const std::filesystem::path outDir = argv[1];
  // All sources are gathered into this one object before compiling, so duplicates are found across
  // files as well.
  uibuild::UiSource source;
  for (int i = 3; i < argc; ++i) {
    std::vector<uint8_t> bytes;
    if (!modbuild::ReadFile(argv[i], bytes)) {
      std::fprintf(stderr, "dp_uibuild: cannot read %s\n", argv[i]);
      return 1;
    }
    const std::string error =
        uibuild::ParseUiSource(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), argv[i],
                               source);
    if (!error.empty()) {
      std::fprintf(stderr, "dp_uibuild: %s\n", error.c_str());
      return 1;
    }
  }
  uibuild::Compiled compiled = uibuild::Compile(source);
  // The icon is drawn rather than compiled, so it joins the list here, ahead of the writing, and
  // gets its file and manifest line like the rest. An empty icon is added too, but the error set
  // with it stops the run below.
  if (compiled.error.empty()) {
    std::vector<uint8_t> icon = uibuild::TrayIconPng();
    if (icon.empty()) compiled.error = "cannot draw the tray icon";
    compiled.resources.push_back(
        uibuild::CompiledResource{uibuild::kRtIcon, uibuild::kTrayIconId, 0, "tray_icon.png", std::move(icon)});
  }
  if (!compiled.error.empty()) {
    std::fprintf(stderr, "dp_uibuild: %s\n", compiled.error.c_str());
    return 1;
  }
  std::error_code ec;
  // The error code keeps this from throwing; a directory that could not be made shows up as a
  // failed write below.
  std::filesystem::create_directories(outDir, ec);
  for (const uibuild::CompiledResource& r : compiled.resources) {
    const std::string bytes(r.bytes.begin(), r.bytes.end());
    if (!modbuild::WriteFileAtomically(outDir / r.file, bytes)) {
      std::fprintf(stderr, "dp_uibuild: cannot write %s\n", (outDir / r.file).c_str());
      return 1;
    }
  }
  // The list last: it is what the embedding waits for.
  if (!modbuild::WriteFileAtomically(argv[2], uibuild::ManifestText(compiled))) {
    std::fprintf(stderr, "dp_uibuild: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
