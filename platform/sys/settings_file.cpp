/*
 * Reads and writes 32-bit values in a registry export text file, keeping the lines it does not
 * understand. Parse splits the text into a head and sections of entries that hold their raw lines,
 * and Serialize writes those out again. A change is noted in session_, then the file is loaded
 * afresh, and Commit applies the whole session to it and writes it. If loading or writing fails,
 * the changes stay in session_, where ReadDword looks before doc_ and from where the next Commit
 * tries them again.
 */
#include "platform/sys/settings_file.h"

#include <algorithm>
#include <cstdio>

#include "platform/sys/atomic_file.h"
#include "platform/sys/xdg_paths.h"

namespace sys {

namespace fs = std::filesystem;

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names pass through and
// must match exactly.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string NormaliseKey(std::string_view key) {
  key = Trim(key);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  return Lower(key);
}

// Change lets no newline into a key or a name, so the separator keeps pairs apart: "a" with "bc"
// differs from "ab" with "c".
std::string SessionKey(const std::string& keyKey, const std::string& nameKey) { return keyKey + '\n' + nameKey; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "dword:0000002a" or the same four bytes as "hex(4):2a,00,00,00".
std::optional<uint32_t> ParseDword(std::string_view data) {
  data = Trim(data);
  // Seven characters hold the longer prefix, "hex(4):"; "dword:" has six, so it is compared with
  // the start only.
  const std::string lower = Lower(data.substr(0, 7));
  if (lower.rfind("dword:", 0) == 0) {
    std::string_view digits = data.substr(6);
    // A ninth digit would push bits out of the 32-bit result. Fewer than eight are accepted:
    // "dword:2a" gives 42.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
  }
  if (lower == "hex(4):") {
    std::string_view rest = data.substr(7);
    uint32_t v = 0;
    // The lowest byte comes first: "2a,01,00,00" gives 0x2a | 0x01 << 8 = 0x12a, or 298.
    for (int i = 0; i < 4; ++i) {
      if (i > 0) {
        rest = Trim(rest);
        if (rest.empty() || rest.front() != ',') return std::nullopt;
        rest.remove_prefix(1);
      }
      rest = Trim(rest);
      size_t n = 0;
      uint32_t byte = 0;
      while (n < rest.size() && n < 3 && HexDigit(rest[n]) >= 0) byte = (byte << 4) | static_cast<uint32_t>(HexDigit(rest[n++]));
      // n is 0 for an empty or non-hex item and reaches 3 for one like "2a0", too long for a byte.
      if (n == 0 || n > 2) return std::nullopt;
      v |= byte << (8 * i);
      rest.remove_prefix(n);
    }
    if (!Trim(rest).empty()) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

// Reads a quoted value name at the start of `line`; returns the position of
// the '=' that follows, or npos when the line is not a value line.
size_t ParseValueName(std::string_view line, std::string& name) {
  name.clear();
  size_t pos = 0;
  if (line.empty()) return std::string_view::npos;
  if (line[0] == '@') {
    pos = 1;
  } else if (line[0] == '"') {
    pos = 1;
    for (;;) {
      if (pos >= line.size()) return std::string_view::npos;
      const char c = line[pos++];
      if (c == '"') break;
      if (c == '\\') {
        if (pos >= line.size()) return std::string_view::npos;
        // The character after a backslash is taken as it stands, which undoes QuoteName: `a\"b`
        // reads as `a"b`.
        name += line[pos++];
      } else {
        name += c;
      }
    }
  } else {
    return std::string_view::npos;
  }
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos >= line.size() || line[pos] != '=') return std::string_view::npos;
  return pos;
}

bool ContinuesOnNextLine(std::string_view line) {
  line = Trim(line);
  return !line.empty() && line.back() == '\\';
}

// A line break would split the entry when the file is read back, and a zero byte would make Parse
// refuse the whole file.
bool ValidName(std::string_view s) {
  for (char c : s) {
    if (c == '\n' || c == '\r' || c == '\0') return false;
  }
  return true;
}

bool ValidKey(std::string_view s) {
  if (NormaliseKey(s).empty()) return false;
  for (char c : s) {
    if (c == '\n' || c == '\r' || c == '\0' || c == '[' || c == ']') return false;
  }
  return true;
}

// 42 under the name Vol gives `"Vol"=dword:0000002a`.
std::string DwordLine(std::string_view name, uint32_t value) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", value);
  return SettingsFile::QuoteName(name) + "=dword:" + hex;
}

}  // namespace

SettingsFile::SettingsFile(fs::path file) : path_(std::move(file)) {}

fs::path SettingsFile::DefaultPath() { return ConfigHome() / "driftpane" / "settings.reg"; }

std::string SettingsFile::QuoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Fails only on a zero byte or on a missing or wrong header; any other odd line is kept as an
// entry that is no value. After a failure doc may be half filled, and Load resets it.
bool SettingsFile::Parse(std::string_view text, Document& doc, std::string& why) {
  doc = Document{};
  // The UTF-8 byte order mark is skipped and not written back.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // This also turns away UTF-16 exports, in which every ASCII character carries a zero byte.
  if (text.find('\0') != std::string_view::npos) {
    why = "holds binary data";
    return false;
  }
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == text.npos ? text.npos : nl - start);
    // The first line alone decides the line ending with which Serialize writes the whole file.
    if (lines.empty() && !line.empty() && line.back() == '\r') doc.crlf = true;
    // Every carriage return ends the line: with only the last one taken off,
    // "[key]\r\r" would be a value line here and a key once written back.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == text.npos) break;
    start = nl + 1;
  }

  bool sawHeader = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::string_view t = Trim(line);
    if (!sawHeader) {
      if (t.empty()) {
        doc.head.emplace_back(line);
        continue;
      }
      if (t != "REGEDIT4" && t != "Windows Registry Editor Version 5.00") {
        why = "does not start with REGEDIT4";
        return false;
      }
      sawHeader = true;
      doc.head.emplace_back(line);
      continue;
    }
    if (!t.empty() && t.front() == '[' && t.back() == ']' && t.size() >= 2) {
      Section s;
      s.raw = std::string(line);
      s.keyKey = NormaliseKey(t.substr(1, t.size() - 2));
      doc.sections.push_back(std::move(s));
      continue;
    }
    Entry e;
    e.raw = std::string(line);
    std::string name;
    const size_t eq = ParseValueName(line, name);
    if (eq != std::string_view::npos) {
      e.isValue = true;
      e.nameKey = Lower(name);
      std::string data(line.substr(eq + 1));
      // Long hex lists continue on the next lines after a backslash. The
      // value grows in place: a file of many such lines reads in linear time.
      // Each line's own end decides, not the joined value's: a value whose
      // text itself ends in a backslash stops at a blank line too, as the
      // blank line written after a last line that continues relies on.
      bool more = ContinuesOnNextLine(data);
      // `more` means that data holds a backslash, so the search finds something and the back()
      // calls below never meet an empty string.
      if (more && i + 1 < lines.size()) data.erase(0, data.find_first_not_of(" \t"));
      while (more && i + 1 < lines.size()) {
        while (IsBlank(data.back())) data.pop_back();
        data.pop_back();  // the backslash
        ++i;
        // raw keeps the lines as written for Serialize, while data gets them joined: `hex(4):2a,\`
        // followed by `  00,00,00` becomes `hex(4):2a,00,00,00`.
        e.raw += '\n';
        e.raw += lines[i];
        const std::string_view next = Trim(lines[i]);
        data += next;
        more = ContinuesOnNextLine(next);
      }
      e.data = std::move(data);
    }
    // Lines between the header and the first key belong to the head; Find never looks at them.
    if (doc.sections.empty()) {
      doc.head.push_back(std::move(e.raw));
    } else {
      doc.sections.back().entries.push_back(std::move(e));
    }
  }
  if (!sawHeader) {
    why = "is empty";
    return false;
  }
  return true;
}

std::string SettingsFile::Serialize(const Document& doc) {
  const char* eol = doc.crlf ? "\r\n" : "\n";
  std::string out;
  auto put = [&](const std::string& raw) {
    // Continuation lines were stored joined by '\n'.
    for (char c : raw) {
      if (c == '\n') {
        out += eol;
      } else {
        out += c;
      }
    }
    out += eol;
  };
  for (const std::string& h : doc.head) put(h);
  for (const Section& s : doc.sections) {
    put(s.raw);
    for (const Entry& e : s.entries) put(e.raw);
  }
  return out;
}

// Searches every section of that key, as a file may repeat one, and lets the last match win.
// nullopt with found set means that the value exists but is not a dword.
std::optional<uint32_t> SettingsFile::Find(const Document& doc, const std::string& keyKey, const std::string& nameKey,
                                           bool& found) {
  found = false;
  const Entry* last = nullptr;
  for (const Section& s : doc.sections) {
    if (s.keyKey != keyKey) continue;
    for (const Entry& e : s.entries) {
      if (e.isValue && e.nameKey == nameKey) last = &e;
    }
  }
  // A lone "-" as data is the format's mark for deleting a value, so it counts as absent.
  if (last == nullptr || Trim(last->data) == "-") return std::nullopt;
  found = true;
  return ParseDword(last->data);
}

// keyKey and nameKey do the matching; key and name give the text for new lines. Without a value
// all matches are removed. With one, matches at (0,1), (0,4) and (2,0) end with (2,0) replaced and
// the other two erased.
void SettingsFile::Apply(Document& doc, const std::string& keyKey, std::string_view key, const std::string& nameKey,
                         std::string_view name, std::optional<uint32_t> value) {
  // Later entries win on import, so the last one is replaced and the others go.
  std::vector<std::pair<size_t, size_t>> matches;
  for (size_t si = 0; si < doc.sections.size(); ++si) {
    const Section& s = doc.sections[si];
    if (s.keyKey != keyKey) continue;
    for (size_t ei = 0; ei < s.entries.size(); ++ei) {
      if (s.entries[ei].isValue && s.entries[ei].nameKey == nameKey) matches.emplace_back(si, ei);
    }
  }
  Entry fresh;
  if (value) {
    fresh.raw = DwordLine(name, *value);
    fresh.isValue = true;
    fresh.nameKey = nameKey;
    // The last '=' is the separator even when the name contains one, since "dword:" and hex digits
    // follow it.
    fresh.data = fresh.raw.substr(fresh.raw.rfind('=') + 1);
  }
  if (value && !matches.empty()) {
    auto [si, ei] = matches.back();
    doc.sections[si].entries[ei] = fresh;
    matches.pop_back();
    value.reset();  // placed; the remaining matches are removed below
  }
  const bool place = value.has_value();
  // Runs from back to front, so that an erase does not shift the indices still to come in the same
  // section.
  for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
    auto& entries = doc.sections[it->first].entries;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(it->second));
  }
  if (!place) return;

  // The value goes into the last section of this key, ahead of its trailing blank lines, so the
  // gap before the next key stays.
  for (auto s = doc.sections.rbegin(); s != doc.sections.rend(); ++s) {
    if (s->keyKey != keyKey) continue;
    auto pos = s->entries.end();
    while (pos != s->entries.begin() && !(pos - 1)->isValue && Trim((pos - 1)->raw).empty()) --pos;
    // A value whose last line ends in a backslash (the file's last line)
    // would continue into the new one; a blank line in between ends it.
    if (pos != s->entries.begin() && (pos - 1)->isValue) {
      const std::string& raw = (pos - 1)->raw;
      const size_t lastLine = raw.rfind('\n');
      if (ContinuesOnNextLine(std::string_view(raw).substr(lastLine == std::string::npos ? 0 : lastLine + 1)))
        pos = s->entries.insert(pos, Entry{}) + 1;
    }
    s->entries.insert(pos, fresh);
    return;
  }
  AddSection(doc, keyKey, key);
  // AddSection has left one blank entry; inserting at the front keeps it as the closing line.
  doc.sections.back().entries.insert(doc.sections.back().entries.begin(), fresh);
}

// A new key goes at the end, after a blank line, and ends with one.
void SettingsFile::AddSection(Document& doc, const std::string& keyKey, std::string_view key) {
  auto lastLineBlank = [&] {
    if (!doc.sections.empty()) {
      const Section& s = doc.sections.back();
      return !s.entries.empty() && Trim(s.entries.back().raw).empty();
    }
    return !doc.head.empty() && Trim(doc.head.back()).empty();
  };
  // A new document's head already ends with a blank line, so no second one is added.
  if (!lastLineBlank()) {
    if (doc.sections.empty()) {
      doc.head.emplace_back();
    } else {
      doc.sections.back().entries.push_back(Entry{});
    }
  }
  // The header line keeps the caller's spelling and case; only keyKey is in normalised form.
  std::string_view k = Trim(key);
  while (!k.empty() && k.back() == '\\') k.remove_suffix(1);
  Section s;
  // Appended piece by piece: a literal joined to a temporary string trips a
  // false -Wrestrict of g++ 12 at -O3.
  s.raw.reserve(k.size() + 2);
  s.raw += '[';
  s.raw += k;
  s.raw += ']';
  s.keyKey = keyKey;
  s.entries.push_back(Entry{});
  doc.sections.push_back(std::move(s));
}

// Fills the caller's doc and state and leaves the members alone. A file that does not exist counts
// as success with a bare header, so the first change can create it. One that is unreadable, too
// large or malformed fails, which keeps the callers from overwriting it.
bool SettingsFile::Load(Document& doc, State& state, std::string& why) const {
  std::string text;
  std::string error;
  switch (ReadSmallFile(path_, kMaxFileBytes, text, &error)) {
    case ReadResult::Missing:
      doc = Document{};
      doc.head = {"REGEDIT4", ""};
      state = State::Missing;
      return true;
    case ReadResult::Unreadable:
      doc = Document{};
      state = State::Unreadable;
      why = error;
      return false;
    case ReadResult::TooLarge:
      doc = Document{};
      state = State::Damaged;
      why = error;
      return false;
    case ReadResult::Ok:
      break;
  }
  if (!Parse(text, doc, why)) {
    why = path_.string() + " " + why;
    doc = Document{};
    state = State::Damaged;
    return false;
  }
  state = State::Loaded;
  return true;
}

// A failed load also leaves NotLoaded behind, so reads do not open the file again until Reload.
// The warning appears once per object, even across reloads.
void SettingsFile::EnsureLoaded() {
  if (state_ != State::NotLoaded) return;
  std::string why;
  if (!Load(doc_, state_, why) && !damageReported_) {
    damageReported_ = true;
    std::fprintf(stderr, "driftpane: settings file %s; using defaults and leaving the file as it is\n", why.c_str());
  }
}

// session_ is not touched, so unsaved changes still hide what the file says.
void SettingsFile::Reload() {
  state_ = State::NotLoaded;
  EnsureLoaded();
}

bool SettingsFile::IsDamaged() {
  EnsureLoaded();
  return state_ == State::Damaged || state_ == State::Unreadable;
}

std::optional<uint32_t> SettingsFile::ReadDword(std::string_view key, std::string_view name) {
  EnsureLoaded();
  const std::string keyKey = NormaliseKey(key);
  const std::string nameKey = Lower(name);
  auto it = session_.find(SessionKey(keyKey, nameKey));
  // A pending deletion is stored as nullopt and returned as such, hiding a value that is still in
  // the file.
  if (it != session_.end()) return it->second.value;
  bool found = false;
  return Find(doc_, keyKey, nameKey, found);
}

// The fallback covers a value that is absent, deleted or of another type.
uint32_t SettingsFile::ReadDword(std::string_view key, std::string_view name, uint32_t fallback) {
  return ReadDword(key, name).value_or(fallback);
}

bool SettingsFile::WriteDword(std::string_view key, std::string_view name, uint32_t value) {
  return Change(key, name, value);
}

bool SettingsFile::DeleteValue(std::string_view key, std::string_view name) { return Change(key, name, std::nullopt); }

void SettingsFile::ReportOnce(const std::string& why) {
  if (reported_) return;
  reported_ = true;
  std::fprintf(stderr, "driftpane: cannot save settings (%s); changes are kept for this session only\n", why.c_str());
}

bool SettingsFile::Change(std::string_view key, std::string_view name, std::optional<uint32_t> value) {
  if (!ValidKey(key) || !ValidName(name)) {
    ReportOnce("invalid key or value name");
    return false;
  }
  const std::string keyKey = NormaliseKey(key);
  const std::string nameKey = Lower(name);
  // Noted before the file is touched, so the change holds for this session whatever fails below. A
  // later change of the same value replaces it.
  session_[SessionKey(keyKey, nameKey)] = Pending{std::string(key), std::string(name), value};

  // Start from what is on disk now, so edits made meanwhile are kept.
  Document fresh;
  State state = State::NotLoaded;
  std::string why;
  if (!Load(fresh, state, why)) {
    // Reads now find only the session's changes and otherwise the fallbacks.
    doc_ = std::move(fresh);
    state_ = state;
    ReportOnce(why);
    return false;
  }
  // If Commit fails, doc_ holds what is on disk and session_ the changes on top of it.
  doc_ = fresh;
  state_ = state;
  return Commit(std::move(fresh));
}

bool SettingsFile::CreateKey(std::string_view key) {
  if (!ValidKey(key)) {
    ReportOnce("invalid key");
    return false;
  }
  const std::string keyKey = NormaliseKey(key);
  Document fresh;
  State state = State::NotLoaded;
  std::string why;
  if (!Load(fresh, state, why)) {
    // A file that cannot be read is left as it is; that is said once.
    state_ = State::NotLoaded;
    EnsureLoaded();
    return false;
  }
  const bool present = std::any_of(fresh.sections.begin(), fresh.sections.end(),
                                   [&](const Section& s) { return s.keyKey == keyKey; });
  doc_ = fresh;
  state_ = state;
  // With the key present there is nothing to add, but changes left from an earlier failure get
  // another try through Commit.
  if (present && session_.empty()) return true;
  if (!present) AddSection(fresh, keyKey, key);
  return Commit(std::move(fresh));
}

// Works on its own copy, so a failed write leaves doc_ and session_ as they were.
bool SettingsFile::Commit(Document fresh) {
  for (const auto& [k, p] : session_) Apply(fresh, NormaliseKey(p.key), p.key, Lower(p.name), p.name, p.value);
  std::string error;
  // Modes 0700 and 0600 give access to the owner alone. If the directory cannot be made, no write
  // is attempted.
  if (!MakeDirs(path_.parent_path(), 0700, &error) || !WriteFileAtomically(path_, Serialize(fresh), 0600, &error)) {
    ReportOnce(error);
    return false;
  }
  doc_ = std::move(fresh);
  state_ = State::Loaded;
  // Cleared only after the write succeeded, since until then session_ is the only place that holds
  // the changes.
  session_.clear();
  return true;
}

}  // namespace sys
