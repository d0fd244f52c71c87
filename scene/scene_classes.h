#pragma once
// Registration of the scene core's classes in the class registries. Safe to
// call any number of times.
void RegisterSceneClasses();
