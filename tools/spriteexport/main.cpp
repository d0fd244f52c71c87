// dp_sprite_export SCENE SLIDE OBJECT FRAMES STEP: see sprite_export_tool.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/spriteexport/sprite_export_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return spriteexport::Run(args, std::cout, std::cerr);
}
