#pragma once
// The program's command line.
//
//   driftpane [-d]                      play on the desktop (-d alone: wait 5 s first)
//   driftpane [--window] [--monitors L] [SCENE.kwd]
//   driftpane --pause | --resume | --close | --settings
//   driftpane --headless [--frames N] [--size WxH] [--out DIR] [--monitors L] [--fast] [SCENE.kwd]
//   driftpane --version | --help
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/sys/control_socket.h"
#include "platform/sys/monitor.h"

namespace player {

inline constexpr uint32_t kDefaultHeadlessFrames = 60;
inline constexpr uint32_t kMaxHeadlessFrames = 1000000;
inline constexpr uint32_t kDefaultHeadlessWidth = 1280;
inline constexpr uint32_t kDefaultHeadlessHeight = 720;
inline constexpr uint32_t kMaxFrameSide = 16384;
inline constexpr std::string_view kDefaultFramesDir = "driftpane-frames";

enum class RunMode { Desktop, Headless, Control, Version, Help };

struct CommandLine {
  RunMode mode = RunMode::Desktop;
  bool delay = false;    // exactly "-d"
  bool window = false;   // an ordinary window instead of the desktop
  sys::ControlCommand control = sys::ControlCommand::Close;
  uint32_t frames = kDefaultHeadlessFrames;
  std::optional<std::pair<uint32_t, uint32_t>> size;
  std::filesystem::path out = std::filesystem::path(kDefaultFramesDir);
  std::optional<sys::MonitorList> monitors;
  bool fast = false;
  std::optional<std::filesystem::path> scene;
};

// `args` without the program name. Nullopt with a reason for anything else.
std::optional<CommandLine> ParseCommandLine(std::span<const std::string_view> args, std::string* error = nullptr);
// The synopsis, and the whole help: every option, scene files, where the
// settings are (settingsFile) and their values.
std::string UsageText();
std::string HelpText(std::string_view version, const std::filesystem::path& settingsFile);

// "WxH", each side 1..kMaxFrameSide.
std::optional<std::pair<uint32_t, uint32_t>> ParseFrameSize(std::string_view text);

}  // namespace player
