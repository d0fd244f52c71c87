#pragma once
// Registration of the background effects and effect layers in the class
// registries. Safe to call any number of times.
void RegisterEffectsClasses();
