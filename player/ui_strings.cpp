/*
 * Finds interface strings by number in string table blocks, for the language held in one
 * process-wide variable. A load reads that language at each call, so a selection affects later
 * loads only. The UTF-8 form goes through the UTF-16 one, and both end in EntryOf.
 */
#include "player/ui_strings.h"

#include <algorithm>
#include <atomic>

#include "platform/res/program_resources.h"
#include "platform/text.h"

namespace player {

namespace {

std::atomic<uint16_t> g_language{kLangEnglish};

// Low byte first: 0x0C, 0x04 gives 0x040C, 1036. The caller must ensure that both bytes exist.
uint16_t U16At(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// Entry `index` of one block; empty when the block ends before it does.
std::u16string EntryOf(std::span<const uint8_t> block, unsigned index) {
  size_t at = 0;
  for (unsigned i = 0;; ++i) {
    // `at` never passes the block's end, because each length is checked before it is skipped, so
    // this subtraction cannot wrap.
    if (block.size() - at < 2) return {};
    const size_t units = U16At(block, at);
    at += 2;
    if ((block.size() - at) / 2 < units) return {};
    if (i == index) {
      std::u16string out;
      const size_t n = std::min(units, kMaxStringUnits);
      out.reserve(n);
      for (size_t k = 0; k < n; ++k) out.push_back(char16_t(U16At(block, at + 2 * k)));
      return out;
    }
    at += 2 * units;
  }
}

}  // namespace

uint16_t UiLanguage() { return g_language.load(); }

void SelectUiLanguage(int index) {
  uint16_t language = kLangEnglish;
  switch (index) {
    case 2: language = kLangFrench; break;
    case 3: language = kLangSpanish; break;
    case 4: language = kLangRussian; break;
    case 5: language = 4; break;
    default: break;
  }
  g_language = language;
}

std::u16string LoadStringFromBlocks(const StringBlockFinder& find, uint16_t language, uint32_t id) {
  const uint16_t id16 = uint16_t(id);
  // Id 301 lies in block 301 / 16 + 1 = 19, at entry 301 % 16 = 13.
  const uint16_t block = uint16_t(id16 / 16 + 1);
  std::optional<std::span<const uint8_t>> bytes = find(block, language);
  // English replaces a missing block only; an empty entry in a block that was found stays empty.
  if (!bytes && language != kLangEnglish) bytes = find(block, kLangEnglish);
  if (!bytes) return {};
  return EntryOf(*bytes, id16 % 16);
}

std::u16string LoadLocalizedString(uint32_t id) {
  static const StringBlockFinder kProgram = [](uint16_t block, uint16_t language) {
    return res::FindProgramResource(res::ResName(kStringTableType), block, language);
  };
  return LoadStringFromBlocks(kProgram, UiLanguage(), id);
}

std::u16string LoadLocalizedWString(uint32_t id) { return LoadLocalizedString(id); }

std::string LoadLocalizedUtf8(uint32_t id) { return plat::ToUtf8(LoadLocalizedString(id)); }

}  // namespace player
