#pragma once
// The name of a resource type or of a resource: an integer id or a string.
// Strings compare with ASCII letters folded, as resource names do.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace res {

// The integer type of raw data (effects) in resource modules.
inline constexpr uint16_t kRtRcData = 10;

char16_t FoldAscii(char16_t c);
std::u16string FoldAscii(std::u16string_view text);
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b);
// Orders as the folded texts order; equal exactly when EqualsIgnoringCase.
int CompareIgnoringCase(std::u16string_view a, std::u16string_view b);

class ResName {
 public:
  ResName() = default;  // id 0, which no resource has
  ResName(uint16_t id) : id_(id) {}  // NOLINT: ids and names are both names
  ResName(std::u16string_view name) : is_id_(false), name_(name) {}  // NOLINT
  ResName(const char16_t* name) : ResName(std::u16string_view(name)) {}  // NOLINT

  bool IsId() const { return is_id_; }
  uint16_t Id() const { return id_; }
  const std::u16string& Name() const { return name_; }

  // An id matches the same id only; a string the same string without case.
  bool Matches(const ResName& other) const;
  // Ids of a directory follow its strings (as the files store them).
  friend bool operator<(const ResName& a, const ResName& b);
  std::string Describe() const;

  // A build-time spelling: "RCDATA" or "RT_RCDATA" is the raw-data type,
  // decimal digits an id (1..65535), anything else a string of ASCII letters,
  // digits and underscores.
  static std::optional<ResName> Parse(std::string_view spelling);

 private:
  bool is_id_ = true;
  uint16_t id_ = 0;
  std::u16string name_;
};

}  // namespace res
