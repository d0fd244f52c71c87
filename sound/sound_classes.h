#pragma once
// Registration of the sound objects (MP3 and WAV) in the main registry.
// Safe to call any number of times.
void RegisterSoundClasses();
