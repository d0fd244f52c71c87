/*
 * Ties each concrete sound class to the same name its SaveRecord writes in the record header.
 */
#include "sound/sound_classes.h"

#include "document/class_registry.h"
#include "sound/mp3_constructor.h"
#include "sound/wav_constructor.h"

void RegisterSoundClasses() {
  RegisterReaderClass<ZQ_MP3_Constructor>(ZQ_MP3_Constructor::kClassName);
  RegisterReaderClass<ZQ_WAV_Constructor>(ZQ_WAV_Constructor::kClassName);
}
