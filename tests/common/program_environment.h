#pragma once
// The environment variables the program reads. Every test program clears
// them before its first test (tests/common/test_main.cpp), so what a test
// sees does not depend on the shell that runs the suite (a module folder
// set for playing scenes from a build, a display, a session bus); a test
// sets the ones it relies on.
#include <cstdlib>

namespace testsupport {

inline constexpr const char* kProgramVariables[] = {
    "DRIFTPANE_MODULE_DIR",      // res::ModuleDirectory
    "DRIFTPANE_GFX_DEBUG",       // the graphics log
    "DRIFTPANE_SOUND_DEBUG",     // the sound libraries' own messages
    "HOME",                      // sys::HomeDir
    "XDG_CONFIG_HOME",           // settings, autostart
    "XDG_STATE_HOME",            // the runtime folder's fallback
    "XDG_RUNTIME_DIR",           // the control socket, the tray's pictures
    "DISPLAY",                   // X11
    "DBUS_SESSION_BUS_ADDRESS",  // the tray
    "PULSE_SERVER",              // whether a sound server is there, for the no-output reason
    "TMPDIR",                    // the sound's temporary files
};

// Read by the program too, but set by the test command on purpose and kept.
inline constexpr const char* kHarnessVariables[] = {
    "LP_NUM_THREADS",  // the software renderer's threads: one set per test program contends under ctest -j
};

inline void ClearProgramEnvironment() {
  for (const char* name : kProgramVariables) unsetenv(name);
}

}  // namespace testsupport
