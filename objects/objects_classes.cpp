#include "objects/objects_classes.h"

#include "document/class_registry.h"
#include "objects/generators/air_brush.h"
#include "objects/generators/aurora.h"
#include "objects/generators/bling.h"
#include "objects/generators/falling_stars.h"
#include "objects/generators/firework.h"
#include "objects/generators/plant.h"
#include "objects/generators/smoke.h"
#include "objects/mesh3d/clock.h"
#include "objects/sprites/fish_constructor.h"
#include "objects/sprites/flow_constructor.h"

void RegisterObjectsClasses() {
  RegisterReaderClass<ZQ_FlowConstructor>(ZQ_FlowConstructor::kClassName);
  RegisterReaderClass<ZQ_RainConstructor>(ZQ_RainConstructor::kClassName);
  RegisterReaderClass<ZQ_FishConstructor>(ZQ_FishConstructor::kClassName);
  RegisterReaderClass<ZQ_BirdConstructor>(ZQ_BirdConstructor::kClassName);
  RegisterReaderClass<ZQ_GhostConstructor>(ZQ_GhostConstructor::kClassName);
  RegisterReaderClass<ZQ_Plant>(ZQ_Plant::kClassName);
  RegisterReaderClass<ZQ_CustomAirBrush>(ZQ_CustomAirBrush::kClassName);
  RegisterReaderClass<ZQ_Bling>(ZQ_Bling::kClassName);
  RegisterReaderClass<ZQ_TwinklingStars>(ZQ_TwinklingStars::kClassName);
  RegisterReaderClass<ZQ_Aurora>(ZQ_Aurora::kClassName);
  RegisterReaderClass<ZQ_FallingStars>(ZQ_FallingStars::kClassName);
  RegisterReaderClass<ZQ_Smoke>(ZQ_Smoke::kClassName);
  RegisterReaderClass<ZQ_FireworkSimple>(ZQ_FireworkSimple::kClassName);
  RegisterReaderClass<ZQ_ClockConstructor>(ZQ_ClockConstructor::kClassName);
}
