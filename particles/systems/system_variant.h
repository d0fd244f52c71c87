#pragma once
// A named system that is another system with a few fields of its own in
// front of that system's whole record (its class name and version
// included): the fire, smoke and fog on the fountain and the spray, the
// second smoke on the stream. Self names its record (kClassName,
// kVersion), copies by its copy constructor and, where it stores fields,
// writes and reads them with SaveOwnFields and LoadOwnFields.
#include <cstdint>
#include <memory>
#include <type_traits>

#include "document/archive_holder.h"
#include "document/class_registry.h"
#include "particles/core/particle_system_ctrl.h"
#include "scene/params/media_param.h"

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

// A variant whose only own field is one stored value (an unsigned or an
// int) that nothing reads.
template <class Self, class Base, class T>
class SpareValueVariant : public SystemVariant<Self, Base> {
  static_assert(std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t>);

 public:
  void SaveOwnFields(ArchiveHolder& ar) const {
    if constexpr (std::is_same_v<T, uint32_t>) {
      ar->WriteUInt(spare_value_.Value());
    } else {
      ar->WriteInt(spare_value_.Value());
    }
  }
  void LoadOwnFields(ArchiveHolder& ar) { spare_value_.Store(ar.Read<T>()); }

  MediaParamT<T>& SpareValue() { return spare_value_; }
  const MediaParamT<T>& SpareValue() const { return spare_value_; }

 private:
  MediaParamT<T> spare_value_{T(0)};
};
