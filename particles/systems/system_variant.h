#pragma once
// A named system that is another system with a few fields of its own in
// front of that system's whole record (its class name and version
// included): the fire, smoke and fog on the fountain and the spray, the
// second smoke on the stream. Self names its record (kClassName,
// kVersion), copies by its copy constructor and, where it stores fields,
// writes and reads them with SaveOwnFields and LoadOwnFields.
#include <cstdint>
#include <memory>

#include "document/archive_holder.h"
#include "document/class_registry.h"
#include "particles/core/particle_system_ctrl.h"

template <class Self, class Base>
class SystemVariant : public Base {
 public:
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<Self>(static_cast<const Self&>(*this));
  }

  void SaveRecord(ArchiveHolder& ar) const {
    ar.WriteRecordHeader(Self::kClassName, Self::kVersion);
    static_cast<const Self&>(*this).SaveOwnFields(ar);
    Base::SaveRecord(ar);
  }
  // Every version reads alike: the own fields, then the base's record by
  // its own version rules.
  void LoadFields(ArchiveHolder& ar, uint32_t) {
    static_cast<Self&>(*this).LoadOwnFields(ar);
    Base::LoadRecord(ar);
  }
  DP_RECORD_IO

 protected:
  // A variant without fields of its own.
  void SaveOwnFields(ArchiveHolder&) const {}
  void LoadOwnFields(ArchiveHolder&) {}
};
