#pragma once
// The interface language and the program's strings: string tables of 16
// entries a block (block id / 16 + 1, each entry a 16-bit length and that
// many UTF-16 units), one table per language, among the program's resources.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace player {

inline constexpr uint16_t kStringTableType = 6;
inline constexpr uint16_t kLangEnglish = 1033;
inline constexpr uint16_t kLangGerman = 1031;
inline constexpr uint16_t kLangSpanish = 1034;
inline constexpr uint16_t kLangFrench = 1036;
inline constexpr uint16_t kLangRussian = 1049;
// The longest string a load gives, in UTF-16 units.
inline constexpr size_t kMaxStringUnits = 259;

// The process-wide interface language, 1033 until selected.
uint16_t UiLanguage();
// 2 gives 1036, 3 gives 1034, 4 gives 1049, 5 gives 4, anything else 1033.
void SelectUiLanguage(int index);

// Finds the bytes of string block `block` in `language`.
using StringBlockFinder = std::function<std::optional<std::span<const uint8_t>>(uint16_t block, uint16_t language)>;
// The entry `id` (taken as 16-bit) of the block in `language`, else of the
// English block; at most kMaxStringUnits units. Empty when neither block
// exists, for an empty entry, and for a block shorter than its lengths say.
std::u16string LoadStringFromBlocks(const StringBlockFinder& find, uint16_t language, uint32_t id);

// The program's string `id` in the interface language.
std::u16string LoadLocalizedString(uint32_t id);
std::u16string LoadLocalizedWString(uint32_t id);
// The same as UTF-8, for the toolkit.
std::string LoadLocalizedUtf8(uint32_t id);

}  // namespace player
