#pragma once
// Registration of the sprite, text, generator, single and 3D objects in the
// class registries. Safe to call any number of times.
void RegisterObjectsClasses();
