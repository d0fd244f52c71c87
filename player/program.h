#pragma once
// The program: what `driftpane` does with its command line.
#include <span>
#include <string_view>

namespace player {

// `args` without the program name. Returns the exit status.
int RunProgram(std::span<const std::string_view> args, std::string_view version);

}  // namespace player
