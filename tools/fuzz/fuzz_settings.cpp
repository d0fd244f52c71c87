// Fuzzes the settings file reader and writer: each input is the settings
// file; its values are read, one is written back, and the file written must
// read back with that value (unless the input was refused as damaged). A
// damaged file is said on stderr once per input: run with -close_fd_mask=2.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/sys/settings_file.h"

namespace {

std::string g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Under $TMPDIR (the test command keeps a run's files in its build
  // folder), and gone at the end.
  const char* tmp = getenv("TMPDIR");
  static std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/dpfuzzsettingsXXXXXX";
  if (!mkdtemp(dir.data())) std::abort();
  g_file = dir + "/settings.reg";
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen(g_file.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  sys::SettingsFile settings(g_file);
  for (std::string_view name : {sys::setting::SleepTime, sys::setting::Mute, sys::setting::IconSmoothing,
                                sys::setting::PicPos, sys::setting::SoundVolume, sys::setting::ShowDialog})
    settings.ReadDword(sys::kSettingsKey, name);
  if (settings.IsDamaged()) return 0;
  if (!settings.WriteDword(sys::kSettingsKey, sys::setting::PicPos, 2)) return 0;
  sys::SettingsFile again(g_file);
  if (again.ReadDword(sys::kSettingsKey, sys::setting::PicPos) != 2u) std::abort();
  return 0;
}
