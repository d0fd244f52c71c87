#pragma once
// A counted shared handle for one thread at a time: copies share one block
// holding the object and its count; the last release destroys the object.
#include <cstdint>
#include <memory>
#include <utility>

template <class T>
class ZQ_SafePtr {
 public:
  // A block with no object.
  ZQ_SafePtr() : block_(new Block{nullptr, 1}) {}
  explicit ZQ_SafePtr(std::unique_ptr<T> object) : block_(new Block{object.get(), 1}) {
    object.release();
  }
  template <class D>
  ZQ_SafePtr(std::unique_ptr<D> object) : ZQ_SafePtr(std::unique_ptr<T>(std::move(object))) {}
  ZQ_SafePtr(const ZQ_SafePtr& other) : block_(other.block_) {
    if (block_) ++block_->count;
  }
  ZQ_SafePtr(ZQ_SafePtr&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  ZQ_SafePtr& operator=(const ZQ_SafePtr& other) {
    if (this == &other || block_ == other.block_) return *this;
    Release();
    block_ = other.block_;
    if (block_) ++block_->count;
    return *this;
  }
  ZQ_SafePtr& operator=(ZQ_SafePtr&& other) noexcept {
    if (this != &other) {
      Release();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~ZQ_SafePtr() { Release(); }

  void Release() {
    if (!block_) return;
    if (--block_->count <= 0) {
      delete block_->object;
      delete block_;
    }
    block_ = nullptr;
  }

  T* Get() const { return block_ ? block_->object : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  // The shared count, 0 without a block.
  int32_t Count() const { return block_ ? block_->count : 0; }
  // Where the count block lies, for walks over many holders that ask the
  // memory for it ahead; never dereferenced by the caller.
  const void* RawBlock() const { return block_; }

 private:
  struct Block {
    T* object;
    int32_t count;
  };
  Block* block_;
};

template <class T, class... Args>
ZQ_SafePtr<T> MakeSafe(Args&&... args) {
  return ZQ_SafePtr<T>(std::make_unique<T>(std::forward<Args>(args)...));
}
