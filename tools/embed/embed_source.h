#pragma once
// dp_embed's generator: turns files into a C++ source that holds their bytes
// as arrays and registers them as a program resource table (see
// platform/res/program_resources.h).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/res/res_name.h"

namespace embed {

struct EmbedEntry {
  res::ResName type;
  uint16_t id = 0;
  std::vector<uint8_t> data;
  uint16_t language = 0;  // neutral
};

struct GeneratedSource {
  std::string text;
  std::string error;  // the same (type, id, language) twice
};

GeneratedSource GenerateSource(const std::vector<EmbedEntry>& entries);

// The byte string literal body for `bytes`, in lines of at most about 80
// characters each (without quotes or line breaks, for tests).
std::string EscapeBytes(const std::vector<uint8_t>& bytes);

}  // namespace embed
