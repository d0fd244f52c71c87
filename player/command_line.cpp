#include "player/command_line.h"

#include <charconv>
#include <vector>

namespace player {

namespace {

bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

std::optional<CommandLine> Bad(std::string* error, std::string why) {
  Fail(error, std::move(why));
  return std::nullopt;
}

std::optional<uint32_t> ParseCount(std::string_view text, uint32_t max) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  if (v == 0 || v > max) return std::nullopt;
  return uint32_t(v);
}

}  // namespace

std::optional<std::pair<uint32_t, uint32_t>> ParseFrameSize(std::string_view text) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto w = ParseCount(text.substr(0, x), kMaxFrameSide);
  auto h = ParseCount(text.substr(x + 1), kMaxFrameSide);
  if (!w || !h) return std::nullopt;
  return std::make_pair(*w, *h);
}

std::optional<CommandLine> ParseCommandLine(std::span<const std::string_view> args, std::string* error) {
  CommandLine cl;
  if (args.size() == 1 && args[0] == "-d") {
    cl.delay = true;
    return cl;
  }
  for (std::string_view a : args) {
    if (a == "--help" || a == "-h") {
      cl.mode = RunMode::Help;
      return cl;
    }
    if (a == "--version") {
      cl.mode = RunMode::Version;
      return cl;
    }
  }

  bool headless = false, window = false;
  std::vector<std::string_view> headlessOnly;
  std::optional<sys::ControlCommand> control;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    std::string_view name = a, value;
    bool hasValue = false;
    if (a.starts_with("--")) {
      if (size_t eq = a.find('='); eq != std::string_view::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        hasValue = true;
      }
    }
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) return Fail(error, std::string(name) + " needs a value");
      value = args[++i];
      hasValue = true;
      return true;
    };
    auto noValue = [&]() -> bool {
      return hasValue ? Fail(error, std::string(name) + " takes no value") : true;
    };

    if (name == "-d") {
      return Bad(error, "-d is only understood alone");
    } else if (name == "--pause" || name == "--resume" || name == "--close") {
      if (!noValue()) return std::nullopt;
      if (control) return Bad(error, "only one of --pause, --resume, --close");
      control = *sys::ParseControlCommand(name.substr(2));
    } else if (name == "--headless") {
      if (!noValue()) return std::nullopt;
      headless = true;
    } else if (name == "--window") {
      if (!noValue()) return std::nullopt;
      window = true;
    } else if (name == "--fast") {
      if (!noValue()) return std::nullopt;
      cl.fast = true;
      headlessOnly.push_back(name);
    } else if (name == "--frames") {
      if (!takeValue()) return std::nullopt;
      auto n = ParseCount(value, kMaxHeadlessFrames);
      if (!n) return Bad(error, "--frames wants a count from 1 to " + std::to_string(kMaxHeadlessFrames));
      cl.frames = *n;
      headlessOnly.push_back(name);
    } else if (name == "--size") {
      if (!takeValue()) return std::nullopt;
      cl.size = ParseFrameSize(value);
      if (!cl.size)
        return Bad(error, "--size wants WxH, each side 1 to " + std::to_string(kMaxFrameSide));
      headlessOnly.push_back(name);
    } else if (name == "--out") {
      if (!takeValue()) return std::nullopt;
      if (value.empty()) return Bad(error, "--out wants a folder");
      cl.out = std::filesystem::path(std::string(value));
      headlessOnly.push_back(name);
    } else if (name == "--monitors") {
      if (!takeValue()) return std::nullopt;
      std::string why;
      cl.monitors = sys::ParseMonitorLayout(value, &why);
      if (!cl.monitors) return Bad(error, "--monitors: " + why);
    } else if (a.starts_with("-") && a.size() > 1) {
      return Bad(error, "unknown option " + std::string(a));
    } else {
      if (cl.scene) return Bad(error, "only one scene file");
      if (a.empty()) return Bad(error, "empty scene file name");
      cl.scene = std::filesystem::path(std::string(a));
    }
  }

  if (control) {
    if (args.size() != 1) return Bad(error, "--pause, --resume and --close are given alone");
    cl.mode = RunMode::Control;
    cl.control = *control;
    return cl;
  }
  if (headless) {
    if (window) return Bad(error, "--window and --headless exclude each other");
    cl.mode = RunMode::Headless;
    return cl;
  }
  if (!headlessOnly.empty())
    return Bad(error, std::string(headlessOnly.front()) + " needs --headless");
  cl.window = window;
  return cl;
}

std::string UsageText() {
  return "usage: driftpane [-d]\n"
         "       driftpane [--window] [--monitors LAYOUT] [SCENE.kwd]\n"
         "       driftpane --pause | --resume | --close\n"
         "       driftpane --headless [--frames N] [--size WxH] [--out DIR] [--monitors LAYOUT] [--fast] [SCENE.kwd]\n"
         "  -d            start after a 5-second delay (used when starting with the session)\n"
         "  --window      play in an ordinary window instead of the desktop\n"
         "  --monitors    monitor layout WxH+X+Y[,WxH+X+Y...] instead of the screen's\n"
         "  --pause, --resume, --close\n"
         "                tell the running player to pause, resume or quit\n"
         "  --headless    render offscreen and write PNG frames (default 60 frames of\n"
         "                1280x720, or of the --monitors box, into ./driftpane-frames)\n"
         "  --fast        render as fast as possible instead of at the frame timer's pace\n";
}

}  // namespace player
