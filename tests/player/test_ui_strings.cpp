// The interface language and the string loader: blocks made here, and the
// program's own table.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "player/ui_strings.h"

namespace {

using player::LoadStringFromBlocks;

// Lays the sixteen entries end to end: a 16-bit count of UTF-16 units, low byte first, then the
// units, with no terminator. An empty entry is two zero bytes and "credit" takes 2 + 12 = 14, so
// an entry's place is known only by adding up the ones before it.
std::vector<uint8_t> Block(const std::array<std::u16string, 16>& entries) {
  std::vector<uint8_t> out;
  for (const std::u16string& e : entries) {
    out.push_back(uint8_t(e.size()));
    out.push_back(uint8_t(e.size() >> 8));
    for (char16_t c : e) {
      out.push_back(uint8_t(c));
      out.push_back(uint8_t(c >> 8));
    }
  }
  return out;
}

// The finder keeps a pointer to this object and hands out spans into the stored vectors, so the
// object must outlive it. A missing key gives nullopt, which is a different answer from a block
// that exists but is empty.
struct Blocks {
  std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> byKey;
  player::StringBlockFinder Finder() const {
    return [this](uint16_t block, uint16_t language) -> std::optional<std::span<const uint8_t>> {
      auto it = byKey.find({block, language});
      if (it == byKey.end()) return std::nullopt;
      return std::span<const uint8_t>(it->second);
    };
  }
};

// An id maps to block id / 16 + 1 and entry id % 16. For 300 that is block 19, entry 12, hence
// "em"; for 326 it is block 21, entry 6, hence "eg".
TEST(UiStrings, EntriesAtTheBlockEdgesAndFallbacks) {
  Blocks b;
  std::array<std::u16string, 16> first{}, second{}, last{}, french{};
  first[6] = u"credit";
  first[15] = u"fifteen";
  second[0] = u"sixteen";
  for (int i = 0; i < 16; ++i) last[i] = u"e" + std::u16string(1, char16_t(u'a' + i));
  french[12] = u"Paramètres";
  b.byKey[{1, 1033}] = Block(first);
  b.byKey[{2, 1033}] = Block(second);
  b.byKey[{19, 1033}] = Block(last);  // 288..303
  b.byKey[{21, 1033}] = Block(last);  // 320..335
  b.byKey[{19, 1036}] = Block(french);

  const struct {
    uint16_t language;
    uint32_t id;
    std::u16string want;
  } cases[] = {
      {1033, 6, u"credit"},   {1033, 15, u"fifteen"}, {1033, 16, u"sixteen"},
      {1033, 300, u"em"},     {1033, 326, u"eg"},     {1036, 300, u"Paramètres"},
      {1036, 6, u"credit"},   // no French block 1: English
      {1036, 301, u""},       // the French block is there, its entry empty
      {1033, 5, u""},         // empty entry
      {1033, 40, u""},        // no block in any language
      {1033, 65536 + 6, u"credit"},  // the id is taken as 16-bit
  };
  for (const auto& c : cases)
    EXPECT_EQ(LoadStringFromBlocks(b.Finder(), c.language, c.id), c.want) << c.language << " " << c.id;
}

// The 259-unit limit applies to the returned text only. The walk to the next entry still has to
// skip all 300 units, which the read of id 4 checks.
TEST(UiStrings, LongEntriesAreCutAndDamagedBlocksGiveNothing) {
  Blocks b;
  std::array<std::u16string, 16> entries{};
  entries[3].assign(300, u'x');
  entries[4] = u"after";
  b.byKey[{1, 1033}] = Block(entries);
  EXPECT_EQ(LoadStringFromBlocks(b.Finder(), 1033, 3), std::u16string(259, u'x'));
  EXPECT_EQ(LoadStringFromBlocks(b.Finder(), 1033, 4), u"after");

  // Entry 2 claims more units than the block holds; entry 0 is whole.
  std::vector<uint8_t> damaged = {1, 0, 'a', 0, 0, 0, 0x40, 0, 'b', 0};
  // Entry 2 claims 0x40 = 64 units with two bytes left. Id 16 stops at entry 0 and still succeeds,
  // while ids 18 and 31 need the broken entry or go beyond it.
  b.byKey[{2, 1033}] = damaged;
  EXPECT_EQ(LoadStringFromBlocks(b.Finder(), 1033, 16), u"a");
  EXPECT_EQ(LoadStringFromBlocks(b.Finder(), 1033, 18), u"");
  EXPECT_EQ(LoadStringFromBlocks(b.Finder(), 1033, 31), u"");  // past the end
  b.byKey[{3, 1033}] = {5};  // half a length
  EXPECT_EQ(LoadStringFromBlocks(b.Finder(), 1033, 32), u"");
  b.byKey[{4, 1033}] = {};
  EXPECT_EQ(LoadStringFromBlocks(b.Finder(), 1033, 48), u"");
}

// The selection is shared state, so each group of reads below depends on the last SelectUiLanguage
// call. Indexes outside the list select 1033, just as 0 does.
TEST(UiStrings, LanguageSelectionAndTheProgramsTable) {
  const std::pair<int, uint16_t> selections[] = {{0, 1033}, {1, 1033}, {2, 1036}, {3, 1034},
                                                 {4, 1049}, {5, 4},    {6, 1033}, {-1, 1033}};
  for (const auto& [index, language] : selections) {
    player::SelectUiLanguage(index);
    EXPECT_EQ(player::UiLanguage(), language) << index;
  }
  // Russian has no table of its own: English.
  player::SelectUiLanguage(4);
  EXPECT_EQ(player::LoadLocalizedString(300), u"Settings");
  player::SelectUiLanguage(0);
  EXPECT_EQ(player::LoadLocalizedString(2), u"QZ");
  EXPECT_EQ(player::LoadLocalizedString(3), u"");
  EXPECT_EQ(player::LoadLocalizedString(5), u"");
  EXPECT_EQ(player::LoadLocalizedString(6), u"Made with Loomcraft\nby Zentrova");
  EXPECT_EQ(player::LoadLocalizedString(308), u"Don\u2019t show this at startup");
  EXPECT_EQ(player::LoadLocalizedString(313), u"Get more wallpapers\u2026");
  EXPECT_EQ(player::LoadLocalizedString(319), u"");
  EXPECT_EQ(player::LoadLocalizedString(326), u"Mute sound");
  EXPECT_EQ(player::LoadLocalizedUtf8(323), "Fill");
}

}  // namespace
