#include "particles/particles_classes.h"

#include "document/class_registry.h"
#include "particles/systems/burst.h"
#include "particles/systems/rain_on_glass.h"
#include "particles/systems/ray_of_light.h"
#include "particles/systems/splash.h"

void RegisterParticleClasses() {
  // TPX_ParticleSystemCtrl is only ever read as the last block of a system's
  // record; each system adds its line here.
  RegisterReaderClass<TPX_BurstPtclSys>(TPX_BurstPtclSys::kClassName);
  RegisterReaderClass<TPX_FontainPtclSys>(TPX_FontainPtclSys::kClassName);
  RegisterReaderClass<TPX_SplashPtclSys>(TPX_SplashPtclSys::kClassName);
  RegisterReaderClass<TPX_SprayPtclSys>(TPX_SprayPtclSys::kClassName);
  RegisterReaderClass<ZQ_RainOnGlass>(ZQ_RainOnGlass::kClassName);
  RegisterReaderClass<ZQ_RayOfLight>(ZQ_RayOfLight::kClassName);
}
