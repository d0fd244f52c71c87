/*
 * Registers the MP3 and WAV constructors as reader classes, each under its own class name.
 */
#include "player/sound/sound_classes.h"

#include "document/class_registry.h"
#include "player/sound/mp3_constructor.h"
#include "player/sound/wav_constructor.h"

void RegisterSoundClasses() {
  RegisterReaderClass<ZQ_MP3_Constructor>(ZQ_MP3_Constructor::kClassName);
  RegisterReaderClass<ZQ_WAV_Constructor>(ZQ_WAV_Constructor::kClassName);
}
