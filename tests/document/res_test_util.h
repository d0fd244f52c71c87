#pragma once
// Helpers of the resource tests: pictures and meshes made in memory, and a
// private module directory announced through DRIFTPANE_MODULE_DIR.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/archive_holder.h"
#include "platform/gfx/image_write.h"
#include "tests/scene/test_util.h"
#include "platform/res/module_directory.h"
#include "platform/res/module_writer.h"

namespace res_test {

namespace fs = std::filesystem;

// A PNG of one colour (ARGB).
inline std::vector<uint8_t> Png(uint32_t w, uint32_t h, uint32_t argb = 0xFF808080) {
  gfx::Pixels p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * h * 4);
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    p.rgba[i] = uint8_t(argb >> 16);
    p.rgba[i + 1] = uint8_t(argb >> 8);
    p.rgba[i + 2] = uint8_t(argb);
    p.rgba[i + 3] = uint8_t(argb >> 24);
  }
  return gfx::EncodePng(p);
}

// A text .x mesh: `triangles` triangles fanned from the origin over points
// on a parabola (never degenerate).
inline std::vector<uint8_t> XMesh(int triangles) {
  const int n = triangles + 2;
  std::string s = "xof 0303txt 0032\nMesh {\n " + std::to_string(n) + ";\n";
  for (int i = 0; i < n; ++i)
    s += " " + std::to_string(i) + ".0;" + std::to_string(i * i) + ".0;0.0;" + (i + 1 < n ? ",\n" : ";\n");
  s += " " + std::to_string(triangles) + ";\n";
  for (int t = 0; t < triangles; ++t)
    s += " 3;0," + std::to_string(t + 1) + "," + std::to_string(t + 2) + ";" + (t + 1 < triangles ? ",\n" : ";\n");
  s += " MeshTextureCoords {\n  " + std::to_string(n) + ";\n";
  for (int i = 0; i < n; ++i) s += std::string("  0.0;0.0;") + (i + 1 < n ? ",\n" : ";\n");
  s += " }\n}\n";
  return {s.begin(), s.end()};
}

inline std::vector<uint8_t> Text(std::string_view s) { return {s.begin(), s.end()}; }

inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh module directory per test. The process-wide module table keeps
// what it loaded, so every test names modules of its own.
class ModuleDir {
 public:
  ModuleDir() {
    std::string tmpl = (fs::temp_directory_path() / "dp_res5_XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    if (const char* old = std::getenv(res::kModuleDirVariable)) saved_ = old;
    ::setenv(res::kModuleDirVariable, root_.c_str(), 1);
  }
  ~ModuleDir() {
    if (saved_) ::setenv(res::kModuleDirVariable, saved_->c_str(), 1);
    else ::unsetenv(res::kModuleDirVariable);
    fs::remove_all(root_);
  }
  void Write(const std::string& name, const std::vector<res::ModuleResource>& resources) const {
    auto written = res::WriteResourceModule(resources);
    ASSERT_TRUE(written.error.empty()) << written.error;
    WriteFile(root_ / name, written.bytes);
  }
  const fs::path& Path() const { return root_; }

 private:
  fs::path root_;
  std::optional<std::string> saved_;
};


}  // namespace res_test
