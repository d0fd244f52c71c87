// The test programs clear every environment variable the program reads, so
// the suite passes the same in any shell: a variable read anywhere in the
// sources and missing from the list fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/common/program_environment.h"

namespace {

namespace fs = std::filesystem;

// The sources the program is built from: every folder but the tests,
// benchmarks, build-time tools, resources, scripts and build folders.
std::vector<std::string> ProgramSources() {
  const std::set<std::string> skipped = {"tests", "bench", "tools", "resources", "scripts"};
  std::vector<std::string> texts;
  for (const fs::directory_entry& top : fs::directory_iterator(DP_SOURCE_DIR)) {
    const std::string name = top.path().filename().string();
    if (!top.is_directory() || skipped.count(name) || name.starts_with(".") || name.starts_with("build")) continue;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(top.path())) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
      std::ifstream in(e.path());
      texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return texts;
}

// The literal names a getenv argument stands for: the literal itself, a
// named constant's definition, or, for a parameter, the literals a wrapper
// of the same file (`Env("HOME")`) is called with.
std::set<std::string> NamesOf(std::string arg, const std::string& file, size_t at,
                              const std::vector<std::string>& sources) {
  std::set<std::string> names;
  if (arg.size() >= 2 && arg.front() == '"') return {arg.substr(1, arg.size() - 2)};
  if (const size_t colons = arg.rfind("::"); colons != std::string::npos) arg = arg.substr(colons + 2);
  if (arg.starts_with("k")) {
    const std::regex definition(arg + R"re(\s*=\s*"([^"]+)")re");
    std::smatch d;
    for (const std::string& other : sources)
      if (std::regex_search(other, d, definition)) return {d[1].str()};
    return {};
  }
  const std::string before = file.substr(0, at);
  const std::regex header(R"((\w+)\([^()]*\b)" + arg + R"(\)\s*\{)");
  std::string wrapper;
  for (std::sregex_iterator m(before.begin(), before.end(), header), end; m != end; ++m) wrapper = (*m)[1].str();
  if (wrapper.empty()) return {};
  const std::regex call("\\b" + wrapper + R"re(\(\s*"([^"]+)"\s*\))re");
  for (std::sregex_iterator m(file.begin(), file.end(), call), end; m != end; ++m) names.insert((*m)[1].str());
  return names;
}

TEST(TestEnvironment, EveryVariableTheProgramReadsIsCleared) {
  const std::vector<std::string> sources = ProgramSources();
  ASSERT_GT(sources.size(), 100u);
  const std::regex call(R"(getenv\(\s*([^)]*?)\s*\))");
  std::set<std::string> read;
  for (const std::string& text : sources) {
    for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
      const std::set<std::string> names = NamesOf((*m)[1].str(), text, size_t(m->position()), sources);
      EXPECT_FALSE(names.empty()) << "getenv(" << (*m)[1].str() << "): the name it reads is not found";
      read.insert(names.begin(), names.end());
    }
  }
  for (const char* name : {"DRIFTPANE_MODULE_DIR", "XDG_CONFIG_HOME"})
    EXPECT_TRUE(read.count(name)) << name << ": the search misses a way of naming a variable";
  std::set<std::string> known(std::begin(testsupport::kProgramVariables), std::end(testsupport::kProgramVariables));
  known.insert(std::begin(testsupport::kHarnessVariables), std::end(testsupport::kHarnessVariables));
  for (const std::string& name : read) EXPECT_TRUE(known.count(name)) << name << " is read and neither cleared nor the harness's own";
}

}  // namespace
