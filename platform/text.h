#pragma once
// Document text is UTF-16 as stored; the operating system speaks UTF-8.
#include <string>
#include <string_view>

namespace plat {

// Invalid sequences become U+FFFD in both directions.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

}  // namespace plat
