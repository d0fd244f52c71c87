/*
 * Keeps one stop pointer per thread; nested scopes must end in reverse order to restore the right
 * one.
 */
#include "document/load_stop.h"

namespace {
thread_local LoadStop* t_stop = nullptr;
}  // namespace

ScopedLoadStop::ScopedLoadStop(LoadStop* stop) : previous_(t_stop) { t_stop = stop; }

ScopedLoadStop::~ScopedLoadStop() { t_stop = previous_; }

void LoadCheckpoint() {
  if (t_stop) t_stop->Checkpoint();
}

bool LoadStopRequested() { return t_stop && t_stop->StopRequested(); }
