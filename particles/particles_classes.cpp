#include "particles/particles_classes.h"

#include "document/class_registry.h"

void RegisterParticleClasses() {
  // TPX_ParticleSystemCtrl is only ever read as the last block of a system's
  // record; each system adds its line here.
}
