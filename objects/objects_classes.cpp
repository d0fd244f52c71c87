#include "objects/objects_classes.h"

#include "document/class_registry.h"
#include "objects/generators/plant.h"
#include "objects/sprites/discharge_fx.h"
#include "objects/sprites/fish_constructor.h"
#include "objects/sprites/flow_constructor.h"

void RegisterObjectsClasses() {
  RegisterReaderClass<ZQ_FlowConstructor>(ZQ_FlowConstructor::kClassName);
  RegisterReaderClass<ZQ_RainConstructor>(ZQ_RainConstructor::kClassName);
  RegisterReaderClass<ZQ_FishConstructor>(ZQ_FishConstructor::kClassName);
  RegisterReaderClass<ZQ_BirdConstructor>(ZQ_BirdConstructor::kClassName);
  RegisterReaderClass<ZQ_GhostConstructor>(ZQ_GhostConstructor::kClassName);
  RegisterReaderClass<ZQ_Plant>(ZQ_Plant::kClassName);
  RegisterReaderClass<ZQ_DischargeFXConstructor>(ZQ_DischargeFXConstructor::kClassName);
}
