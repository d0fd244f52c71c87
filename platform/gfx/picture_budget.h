#pragma once
// The memory one document may spend on decoded pictures and the textures
// made from them. Every picture asks for what it will hold at once (the
// decoded pixels, the decoder's own arrays, the texture) before anything is
// allocated; a picture that does not fit is refused, and counts as missing.
// What a texture keeps stays charged until the texture goes.
#include <atomic>
#include <cstdint>
#include <memory>

namespace gfx {

class PictureBudget : public std::enable_shared_from_this<PictureBudget> {
 public:
  static constexpr uint64_t kDefaultBytes = 1ull << 30;

  // Held bytes, given back when the charge goes (or shrinks).
  class Charge {
   public:
    Charge() = default;
    Charge(Charge&& other) noexcept;
    Charge& operator=(Charge&& other) noexcept;
    Charge(const Charge&) = delete;
    Charge& operator=(const Charge&) = delete;
    ~Charge() { Reset(); }

    uint64_t Bytes() const { return bytes_; }
    explicit operator bool() const { return budget_ != nullptr; }
    // Gives back all but `keep` bytes.
    void ShrinkTo(uint64_t keep);
    void Reset() { ShrinkTo(0); }

   private:
    friend class PictureBudget;
    Charge(std::shared_ptr<PictureBudget> budget, uint64_t bytes) : budget_(std::move(budget)), bytes_(bytes) {}
    std::shared_ptr<PictureBudget> budget_;
    uint64_t bytes_ = 0;
  };

  // Made shared: charges keep the budget they came from.
  static std::shared_ptr<PictureBudget> Make(uint64_t limit = kDefaultBytes);

  // A charge of `bytes`, or an empty one (and nothing held) when they do not
  // fit in what is left.
  Charge Reserve(uint64_t bytes);

  uint64_t Limit() const { return limit_; }
  uint64_t Used() const { return used_.load(); }
  // The most ever held at once.
  uint64_t Peak() const { return peak_.load(); }
  // Pictures refused for want of room.
  uint64_t Refusals() const { return refusals_.load(); }

 private:
  explicit PictureBudget(uint64_t limit) : limit_(limit) {}
  void Release(uint64_t bytes) { used_.fetch_sub(bytes); }

  const uint64_t limit_;
  // Textures may go on another thread than the one that made them.
  std::atomic<uint64_t> used_{0};
  std::atomic<uint64_t> peak_{0};
  std::atomic<uint64_t> refusals_{0};
};

}  // namespace gfx
