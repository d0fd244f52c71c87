/*
 * Holds each registry as a function-local static, built on first use, so registration can't meet
 * an unconstructed map. ReadPolymorphicRecord looks names up there and calls ThrowUnknownClass
 * when one is missing, which ends the read.
 */
#include "document/class_registry.h"

#include "document/zq_error.h"

SceneObjectRegistry& ReaderRegistry() {
  static SceneObjectRegistry registry;
  return registry;
}

ReaderIIRegistry<ZQ_2D_Light>& LightReaderRegistry() {
  static ReaderIIRegistry<ZQ_2D_Light> registry;
  return registry;
}

ReaderIIRegistry<ZQ_SlideContainer>& SlideReaderRegistry() {
  static ReaderIIRegistry<ZQ_SlideContainer> registry;
  return registry;
}

ReaderIIRegistry<TPX_Timing>& TimeLineReaderRegistry() {
  static ReaderIIRegistry<TPX_Timing> registry;
  return registry;
}

void ThrowUnknownClass(std::u16string_view name) {
  std::u16string message(kWrongFileFormat);
  message += u"\nUnknown class: ";
  message += name;
  throw ZQ_Error(std::move(message));
}

