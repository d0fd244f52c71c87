/*
 * Builds a random time line by class name, fills its on, off and fade values from a
 * LegacyTimeLine, and moves it into the given timing.
 */
#include "scene/timing/legacy_time_line.h"

#include <memory>

#include "document/class_registry.h"

void AttachLegacyTimeLine(TPX_SmartTiming& timing, const LegacyTimeLine& legacy) {
  std::unique_ptr<TPX_Timing> made = CreateTimeLine(TPX_RandomTimeLine::kClassName);
  // Nothing made: timing keeps the kind and line it had.
  if (!made) return;
  if (auto* line = dynamic_cast<TPX_RandomTimeLine*>(made.get())) {
    line->OnRange().Low().Assign(legacy.onLow);
    line->OnRange().High().Assign(legacy.onHigh);
    line->OffRange().Low().Assign(legacy.offLow);
    line->OffRange().High().Assign(legacy.offHigh);
    line->FadeOut().SetValue(legacy.fadeOut);
    line->FadeIn().SetValue(legacy.fadeIn);
  }
  // Without setsKind the kind already in timing stays.
  if (legacy.setsKind) timing.Kind().Store(1);
  timing.SetTimeLine(std::move(made));
}
