#pragma once
// Registration of the object kinds (sprites, generators, single objects,
// 3D objects, text) in the main class registry. Safe to call any number of
// times.
void RegisterObjectsClasses();
