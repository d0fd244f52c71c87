#pragma once
// The user's settings, kept as registry values in a text file of the Windows
// REGEDIT4 export format, so the keys, value names and types stay those of
// the registry:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Zentrova\Loomcraft]
//   "SleepTime"=dword:00000001
//   "\"Icon smoothing\""=dword:00000000
//
// Lines the program does not understand (other keys, other types, comments)
// are kept as they are when the file is rewritten.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

inline constexpr std::string_view kSettingsKey = "HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft\\";

// Value names of the settings key.
namespace setting {
inline constexpr std::string_view SleepTime = "SleepTime";
inline constexpr std::string_view Mute = "Mute";
inline constexpr std::string_view IconSmoothing = "\"Icon smoothing\"";  // the quotes belong to the name
inline constexpr std::string_view PicPos = "PicPos";
inline constexpr std::string_view SoundVolume = "SoundVolume";
inline constexpr std::string_view ShowDialog = "Show dialog";
}  // namespace setting

class SettingsFile {
 public:
  // Files larger than this are treated as damaged.
  static constexpr size_t kMaxFileBytes = 1 << 20;

  explicit SettingsFile(std::filesystem::path file);
  // $XDG_CONFIG_HOME/driftpane/settings.reg
  static std::filesystem::path DefaultPath();
  const std::filesystem::path& Path() const { return path_; }

  // Key paths compare without case and without trailing backslashes; value
  // names compare without case, as in the registry. A value of another type
  // than DWORD (dword: or hex(4):) counts as missing.
  std::optional<uint32_t> ReadDword(std::string_view key, std::string_view name);
  uint32_t ReadDword(std::string_view key, std::string_view name, uint32_t fallback);

  // Both return true when the change reached the file. Otherwise the change
  // is kept for this session (later reads see it) and the first such failure
  // is reported once on stderr; a later successful write also saves it.
  bool WriteDword(std::string_view key, std::string_view name, uint32_t value);
  bool DeleteValue(std::string_view key, std::string_view name);
  // Makes sure the key is in the file (a missing file is written holding it,
  // empty); true when it is there afterwards. A failure is reported as a
  // write's is.
  bool CreateKey(std::string_view key);

  // Reads the file again (a missing file is an empty set of values).
  void Reload();
  // The file exists but is not a settings file: defaults are used and the
  // file is never overwritten.
  bool IsDamaged();

  // Encoding of a value name in the file: quoted, with \ and " escaped.
  static std::string QuoteName(std::string_view name);

 private:
  struct Entry {
    std::string raw;       // the physical lines, joined by '\n'
    bool isValue = false;
    std::string nameKey;   // lower-case name of a value line
    std::string data;      // text after '=' (continuations joined)
  };
  struct Section {
    std::string raw;       // the "[...]" line
    std::string keyKey;    // normalised key path
    std::vector<Entry> entries;
  };
  struct Document {
    std::vector<std::string> head;  // lines before the first section
    std::vector<Section> sections;
    bool crlf = false;
  };
  enum class State { NotLoaded, Missing, Loaded, Damaged, Unreadable };

  void EnsureLoaded();
  bool Load(Document& doc, State& state, std::string& why) const;
  static bool Parse(std::string_view text, Document& doc, std::string& why);
  static std::string Serialize(const Document& doc);
  static void Apply(Document& doc, const std::string& keyKey, std::string_view key, const std::string& nameKey,
                    std::string_view name, std::optional<uint32_t> value);
  static std::optional<uint32_t> Find(const Document& doc, const std::string& keyKey, const std::string& nameKey,
                                      bool& found);
  static void AddSection(Document& doc, const std::string& keyKey, std::string_view key);
  bool Change(std::string_view key, std::string_view name, std::optional<uint32_t> value);
  // Applies the session's pending changes to `fresh` and writes it.
  bool Commit(Document fresh);
  void ReportOnce(const std::string& why);

  struct Pending {
    std::string key;
    std::string name;
    std::optional<uint32_t> value;  // nullopt: deleted
  };

  std::filesystem::path path_;
  Document doc_;
  State state_ = State::NotLoaded;
  // Changes that could not be saved, by normalised key + '\n' + name.
  std::map<std::string, Pending> session_;
  bool reported_ = false;
  bool damageReported_ = false;
};

}  // namespace sys
