#include <cstdio>
#include <cstring>

namespace {
void PrintUsage() {
  std::printf(
      "Driftpane %s: animated desktop wallpapers.\n"
      "usage: driftpane [-d]\n"
      "  -d   start after a 5-second delay (used when starting with the session)\n",
      DRIFTPANE_VERSION);
}
}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("driftpane %s\n", DRIFTPANE_VERSION);
      return 0;
    }
  }
  PrintUsage();
  return 0;
}
