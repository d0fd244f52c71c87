#pragma once
// The shared holders of particles and routines keep their count in the
// object itself: an empty holder is a null pointer and a new object needs
// no second block, so a frame that makes and ends particles asks the heap
// for nothing, and a walk over a list reaches each particle in one step.
// ZQ_SafePtr<Particle>, ZQ_SafePtr<InnerParticleRoutine> and
// ZQ_SafePtr<IPR_ConstantAge> are these holders (particle.h); they behave
// as every ZQ_SafePtr does: copies share, the last release destroys.
#include <concepts>
#include <cstdint>
#include <memory>
#include <utility>

// The base of an object that counts its holders; a copy of the object
// starts with none.
class HolderCount {
 protected:
  HolderCount() = default;
  HolderCount(const HolderCount&) {}
  HolderCount& operator=(const HolderCount&) { return *this; }
  ~HolderCount() = default;

 private:
  template <class T>
  friend class CountedHolder;
  int32_t holders_ = 0;
};

template <class T>
class CountedHolder {
 public:
  CountedHolder() = default;
  explicit CountedHolder(std::unique_ptr<T> object) : object_(object.release()) { Acquire(); }
  template <class D>
    requires std::convertible_to<D*, T*>
  CountedHolder(std::unique_ptr<D> object) : CountedHolder(std::unique_ptr<T>(std::move(object))) {}  // NOLINT
  CountedHolder(const CountedHolder& other) : object_(other.object_) { Acquire(); }
  CountedHolder(CountedHolder&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  CountedHolder& operator=(const CountedHolder& other) {
    if (object_ == other.object_) return *this;
    Release();
    object_ = other.object_;
    Acquire();
    return *this;
  }
  CountedHolder& operator=(CountedHolder&& other) noexcept {
    if (this != &other) {
      Release();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~CountedHolder() { Release(); }

  void Release() {
    T* object = std::exchange(object_, nullptr);
    if (object && --static_cast<HolderCount*>(object)->holders_ <= 0) delete object;
  }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // The shared count, 0 when empty.
  int32_t Count() const { return object_ ? static_cast<const HolderCount*>(object_)->holders_ : 0; }

 private:
  void Acquire() {
    if (object_) ++static_cast<HolderCount*>(object_)->holders_;
  }

  T* object_ = nullptr;
};
