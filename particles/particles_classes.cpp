#include "particles/particles_classes.h"

#include "document/class_registry.h"
#include "particles/systems/brownian.h"
#include "particles/systems/burst.h"
#include "particles/systems/splash.h"
#include "particles/systems/through_space.h"

void RegisterParticleClasses() {
  // TPX_ParticleSystemCtrl is only ever read as the last block of a system's
  // record; each system adds its line here.
  RegisterReaderClass<TPX_BurstPtclSys>(TPX_BurstPtclSys::kClassName);
  RegisterReaderClass<TPX_FontainPtclSys>(TPX_FontainPtclSys::kClassName);
  RegisterReaderClass<TPX_SplashPtclSys>(TPX_SplashPtclSys::kClassName);
  RegisterReaderClass<TPX_SprayPtclSys>(TPX_SprayPtclSys::kClassName);
  RegisterReaderClass<TPX_ThroughSpaceCtrl>(TPX_ThroughSpaceCtrl::kClassName);
  RegisterReaderClass<TPX_BrownAnimation>(TPX_BrownAnimation::kClassName);
  RegisterReaderClass<TPX_Firefly>(TPX_Firefly::kClassName);
}
