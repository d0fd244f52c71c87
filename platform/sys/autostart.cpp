/*
 * Switches the program's start at login on and off through one desktop entry in the user's
 * configuration, and tells whether it is on. SetAutorun writes the entry with a command line from
 * DesktopExecValue; IsAutorunSet reads it back, takes the command apart with ParseDesktopExec and
 * compares it with the program path and "-d". The writer and the parser mirror each other, so a
 * change to the quoting in one needs the same change in the other. The entry on disk is the sole
 * state.
 */
#include "platform/sys/autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sys/atomic_file.h"
#include "platform/sys/xdg_paths.h"

namespace sys {

namespace fs = std::filesystem;

namespace {

// Checks the decoded value as well as the byte pattern: overlong forms, surrogates and values
// above 0x10FFFF are refused.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    for (size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // The bytes C0 AF decode to 0x2F, which fits in one byte; it lies below the two-byte minimum
    // 0x80 and is refused. n is 1 to 3 here, as ASCII was handled above.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// Escapes of a desktop entry's string values.
std::string EscapeString(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Undoes EscapeString and also accepts the escapes for a space and a semicolon. A backslash at the
// end or before another character makes the whole value invalid.
std::optional<std::string> UnescapeString(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    switch (s[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 's': out += ' '; break;
      case ';': out += "\\;"; break;  // list separator escape, meaningless for Exec
      default: return std::nullopt;
    }
  }
  return out;
}

std::string_view TrimLine(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The value of `key` in the [Desktop Entry] group, without locale variants.
std::optional<std::string> EntryValue(std::string_view text, std::string_view key) {
  // Set anew at each group header, so a key of the same name in another group isn't picked up. If
  // a key is repeated in the group, the last one wins. A localised key such as "Name[de]" doesn't
  // match "Name".
  bool inGroup = false;
  std::optional<std::string> found;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = TrimLine(text.substr(start, nl == text.npos ? text.npos : nl - start));
    if (!line.empty() && line.front() == '[') {
      inGroup = line == "[Desktop Entry]";
    } else if (inGroup && !line.empty() && line.front() != '#') {
      const size_t eq = line.find('=');
      if (eq != line.npos && TrimLine(line.substr(0, eq)) == key) found = std::string(TrimLine(line.substr(eq + 1)));
    }
    if (nl == text.npos) break;
    start = nl + 1;
  }
  return found;
}

}  // namespace

fs::path AutostartEntryPath() { return ConfigHome() / "autostart" / "driftpane.desktop"; }

// Two layers are applied in order: quoting for the command line, then the escapes of a string
// value. The path /opt/a$b is first quoted as "/opt/a\$b" and then stored as "/opt/a\\$b".
std::string DesktopExecValue(const std::vector<std::string>& args) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string exec;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The program is always quoted; other arguments when they need it.
    const bool quote = i == 0 || a.empty() || a.find_first_of(kReserved) != std::string::npos;
    // The quoted program leaves at least two characters in exec, so each later argument gets its
    // space even when the program name is empty.
    if (!exec.empty()) exec += ' ';
    if (quote) exec += '"';
    for (char c : a) {
      if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) exec += '\\';
      if (c == '%') exec += '%';  // a lone % would be a field code
      exec += c;
    }
    if (quote) exec += '"';
  }
  return EscapeString(exec);
}

// Takes the layers off in reverse, string escapes first: "/opt/a\\$b" -d gives /opt/a$b and -d. An
// empty value yields an empty list, while bad quoting or a field code yields none.
std::optional<std::vector<std::string>> ParseDesktopExec(std::string_view value) {
  auto unescaped = UnescapeString(value);
  if (!unescaped) return std::nullopt;
  const std::string& s = *unescaped;
  std::vector<std::string> args;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    std::string arg;
    if (s[i] == '"') {
      ++i;
      bool closed = false;
      while (i < s.size()) {
        const char c = s[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          if (i >= s.size()) return std::nullopt;
          const char n = s[i++];
          // Inside quotes a backslash may stand before these four characters, the same ones that
          // DesktopExecValue escapes.
          if (n != '"' && n != '`' && n != '$' && n != '\\') return std::nullopt;
          arg += n;
        } else if (c == '%') {
          if (i >= s.size() || s[i] != '%') return std::nullopt;  // field codes are not ours
          arg += '%';
          ++i;
        } else {
          arg += c;
        }
      }
      if (!closed) return std::nullopt;
      // A closing quote has to end the argument, so "a"b is refused and not joined.
      if (i < s.size() && s[i] != ' ') return std::nullopt;
    } else {
      while (i < s.size() && s[i] != ' ') {
        const char c = s[i++];
        if (c == '"' || c == '\\' || c == '`' || c == '$') return std::nullopt;  // reserved unquoted
        if (c == '%') {
          if (i >= s.size() || s[i] != '%') return std::nullopt;
          ++i;
        }
        arg += c;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

// A missing, unreadable or oversized entry counts as off. Absent Hidden and enabled keys count as
// on, so an entry needs no more than a matching Exec.
bool IsAutorunSet(const fs::path& program) {
  std::string text;
  if (ReadSmallFile(AutostartEntryPath(), 64 * 1024, text) != ReadResult::Ok) return false;
  auto hidden = EntryValue(text, "Hidden");
  if (hidden && *hidden == "true") return false;
  auto enabled = EntryValue(text, "X-GNOME-Autostart-enabled");
  if (enabled && *enabled == "false") return false;
  auto exec = EntryValue(text, "Exec");
  if (!exec) return false;
  auto args = ParseDesktopExec(*exec);
  // The match is exact: an entry for another path, or with further arguments, doesn't count as
  // set.
  return args && args->size() == 2 && (*args)[0] == program.string() && (*args)[1] == "-d";
}

bool SetAutorun(const fs::path& program, std::string* error) {
  // The length 2 in the search set below keeps its null character, which a plain literal would
  // lose. A null in the path would end it early for the system calls.
  const std::string p = program.string();
  // A desktop entry is UTF-8 text, and "=" may not appear in the program.
  if (!program.is_absolute() || !ValidUtf8(p) || p.find_first_of(std::string("=\0", 2)) != std::string::npos) {
    if (error) *error = "the program path must be absolute UTF-8 without '=': " + p;
    return false;
  }
  const std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Driftpane\n"
      "Comment=Animated desktop wallpaper\n"
      "Exec=" + DesktopExecValue({p, "-d"}) + "\n"
      "Terminal=false\n"
      "NoDisplay=true\n"
      "X-GNOME-Autostart-enabled=true\n";
  const fs::path file = AutostartEntryPath();
  // The directory has to exist before the temporary file can be made in it. The && stops at the
  // first failure, so `error` describes that one.
  return MakeDirs(file.parent_path(), 0700, error) && WriteFileAtomically(file, text, 0644, error);
}

bool ClearAutorun(std::string* error) {
  const fs::path file = AutostartEntryPath();
  // An entry that is already gone is the wanted state, so calling this twice succeeds. The file is
  // removed whichever program it names.
  if (unlink(file.c_str()) == 0 || errno == ENOENT) return true;
  if (error) *error = file.string() + ": " + std::strerror(errno);
  return false;
}

}  // namespace sys
