#pragma once
// The exception that opening a scene document throws; the player shows its
// message in its one error box.
#include <string>
#include <string_view>

#include "platform/text.h"

inline constexpr std::u16string_view kWrongFileFormat = u"Cannot open file: Wrong file format.";

class ZQ_Error {
 public:
  explicit ZQ_Error(std::u16string message) : message_(std::move(message)) {}
  const std::u16string& Message() const { return message_; }
  std::string Utf8() const { return plat::ToUtf8(message_); }

 private:
  std::u16string message_;
};

// A document that is damaged: truncated, with sizes that cannot be, or
// allocations that cannot be made.
[[noreturn]] inline void ThrowWrongFormat() { throw ZQ_Error(std::u16string(kWrongFileFormat)); }
