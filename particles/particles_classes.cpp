/*
 * Ties each particle system's record name to its C++ type, so that a reader given the name can
 * find the class.
 */
#include "particles/particles_classes.h"

#include "document/class_registry.h"
#include "particles/systems/brownian.h"
#include "particles/systems/burst.h"
#include "particles/systems/fountain_variants.h"
#include "particles/systems/growing_sliding_lines.h"
#include "particles/systems/path_systems.h"
#include "particles/systems/rain_on_glass.h"
#include "particles/systems/ray_of_light.h"
#include "particles/systems/shooting_line.h"
#include "particles/systems/splash.h"
#include "particles/systems/stream.h"
#include "particles/systems/through_space.h"
#include "particles/systems/vortex.h"

// The shared base could not stand in this list as a system of its own: its Clone and EmitParticles
// are pure virtual, so no object of it can be made.
void RegisterParticleClasses() {
  // TPX_ParticleSystemCtrl is only ever read as the last block of a system's
  // record; each system adds its line here.
  RegisterReaderClass<TPX_BurstPtclSys>(TPX_BurstPtclSys::kClassName);
  // Type and name must come from the same class; a line with two different ones would still
  // compile. A system that declares no kClassName of its own would inherit the base's and be
  // registered under that name.
  RegisterReaderClass<TPX_FontainPtclSys>(TPX_FontainPtclSys::kClassName);
  RegisterReaderClass<TPX_SplashPtclSys>(TPX_SplashPtclSys::kClassName);
  RegisterReaderClass<TPX_SprayPtclSys>(TPX_SprayPtclSys::kClassName);
  RegisterReaderClass<TPX_GrovingLine>(TPX_GrovingLine::kClassName);
  RegisterReaderClass<TPX_SlidingLine>(TPX_SlidingLine::kClassName);
  // The key is the value of kClassName, not the C++ identifier, so a class can be renamed without
  // changing its key as long as that value stays.
  RegisterReaderClass<ZQ_PtclFire>(ZQ_PtclFire::kClassName);
  RegisterReaderClass<ZQ_PtclSmoke>(ZQ_PtclSmoke::kClassName);
  RegisterReaderClass<ZQ_PtclFireStream>(ZQ_PtclFireStream::kClassName);
  RegisterReaderClass<ZQ_WaterJet>(ZQ_WaterJet::kClassName);
  RegisterReaderClass<ZQ_LightBeams>(ZQ_LightBeams::kClassName);
  RegisterReaderClass<ZQ_PtclFog>(ZQ_PtclFog::kClassName);
  RegisterReaderClass<ZQ_BokehLights>(ZQ_BokehLights::kClassName);
  RegisterReaderClass<TPX_VortexPtclSys>(TPX_VortexPtclSys::kClassName);
  RegisterReaderClass<ZQ_StreamPtclSys>(ZQ_StreamPtclSys::kClassName);
  RegisterReaderClass<ZQ_PtclSmoke2>(ZQ_PtclSmoke2::kClassName);
  RegisterReaderClass<TPX_ShootingLine>(TPX_ShootingLine::kClassName);
  RegisterReaderClass<TPX_Tears>(TPX_Tears::kClassName);
  RegisterReaderClass<TPX_ParticlePath>(TPX_ParticlePath::kClassName);
  RegisterReaderClass<TPX_ParticleTrace>(TPX_ParticleTrace::kClassName);
  RegisterReaderClass<ZQ_RainOnGlass>(ZQ_RainOnGlass::kClassName);
  RegisterReaderClass<ZQ_RayOfLight>(ZQ_RayOfLight::kClassName);
  RegisterReaderClass<TPX_ThroughSpaceCtrl>(TPX_ThroughSpaceCtrl::kClassName);
  RegisterReaderClass<TPX_BrownAnimation>(TPX_BrownAnimation::kClassName);
  // A new system also needs its header included above, since reading kClassName takes the complete
  // class.
  RegisterReaderClass<TPX_Firefly>(TPX_Firefly::kClassName);
}
