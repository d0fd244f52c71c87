/*
 * Keeps the process-wide recorder pointer, without owning it, and forwards changes whose origin
 * does not suppress undo.
 */
#include "scene/params/undo_ctrl.h"

namespace {
UndoRecorder* g_recorder = nullptr;
}

UndoRecorder* GetUndoRecorder() { return g_recorder; }
void SetUndoRecorder(UndoRecorder* recorder) { g_recorder = recorder; }

void UndoCtrl::OnParamChanged(MediaControl* origin) {
  if (origin && !origin->SuppressesUndo() && g_recorder) g_recorder->RecordChange(this, origin);
}
