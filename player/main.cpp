/*
 * Passes the arguments, without the program name, to RunProgram and returns its status.
 */
#include <string_view>
#include <vector>

#include "player/program.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  return player::RunProgram(args, DRIFTPANE_VERSION);
}
