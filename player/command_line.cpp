/*
 * Turns the argument words into a CommandLine, or into nothing plus a reason, and builds the usage
 * and help texts. ParseCommandLine first settles the words that override the rest, then walks the
 * options once, storing values and noting which ones depend on headless mode. Rules between
 * options are checked after that walk, so --frames may come before --headless. A refused command
 * line has its reason stored through Fail or Bad, if the caller wants one. The help takes the
 * frame limits and headless defaults from the constants the parser uses, so the two agree.
 */
#include "player/command_line.h"

#include <charconv>
#include <vector>

namespace player {

namespace {

// Returns false so that a check can report and fail in one return statement; a null `error` just
// drops the reason.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

std::optional<CommandLine> Bad(std::string* error, std::string why) {
  Fail(error, std::move(why));
  return std::nullopt;
}

// Accepts plain decimal digits from 1 to `max`; a sign, a space, an empty text or zero gives
// nullopt. Leading zeros pass, so "007" is 7, as long as the text has at most ten characters.
std::optional<uint32_t> ParseCount(std::string_view text, uint32_t max) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  // Ten digits reach 9999999999 at most, which 64 bits hold, so from_chars cannot overflow here
  // and its result needs no look. The range check then sees the full number: 4294967297 is refused
  // instead of wrapping to 1.
  uint64_t v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  if (v == 0 || v > max) return std::nullopt;
  return uint32_t(v);
}

}  // namespace

// Splits at the first 'x' and leaves the rest to ParseCount: "1280x720" gives 1280 and 720, "x720"
// fails on its empty width, and "1x2x3" fails because "2x3" is not all digits.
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
  // Must come before the option loop, which refuses -d: there it can only stand beside other
  // words. The mode stays Desktop.
  if (args.size() == 1 && args[0] == "-d") {
    cl.delay = true;
    return cl;
  }
  // Help and version win even over a mistake elsewhere on the line, so they are looked for before
  // anything is judged. Raw words are compared: in "--out --help" the second word asks for help
  // and does not become the folder. Whichever of the two comes first decides.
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
  // Options that mean nothing without --headless, in the order typed; the first is named if the
  // switch never comes. The views point into the caller's arguments, which live through the call.
  std::vector<std::string_view> headlessOnly;
  std::optional<sys::ControlCommand> control;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    std::string_view name = a, value;
    bool hasValue = false;
    // Splits at the first '=', so "--out=a=b" has the value "a=b". Words without two leading
    // dashes stay whole, which keeps a scene called "a=b.kwd" intact.
    if (a.starts_with("--")) {
      if (size_t eq = a.find('='); eq != std::string_view::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        hasValue = true;
      }
    }
    // Uses the part after '=' when there was one, even an empty one; otherwise takes the next word
    // and moves `i` past it, so the loop does not read it again as an option. That word is not
    // examined: "--out --fast" names a folder "--fast".
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) return Fail(error, std::string(name) + " needs a value");
      value = args[++i];
      hasValue = true;
      return true;
    };
    // An '=' is enough to be refused, so "--fast=" fails like "--fast=1".
    auto noValue = [&]() -> bool {
      return hasValue ? Fail(error, std::string(name) + " takes no value") : true;
    };

    if (name == "-d") {
      return Bad(error, "-d is only understood alone");
    } else if (name == "--pause" || name == "--resume" || name == "--close" || name == "--settings") {
      if (!noValue()) return std::nullopt;
      // Catches a repeat of the same command as well, since the first one has already set
      // `control`.
      if (control) return Bad(error, "only one of --pause, --resume, --close, --settings");
      // substr(2) strips the dashes. The result is dereferenced unchecked, so each word listed in
      // the condition above must be one that ParseControlCommand knows.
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
      // A repeated option replaces the earlier value: "--frames 5 --frames 9" gives 9.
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
      // Not noted in headlessOnly, because a layout applies to desktop and window play as well.
      cl.monitors = sys::ParseMonitorLayout(value, &why);
      if (!cl.monitors) return Bad(error, "--monitors: " + why);
    } else if (a.starts_with("-") && a.size() > 1) {
      // Shows the whole word, with any '=' part. A lone "-" is too short for this branch and is
      // taken as a scene name.
      return Bad(error, "unknown option " + std::string(a));
    } else {
      if (cl.scene) return Bad(error, "only one scene file");
      if (a.empty()) return Bad(error, "empty scene file name");
      cl.scene = std::filesystem::path(std::string(a));
    }
  }

  // One word in total means no other option can have been given, so the remaining fields still
  // hold their defaults.
  if (control) {
    if (args.size() != 1) return Bad(error, "--pause, --resume, --close and --settings are given alone");
    cl.mode = RunMode::Control;
    cl.control = *control;
    return cl;
  }
  if (headless) {
    if (window) return Bad(error, "--window and --headless exclude each other");
    cl.mode = RunMode::Headless;
    return cl;
  }
  // Reached only without --headless: "--size 640x480 --fast" is refused with --size named, the
  // first one typed.
  if (!headlessOnly.empty())
    return Bad(error, std::string(headlessOnly.front()) + " needs --headless");
  cl.window = window;
  return cl;
}

// Ends in a newline because HelpText continues straight after it.
std::string UsageText() {
  return "usage: driftpane [--window] [--monitors LAYOUT] [SCENE.kwd]\n"
         "       driftpane -d\n"
         "       driftpane --pause | --resume | --close | --settings\n"
         "       driftpane --headless [--frames N] [--size WxH] [--out DIR] [--monitors LAYOUT] [--fast] [SCENE.kwd]\n"
         "       driftpane --help | --version\n";
}

std::string HelpText(std::string_view version, const std::filesystem::path& settingsFile) {
  // Named strings: a literal followed by a temporary string trips a false
  // -Wrestrict of g++ 12.
  const std::string n = std::to_string(kMaxHeadlessFrames), side = std::to_string(kMaxFrameSide),
                    frames = std::to_string(kDefaultHeadlessFrames), w = std::to_string(kDefaultHeadlessWidth),
                    ht = std::to_string(kDefaultHeadlessHeight), dir(kDefaultFramesDir),
                    settings = settingsFile.string();
  std::string h;
  h += "Driftpane ";
  h += version;
  h += ": animated desktop wallpapers.\n\n";
  h += UsageText();
  // One expression: the compiler joins adjacent literals, and each + has a std::string made above
  // on one side. A + between two bare literals would not compile, so a new value needs a named
  // string too. With the present constants the frames line reads "1 to 1000000 (default 60)".
  h += "\n"
       "Playing\n"
       "  With no option the player puts a window behind the desktop icons on every\n"
       "  monitor and plays the scene until it is closed (--close, Ctrl+C in its\n"
       "  terminal, or SIGTERM); the ordinary wallpaper then comes back. Without a\n"
       "  display it writes headless frames instead (see below). Its tray icon's menu\n"
       "  sets the picture position, shows or hides the desktop icons, mutes the\n"
       "  sound, opens the settings dialog and ends the player; on a desktop without\n"
       "  a tray the settings dialog shows at every start instead.\n"
       "  SCENE.kwd         a scene file to play instead of the embedded scene\n"
       "  --window          play in an ordinary window instead of behind the icons\n"
       "  --monitors LAYOUT the monitors as WxH+X+Y[,WxH+X+Y...] instead of the\n"
       "                    screen's; each offset carries its sign (1280x1024-1280+0\n"
       "                    lies left of the origin); sides 1 to 32767, at most 64\n"
       "  -d                wait 5 seconds, then play (for starting with the session;\n"
       "                    only understood alone)\n"
       "\n"
       "Control commands (to the player running for this user)\n"
       "  --pause           pause: the window hides and the scene is freed\n"
       "  --resume          play again, from the scene's start\n"
       "  --close           end the player\n"
       "  --settings        open the running player's settings dialog (also without\n"
       "                    a tray; with no player running there is none to open)\n"
       "  Each exits with 0 when the player took it, 1 when no player is running.\n"
       "\n"
       "Headless frames\n"
       "  --headless        render offscreen and write every frame as a PNG file\n"
       "  --frames N        how many frames, 1 to " + n + " (default " + frames + ")\n"
       "  --size WxH        frame size, each side 1 to " + side + " (default: the box of\n"
       "                    --monitors, else " + w + "x" + ht + ")\n"
       "  --out DIR         where the frames go (default ./" + dir + ", made when\n"
       "                    missing): frame_00000.png, frame_00001.png, ...; the\n"
       "                    frames of an earlier run there are removed first; the\n"
       "                    last line says where they went\n"
       "  --fast            render back to back, the scene's clock stepping one frame\n"
       "                    interval per frame, instead of at the frame timer's pace\n"
       "\n"
       "Renderer threads (without a GPU)\n"
       "  Mesa's software renderer draws every frame on the CPU. Unless LP_NUM_THREADS\n"
       "  is set, the player first plays a few frames offscreen with 1, 2, 4, ...\n"
       "  renderer threads below half the CPUs it may use and with that half (its\n"
       "  CPU affinity, as taskset sets it, and a container's CPU quota; 1, 2 and 3\n"
       "  with 6 CPUs), each count three times, and takes each count's median\n"
       "  frame time: it keeps the fewest that hold the frame interval (SleepTime),\n"
       "  or where none does the fewest within 10 % of the fastest, and says which\n"
       "  on stderr. A pause during these trials leaves the rest of them, and the\n"
       "  start, to the resume. LP_NUM_THREADS=N driftpane ... sets the count\n"
       "  instead (0: the player's own thread draws).\n"
       "  The player also measures how fast its renderer fills (in these trials, or\n"
       "  at start) and draws at most what it fills in about a second of each\n"
       "  frame's quads, never less than 128 screens; the later quads of a frame\n"
       "  that needs more are not drawn. Headless runs keep the area of 128 screens\n"
       "  of 1280x720 a second, so their frames repeat.\n"
       "\n"
       "Scene files\n"
       "  A scene file is a scene document made with the Loomcraft authoring tool\n"
       "  (\"VRL v 4.0.0\"): slides, each with a background picture, effects, light\n"
       "  layers and other objects, and the pictures they show. Its contents decide,\n"
       "  not its name (.kwd by custom). The build writes the embedded scene as\n"
       "  default_scene.kwd (README.md says where). The file is read first: one that\n"
       "  cannot be opened (not found, empty, damaged, not a scene document, ...) ends\n"
       "  the program with \"Cannot open file: Wrong file format.\" and a line on\n"
       "  stderr saying which file and why, before anything is shown.\n"
       "\n"
       "Settings\n"
       "  " + settings + "\n"
       "  ($XDG_CONFIG_HOME/driftpane/settings.reg, or ~/.config/driftpane/settings.reg\n"
       "  when XDG_CONFIG_HOME is unset or not an absolute path), a text file in the\n"
       "  REGEDIT4 format; a missing file or value means the default:\n"
       "    REGEDIT4\n"
       "\n"
       "    [HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n"
       "    \"SleepTime\"=dword:00000001\n"
       "    \"PicPos\"=dword:00000002\n"
       "  Values (dword; read once at start, out-of-range values are clamped):\n"
       "    SleepTime         frame interval: 0 = 10 ms, 1 = 30 ms (default),\n"
       "                      2 = 60 ms, 3 = 100 ms\n"
       "    PicPos            picture position: 0 stretch, 1 fit, 2 fill (default)\n"
       "    Mute              1 (default): no sound; 0: the scene's sound plays\n"
       "    SoundVolume       0 to 100, default 100: the level of all the scene's sound\n"
       "    \"Icon smoothing\"  0 (default) or 1, kept only (the quotes are part of\n"
       "                      the name: \"\\\"Icon smoothing\\\"\"=dword:00000000)\n"
       "    Show dialog       1 (default) or 0: show the settings dialog at start\n"
       "                      (without a tray it shows whatever this says)\n"
       "\n"
       "Environment\n"
       "  DRIFTPANE_SOUND_DEBUG  set (to anything): the sound libraries' own messages\n"
       "                    are shown (without a sound device they print several\n"
       "                    lines; the player says one)\n"
       "\n"
       "Exit status: 0 done, 1 failed (a scene that cannot be opened, no display\n"
       "device, frames that cannot be written), 2 a bad command line.\n";
  return h;
}

}  // namespace player
