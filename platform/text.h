#pragma once
// Document text is UTF-16 as stored; the operating system speaks UTF-8.
#include <string>
#include <string_view>

namespace plat {

// Invalid sequences become U+FFFD in both directions.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// Outside text for a log line: printable ASCII as it is, anything else '?'
// (no control sequences reach the terminal), cut to maxChars with "...".
std::string ToLogText(std::u16string_view text, size_t maxChars = 80);

}  // namespace plat
