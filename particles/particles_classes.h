#pragma once
// Registration of the particle systems in the class registries. Safe to
// call any number of times.
void RegisterParticleClasses();
