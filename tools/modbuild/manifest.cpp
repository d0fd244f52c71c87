/*
 * Turns a manifest into the bytes of a resource module and writes results to disk. BuildModule
 * drives the path: it reads the manifest, has ParseManifest resolve its lines against the
 * manifest's own folder, loads each named file in line order and passes the lot to the module
 * writer. The first error stops the work and comes back as text in the result, where an empty
 * string means success. The inputs gathered on the way feed DependencyFile.
 */
#include "tools/modbuild/manifest.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace modbuild {

namespace {

// The views point into line, so its text must outlive them. A carriage return counts as a
// separator, which lets a manifest with CRLF line ends parse like one with LF.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// from_chars takes no 0x prefix, so it is cut off and the base switched: 0x409 is read as 409 in
// base 16, giving 1033. A bare 0x stays as it is, stops at the x and is refused, because end must
// reach the end of the text.
bool ParseNumber(std::string_view s, uint32_t max, uint32_t& value) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2), base = 16;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty() && value <= max;
}

}  // namespace

ParsedManifest ParseManifest(std::string_view text, const std::filesystem::path& folder, std::string_view name) {
  ParsedManifest result;
  int number = 0;
  // Drops the lines gathered so far, so a failed parse hands back no partial list.
  auto fail = [&](const std::string& what) {
    result.lines.clear();
    result.error = std::string(name) + ":" + std::to_string(number) + ": " + what;
    return result;
  };
  while (!text.empty()) {
    ++number;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    auto fields = Fields(line);
    if (fields.empty()) continue;
    if (fields.size() < 3 || fields.size() > 4) return fail("expected TYPE ID FILE [LANGUAGE]");
    ManifestLine entry;
    entry.line = number;
    auto type = res::ResName::Parse(fields[0]);
    if (!type) return fail("bad type \"" + std::string(fields[0]) + "\"");
    entry.type = *type;
    uint32_t value = 0;
    if (!ParseNumber(fields[1], 0xFFFF, value) || value == 0)
      return fail("bad id \"" + std::string(fields[1]) + "\" (1..65535)");
    entry.id = static_cast<uint16_t>(value);
    entry.file = folder / std::filesystem::path(std::string(fields[2]));
    if (fields.size() == 4) {
      if (!ParseNumber(fields[3], 0xFFFF, value)) return fail("bad language \"" + std::string(fields[3]) + "\"");
      entry.language = static_cast<uint16_t>(value);
    }
    result.lines.push_back(std::move(entry));
  }
  return result;
}

bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching the end of the file is the normal way out, so only bad counts as a failure.
  return !in.bad();
}

BuiltModule BuildModule(const std::filesystem::path& manifest, res::PeFormat format) {
  BuiltModule built;
  built.inputs.push_back(manifest);
  std::vector<uint8_t> text;
  if (!ReadFile(manifest, text)) {
    built.error = manifest.string() + ": cannot read the manifest";
    return built;
  }
  ParsedManifest parsed = ParseManifest(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                                        manifest.parent_path(), manifest.string());
  if (!parsed.error.empty()) {
    built.error = parsed.error;
    return built;
  }
  std::vector<res::ModuleResource> resources;
  for (const ManifestLine& line : parsed.lines) {
    // Listed before the read, so a file that fails to load is still among the inputs.
    built.inputs.push_back(line.file);
    res::ModuleResource r{line.type, line.id, line.language, {}};
    if (!ReadFile(line.file, r.data)) {
      built.error = manifest.string() + ":" + std::to_string(line.line) + ": cannot read " + line.file.string();
      return built;
    }
    resources.push_back(std::move(r));
  }
  res::WriteResult written = res::WriteResourceModule(resources, format);
  if (!written.error.empty()) {
    built.error = manifest.string() + ": " + written.error;
    return built;
  }
  built.bytes = std::move(written.bytes);
  return built;
}

std::string DependencyFile(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs) {
  auto escape = [](const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == ' ' || c == '#' || c == '\\') out.push_back('\\');
      if (c == '$') out.push_back('$');
      out.push_back(c);
    }
    return out;
  };
  std::string text = escape(output.string()) + ":";
  for (const auto& in : inputs) text += " \\\n  " + escape(in.string());
  return text + "\n";
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    // The block closes the stream before the rename, and until the rename the old target stays as
    // it was.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

}  // namespace modbuild
