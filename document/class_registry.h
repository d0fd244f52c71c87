#pragma once
// Object records and the class registries that create objects by class name.
//
// Registration is explicit: each subsystem has one registration list
// (RegisterSceneClasses, RegisterEffectsClasses, ...) that the program calls
// once at start, so static linking cannot drop a class.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "document/archive_holder.h"
#include "document/load_stop.h"

// Root of every object stored in a scene document: it writes itself as its
// class name, a version and its fields.
class ZQ_IOF_Item {
 public:
  virtual ~ZQ_IOF_Item() = default;
  virtual bool Save(ArchiveHolder& ar) const = 0;
};

// The members every record class spells alike, written once. In the body of
// a class that declares SaveRecord (its class name, version and fields) and
// LoadFields (the fields of a stored version):
//   DP_RECORD_SAVE  Save: writes the record and succeeds.
//   DP_RECORD_IO    that Save, and LoadRecord: reads the record's class name
//                   and version, then its fields.
#define DP_RECORD_SAVE                          \
  bool Save(ArchiveHolder& ar) const override { \
    SaveRecord(ar);                             \
    return true;                                \
  }
#define DP_RECORD_IO \
  DP_RECORD_SAVE     \
  void LoadRecord(ArchiveHolder& ar) { LoadFields(ar, ar.ReadRecordHeader()); }

// Factory entry of the main registry.
class IOF_Virtual_Reader {
 public:
  virtual ~IOF_Virtual_Reader() = default;
  virtual std::unique_ptr<ZQ_ABObj_Constructor> CreateAndRead(ArchiveHolder& ar,
                                                              uint32_t version) const = 0;
  virtual std::unique_ptr<ZQ_ABObj_Constructor> Create() const = 0;
};

template <class T>
class IOF_Virtual_ReaderT final : public IOF_Virtual_Reader {
 public:
  std::unique_ptr<ZQ_ABObj_Constructor> CreateAndRead(ArchiveHolder& ar,
                                                      uint32_t version) const override {
    auto obj = std::make_unique<T>();
    obj->LoadFields(ar, version);
    return obj;
  }
  std::unique_ptr<ZQ_ABObj_Constructor> Create() const override { return std::make_unique<T>(); }
};

// Factory entry of the layer, slide and time-line registries.
template <class U>
class IOF_Virtual_ReaderII {
 public:
  virtual ~IOF_Virtual_ReaderII() = default;
  virtual std::unique_ptr<U> CreateAndRead(ArchiveHolder& ar, uint32_t version) const = 0;
  virtual std::unique_ptr<U> Create() const = 0;
};

template <class T, class U>
class IOF_Virtual_ReaderT_II final : public IOF_Virtual_ReaderII<U> {
 public:
  std::unique_ptr<U> CreateAndRead(ArchiveHolder& ar, uint32_t version) const override {
    auto obj = std::make_unique<T>();
    obj->LoadFields(ar, version);
    return obj;
  }
  std::unique_ptr<U> Create() const override { return std::make_unique<T>(); }
};

// Class name (exact, case-sensitive) to factory entry. Entries are static
// objects that the registry does not own.
template <class Entry>
class ClassRegistry {
 public:
  const Entry* Find(std::u16string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second;
  }
  void Insert(std::u16string_view name, const Entry* entry) {
    entries_.insert_or_assign(std::u16string(name), entry);
  }
  size_t Size() const { return entries_.size(); }
  // fn(name, entry) for every class, by name.
  template <class Fn>
  void ForEach(Fn fn) const {
    for (const auto& [name, entry] : entries_) fn(std::u16string_view(name), *entry);
  }

 private:
  std::map<std::u16string, const Entry*, std::less<>> entries_;
};

using SceneObjectRegistry = ClassRegistry<IOF_Virtual_Reader>;
template <class U>
using ReaderIIRegistry = ClassRegistry<IOF_Virtual_ReaderII<U>>;

SceneObjectRegistry& ReaderRegistry();
ReaderIIRegistry<ZQ_2D_Light>& LightReaderRegistry();
ReaderIIRegistry<ZQ_SlideContainer>& SlideReaderRegistry();
ReaderIIRegistry<TPX_Timing>& TimeLineReaderRegistry();

template <class U>
ReaderIIRegistry<U>& RegistryFor();
template <>
inline ReaderIIRegistry<ZQ_2D_Light>& RegistryFor<ZQ_2D_Light>() { return LightReaderRegistry(); }
template <>
inline ReaderIIRegistry<ZQ_SlideContainer>& RegistryFor<ZQ_SlideContainer>() {
  return SlideReaderRegistry();
}
template <>
inline ReaderIIRegistry<TPX_Timing>& RegistryFor<TPX_Timing>() { return TimeLineReaderRegistry(); }

// Registers T under name in registry, once per (T, registry) however often
// it is called.
template <class T, class Registry, class Entry>
void RegisterOnce(Registry& registry, std::u16string_view name) {
  static const Entry entry;
  static bool registered = false;
  if (registered) return;
  registry.Insert(name, &entry);
  registered = true;
}

// A scene-object class of the main registry.
template <class T>
void RegisterReaderClass(std::u16string_view name) {
  RegisterOnce<T, SceneObjectRegistry, IOF_Virtual_ReaderT<T>>(ReaderRegistry(), name);
}

// A class of the registry of family U (ZQ_2D_Light, ZQ_SlideContainer or TPX_Timing).
template <class T, class U>
void RegisterReaderClass(std::u16string_view name) {
  RegisterOnce<T, ReaderIIRegistry<U>, IOF_Virtual_ReaderT_II<T, U>>(RegistryFor<U>(), name);
}

// Fails the opening: records carry no length, so nothing after an unknown
// class can be read.
[[noreturn]] void ThrowUnknownClass(std::u16string_view name);

// Reads a polymorphic record's class name and version and lets the entry
// registered under that name read the rest. A load that was called off
// ends here, between records.
template <class Entry>
auto ReadPolymorphicRecord(ArchiveHolder& ar, const ClassRegistry<Entry>& registry) {
  LoadCheckpoint();
  tpx_string name;
  uint32_t version = 0;
  ar->ReadWString(name);
  ar->ReadULong(version);
  const Entry* entry = registry.Find(name);
  if (!entry) ThrowUnknownClass(name);
  return entry->CreateAndRead(ar, version);
}

// A default object of the named time-line class, or null when it is not
// registered; defined with the time lines.
std::unique_ptr<TPX_Timing> CreateTimeLine(std::u16string_view name);
