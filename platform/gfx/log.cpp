/*
 * Passes diagnostic lines to one replaceable sink, guarded by a mutex. The mutex, sink and debug
 * flag are function-local statics, made on first use, so logging also works during static
 * initialisation.
 */
#include "platform/gfx/log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace gfx {
namespace {

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}

LogSink& Sink() {
  static LogSink sink = [](std::string_view line) {
    std::fprintf(stderr, "gfx: %.*s\n", int(line.size()), line.data());
  };
  return sink;
}

bool& Debug() {
  static bool on = std::getenv("DRIFTPANE_GFX_DEBUG") != nullptr;
  return on;
}

}  // namespace

LogSink SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(Mutex());
  LogSink old = std::move(Sink());
  Sink() = std::move(sink);
  return old;
}

void SetDebugLogging(bool on) { Debug() = on; }
bool DebugLogging() { return Debug(); }

void LogError(std::string_view line) {
  std::lock_guard<std::mutex> lock(Mutex());
  // The sink runs with the mutex held, so it must not log or replace the sink itself. An empty
  // sink drops the line.
  if (Sink()) Sink()(line);
}

void LogDebug(std::string_view line) {
  if (!Debug()) return;
  LogError(line);
}

}  // namespace gfx
