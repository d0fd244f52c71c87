#pragma once
// Diagnostics of the graphics layer. Errors always go to the sink; debug lines
// only when debug logging is on (DRIFTPANE_GFX_DEBUG set, or SetDebugLogging).
#include <functional>
#include <string>
#include <string_view>

namespace gfx {

using LogSink = std::function<void(std::string_view line)>;
// Replaces the sink (default: stderr); returns the previous one.
LogSink SetLogSink(LogSink sink);
void SetDebugLogging(bool on);
bool DebugLogging();
void LogError(std::string_view line);
void LogDebug(std::string_view line);

}  // namespace gfx
