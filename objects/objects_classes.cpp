#include "objects/objects_classes.h"

#include "document/class_registry.h"
#include "objects/generators/plant.h"
#include "objects/sprites/fish_constructor.h"
#include "objects/sprites/flow_constructor.h"
#include "objects/sprites/light_sprites.h"
#include "objects/sprites/placed_sprites.h"

void RegisterObjectsClasses() {
  RegisterReaderClass<ZQ_FlowConstructor>(ZQ_FlowConstructor::kClassName);
  RegisterReaderClass<ZQ_RainConstructor>(ZQ_RainConstructor::kClassName);
  RegisterReaderClass<ZQ_FishConstructor>(ZQ_FishConstructor::kClassName);
  RegisterReaderClass<ZQ_BirdConstructor>(ZQ_BirdConstructor::kClassName);
  RegisterReaderClass<ZQ_GhostConstructor>(ZQ_GhostConstructor::kClassName);
  RegisterReaderClass<ZQ_Plant>(ZQ_Plant::kClassName);
  RegisterReaderClass<ZQ_GodRayConstructor>(ZQ_GodRayConstructor::kClassName);
  RegisterReaderClass<ZQ_SparkleConstructor>(ZQ_SparkleConstructor::kClassName);
  RegisterReaderClass<ZQ_FogConstructor>(ZQ_FogConstructor::kClassName);
  RegisterReaderClass<ZQ_LightingConstructor>(ZQ_LightingConstructor::kClassName);
  RegisterReaderClass<ZQ_StatObjConstructor>(ZQ_StatObjConstructor::kClassName);
  RegisterReaderClass<ZQ_FlowerConstructor>(ZQ_FlowerConstructor::kClassName);
  RegisterReaderClass<ZQ_DischargeConstructor>(ZQ_DischargeConstructor::kClassName);
  RegisterReaderClass<ZQ_GrassConstructor>(ZQ_GrassConstructor::kClassName);
}
