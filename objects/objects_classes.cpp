#include "objects/objects_classes.h"

#include "document/class_registry.h"
#include "objects/generators/plant.h"

void RegisterObjectsClasses() {
  RegisterReaderClass<ZQ_Plant>(ZQ_Plant::kClassName);
}
