#pragma once
// What the objects of one document that play at once may hold together:
// particles, sprites, rays, points, quads, branch slots, glows, 3D
// instances and their triangles, and the particle steps of every warm-up
// of one start. Each object keeps a Grant
// per pool and asks it when its slide starts or it grows; the grant follows
// what the object holds (what it no longer holds goes back to the pool) and
// is given back whole when its slide stops, so the objects that asked first
// (the first in the slide, which are started and updated first) keep what
// they hold and a later one gets what is left. No scene an author would
// make comes near a pool; a document that meets one is told once on stderr,
// naming the pool.
//
// Sizes and widths from a document are kept within a few diagonals of the
// picture (SizeBound), so one quad costs at most a few screens of pixels;
// and the particle, sprite and generator quads and the generators' passes
// over their targets of one frame cover together at most the drawn area
// (DrawnQuads), the first objects' first: what the renderer fills in about
// a second, never below kDrawnScreens screens (DrawnScreensFor).
//
// Objects outside a document (no current manager) ask no budget.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class DocumentBudget : public std::enable_shared_from_this<DocumentBudget> {
 public:
  enum class Pool : uint8_t {
    Particles,
    Sprites,
    Rays,
    Points,
    Quads,
    BranchSlots,
    Glows,
    Instances,
    Triangles,
    WarmUpSteps,
    kCount
  };
  static constexpr size_t kPools = size_t(Pool::kCount);

  // The sizes (see README "A document over its budget"). No pool is below
  // the cap of one object that draws on it, so an object alone is never
  // cut inside its own cap; what the pools bound is many objects at once.
  // The frame's pixels are bounded by the drawn area below, not by these.
  static constexpr std::array<uint64_t, kPools> kDefaultLimits = {
      // Particles: one system's or generator's list holds at most 2^18; a
      // frame of a burst of that many takes under half a second on one
      // software renderer thread at 1280 x 720.
      uint64_t(1) << 18,
      16384,  // sprites: one sprite object's cap
      16384,  // rays: one ray of light's or radial rays' cap
      32768,  // brush points: two brushes at their cap of 16,384
      // Generators' quads (shells, stars, origin records): four generators
      // at their layer's cap of 16,384.
      65536,
      24576,  // lightning branch slots: one bolt's three levels of 8,192
      // Glowing sprite objects that draw their glow. Their target is one
      // 512 x 512 pair the document shares, and each glow's passes are
      // charged to the frame's drawn area: this bounds the per-glow work
      // (target switches, a clear, two draws) of a hostile document on a
      // renderer whose drawn area is large, far above any author's scene.
      256,
      // 3D instances (butterflies, clocks, leaves) and the triangles they
      // draw a frame: one 3D object's caps. Each instance is a few draws of
      // its own (about 10 us each on a software renderer, a few thousand
      // bytes of nodes): 4,096 at once take under a third of a second.
      4096,
      uint64_t(1) << 22,
      // Particle steps of one start's warm-ups: 601 of a full list, all born
      // anew at each (a birth counts 16 steps), so that particles held
      // within the particle budget take every step however they churn.
      uint64_t(601 * 17) << 18,
  };
  // Sizes and widths at most this many picture diagonals.
  static constexpr float kDiagonals = 4.0f;
  // The least of the drawn area: what the particle, sprite and generator
  // quads and the generators' passes of one frame may cover together, in
  // screens (the visible area).
  static constexpr double kDrawnScreens = 128.0;
  // What a quad costs a software renderer beyond the pixels of its box, in
  // pixels of its fill: its setup and the edges of the blocks it shades.
  // Timed on llvmpipe against its own fill rate, at one and four threads
  // alike, quads of 0.5 to 32 pixels a side cost 70 to 270 pixels more:
  // most of the frame of a system's cap of quads of a few pixels.
  static constexpr double kQuadPixels = 128.0;
  // What kDrawnScreens stand for: a blended fill of 128 screens of
  // 1280 x 720 a second, about one software renderer thread's. Pixels a
  // second; the fill rate of tests, benchmarks, the gallery and headless
  // runs, and the player's until it has measured its own.
  static constexpr double kNominalFillRate = kDrawnScreens * 1280.0 * 720.0;
  // How long a frame's quads may take on the renderer they are sized for.
  static constexpr double kDrawnSeconds = 1.0;
  // The drawn area in screens of `screenPixels` pixels on a renderer that
  // fills `fillRate` pixels a second: what it fills in kDrawnSeconds, at
  // least kDrawnScreens (also for a rate or a size that is not a positive
  // number).
  static double DrawnScreensFor(double fillRate, double screenPixels);
  // The fill rate every document's drawn area is sized from, for the whole
  // process; a rate that is not a positive number is the nominal one.
  static void SetFillRate(double pixelsPerSecond);
  static double FillRate();

  // Held units, given back when the grant goes. Copies start empty: the
  // copy that runs asks for its own.
  class Grant {
   public:
    Grant() = default;
    Grant(const Grant&) {}
    Grant& operator=(const Grant& other) {
      if (this != &other) Reset();
      return *this;
    }
    Grant(Grant&& other) noexcept;
    Grant& operator=(Grant&& other) noexcept;
    ~Grant() { Reset(); }

    // How many of `wanted` the object may hold: all of them when the grant
    // already holds that many or the pool has the room, else what it holds
    // and what was left. The grant becomes that: what it held beyond
    // `wanted` goes back. A grant of other pools than the current
    // document's gives it all back first. Without a budget, `wanted`.
    uint64_t Allow(DocumentBudget::Pool pool, uint64_t wanted);
    // What it holds beyond `n` goes back (the object holds fewer now).
    void ShrinkTo(uint64_t n);
    uint64_t Held() const { return held_; }
    // Everything back (the object goes, or its slide stops).
    void Reset();

   private:
    std::shared_ptr<DocumentBudget> budget_;
    Pool pool_ = Pool::Particles;
    uint64_t held_ = 0;
  };

  static std::shared_ptr<DocumentBudget> Make(const std::array<uint64_t, kPools>& limits = kDefaultLimits);
  // Pools of the same sizes with nothing taken, but for the warm-up steps:
  // what is left of them here. A slide built while another holds its
  // shares, and stopped at once, asks these, as it will ask the document's
  // when it starts with the pools to itself. They tell nothing.
  std::shared_ptr<DocumentBudget> EmptyCopy() const;
  // The current document's budget, or null (no document, or budgets off).
  static DocumentBudget* Current();

  // Takes up to `n` units for good (the warm-up's steps); what it got.
  uint64_t Take(Pool pool, uint64_t n);
  // Gives a pool its whole limit again (each start of a slide's warm-ups).
  void Refill(Pool pool);

  // A new frame: the whole drawn area again (each slide's update), sized
  // from the fill rate and the screen (the back buffer) now.
  void StartFrame();
  uint64_t Frame() const { return frame_.load(); }
  // Screens of drawn area left this frame, and counting what was drawn.
  double DrawnLeft() const { return std::max(0.0, drawn_limit_ - drawn_.load()); }
  void Draw(double screens) { drawn_.store(drawn_.load() + screens); }
  double DrawnLimit() const { return drawn_limit_; }
  // The back buffer's pixels at this frame's start (1920 x 1080 before the
  // first): what a screen of the area is.
  double ScreenPixels() const { return screen_pixels_; }
  // Screens of the back buffer that one screen of quads covers in the
  // target the object updating now draws into: 1 on the back buffer, the
  // capture's pixels (4 at twice the screen) for an object drawn into the
  // slide's capture. The slide sets it before each object's update; a new
  // frame starts at 1. A value that is not a positive number counts as 1.
  void SetTargetScale(double screens) { target_scale_ = screens > 0.0 && screens < 1e9 ? screens : 1.0; }
  double TargetScale() const { return target_scale_; }
  // Tests: a drawn area of this many screens whatever the fill rate and the
  // screen, from now on.
  void SetDrawnLimit(double screens) { drawn_limit_ = fixed_drawn_limit_ = screens; }
  // Tells once that a frame's quads met the drawn area.
  void TellDrawn();
  // Whether a frame's quads ever met it.
  bool DrawnMet() const { return drawn_met_.load(); }

  uint64_t Limit(Pool pool) const { return limits_[size_t(pool)]; }
  uint64_t Used(Pool pool) const { return used_[size_t(pool)].load(); }
  // Whether a request of the pool was ever cut.
  bool Met(Pool pool) const { return met_[size_t(pool)].load(); }

  // "particles", "sprites", ...
  static std::string_view PoolName(Pool pool);

  // The largest size or width a document value may give, in pixels of the
  // picture or the screen, whichever is larger (a few diagonals); the
  // diagonal of 1920 x 1080 when neither is known yet.
  static float SizeBound();
  // SizeBound(), or infinity when the bounds are switched off: taken once
  // for a loop of Within.
  static float ActiveSizeBound();
  // v within -bound..bound (a bound of at least 0); NaN stays NaN. Two
  // instructions: std::max and std::min keep their first argument when
  // either is not a number.
  static float Within(float v, float bound) { return std::min(std::max(v, -bound), bound); }
  // Within(v, ActiveSizeBound()).
  static float ClampSize(float v) { return Within(v, ActiveSizeBound()); }

  // Tests only: with false, no budget is asked, no size clamped and no
  // render target charged to the picture budget, so a test can show that
  // nothing an author makes is changed by them.
  static void SetBoundsEnabled(bool enabled);
  static bool BoundsEnabled();

 private:
  // Until its first frame, the area of a screen of 1920 x 1080.
  explicit DocumentBudget(const std::array<uint64_t, kPools>& limits);
  // The pixels of the back buffer there is now, or of 1920 x 1080.
  static double BackBufferPixels();
  // Up to `more` units, at most what is left; tells once when cut.
  uint64_t Reserve(Pool pool, uint64_t more);
  void Release(Pool pool, uint64_t n) { used_[size_t(pool)].fetch_sub(n); }
  void Tell(Pool pool);

  const std::array<uint64_t, kPools> limits_;
  std::array<std::atomic<uint64_t>, kPools> used_{};
  std::array<std::atomic<bool>, kPools> met_{};
  double drawn_limit_ = kDrawnScreens;
  double screen_pixels_;
  double fixed_drawn_limit_ = 0.0;  // tests; 0: sized
  double target_scale_ = 1.0;
  std::atomic<double> drawn_{0.0};
  std::atomic<uint64_t> frame_{0};
  std::atomic<bool> drawn_met_{false};
};

// One object's quads of a frame against the document's drawn area, asked
// in the order they are written: a quad whose box (at most the visible
// area) and, when it covers any, its own cost (kQuadPixels) no longer fit
// is not drawn. What the quads took is charged when
// this goes. Without a budget every quad fits.
//
// An object that updates again within a frame (a warm-up, a test without
// a slide) gives back what it took before in that frame: its share.
// An object that goes gives back its share of the current frame.
struct DrawnShare {
  DrawnShare() = default;
  DrawnShare(const DrawnShare&) {}
  DrawnShare& operator=(const DrawnShare&) { return *this; }
  ~DrawnShare() { GiveBack(); }
  void GiveBack();
  // GiveBack, the budget kept: an object drawing every frame would
  // otherwise let it go and take it again, two atomic counts a frame.
  void Return();
  std::shared_ptr<DocumentBudget> budget;
  uint64_t frame = ~uint64_t(0);
  double screens = 0.0;
};

//
// Fits is asked for every quad: it is a few flops here, and nothing this
// object holds is handed to a function out of line, so that the compiler
// can keep it in registers through an object's loop over its quads. An
// area that is handed out of line after the quads (a virtual FitPasses)
// is memory that, as far as the compiler knows, every vertex the loop
// stores may change: such a loop asks through a Loop of its own.
class DrawnQuads {
 public:
  using Lanes = float __attribute__((vector_size(16)));

  // Each quad drawn `times` times (a second picture over the first).
  explicit DrawnQuads(DrawnShare& share, double times = 1.0) : share_(share) {
    // Without a budget: no screen, and the area unbounded.
    const Area a = Begin(share, times);
    budget_ = a.budget;
    counts_.left_ = a.left;
    counts_.visible_ = Lanes{a.width, a.height, 0.0f, 0.0f};
    counts_.perPixel_ = a.perPixel;
    counts_.perQuad_ = a.perQuad;
  }
  ~DrawnQuads() {
    if (budget_) End(share_, *budget_, counts_.taken_, counts_.cut_);
  }
  DrawnQuads(const DrawnQuads&) = delete;
  DrawnQuads& operator=(const DrawnQuads&) = delete;

  // What the quads asked so far and what is left: a value, so that a
  // Loop's copy is the loop's own.
  class Counts {
   public:
    // The quad of this box (in scene pixels) may be drawn; it is counted.
    bool Fits(float left, float top, float right, float bottom) {
      // Without a budget nothing is visible and all the area is left: every
      // quad fits, of no screens, with no branch. In lanes: as scalars, a
      // side of 0 is a branch before its conversion.
      return Fits(Lanes{left, top, 0.0f, 0.0f}, Lanes{right, bottom, 0.0f, 0.0f});
    }
    // The same for a caller computing in vector lanes: the box's left and
    // top are lanes 0 and 1 of `low`, its right and bottom those of `high`.
    bool Fits(Lanes low, Lanes high) {
      using Bits = int32_t __attribute__((vector_size(16)));
      const Lanes extent = (Lanes)((Bits)(high - low) & 0x7FFFFFFF);
      // Each side at most the visible one; one that is not a number covers
      // nothing.
      const Lanes atMost = visible_ < extent ? visible_ : extent;
      const Lanes side = Lanes{} < atMost ? atMost : Lanes{};
      return Take(double(side[0]) * double(side[1]));
    }
    // The same for a box of these sides (lanes 0 and 1), each at least 0
    // and neither NaN: a caller that knows them without the corners.
    bool FitsSides(Lanes sides) {
      const Lanes side = visible_ < sides ? visible_ : sides;
      return Take(double(side[0]) * double(side[1]));
    }

   private:
    friend class DrawnQuads;
    // Counts a quad of this box (in square pixels, at least 0) and its own
    // cost when they fit; a quad that covers nothing costs nothing. Without
    // a branch: quads of nothing among others (a generator's unused
    // records) would miss its guess.
    bool Take(double pixels) { return TakeScreens(pixels * perPixel_ + double(pixels > 0.0) * perQuad_); }
    // Counts `screens` (at least 0) when they fit.
    bool TakeScreens(double screens) {
      if (screens > left_) [[unlikely]]
        return Cut();
      left_ -= screens;
      taken_ += screens;
      return true;
    }
    // The rest of the frame's quads, this object's and the later ones', are
    // not drawn either: the first keep what they had.
    bool Cut() {
      taken_ += left_;
      left_ = 0.0;
      cut_ = true;
      return false;
    }

    double left_ = 0.0, taken_ = 0.0;
    Lanes visible_{};  // the visible width and height
    double perPixel_ = 0.0;  // screens per square pixel, times the draws of each quad
    double perQuad_ = 0.0;   // screens a quad's draws cost beyond their pixels
    bool cut_ = false;
  };

  bool Fits(float left, float top, float right, float bottom) { return counts_.Fits(left, top, right, bottom); }
  bool Fits(Lanes low, Lanes high) { return counts_.Fits(low, high); }
  // Whether passes of `screens` whole screens fit; they are counted.
  bool FitsScreens(double screens) {
    if (!budget_) return true;
    return counts_.TakeScreens(screens >= 0.0 ? screens : 0.0);
  }
  // Counts screens already drawn (geometry kept from an earlier frame).
  void Charge(double screens) {
    if (!budget_ || !(screens > 0.0)) return;
    counts_.left_ = std::max(0.0, counts_.left_ - screens);
    counts_.taken_ += screens;
  }
  // Screens the quads that fit took so far.
  double Taken() const { return counts_.taken_; }

  // A quad loop's counts while it runs: the area's, given back to it when
  // the Loop goes. Ask nothing of the area itself while a Loop of it lives.
  class Loop : public Counts {
   public:
    explicit Loop(DrawnQuads& area) : Counts(area.counts_), area_(area) {}
    ~Loop() { area_.counts_ = *this; }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

   private:
    DrawnQuads& area_;
  };

 private:
  struct Area {
    DocumentBudget* budget;
    double left;
    float width, height;
    double perPixel;
    double perQuad;
  };
  // The share's screens of this frame given back, and the frame's drawn
  // area left and the visible screen now; no budget without one.
  static Area Begin(DrawnShare& share, double times);
  // What the quads took charged to the frame, and the share made of it.
  static void End(DrawnShare& share, DocumentBudget& budget, double taken, bool cut);

  DrawnShare& share_;
  DocumentBudget* budget_ = nullptr;
  Counts counts_;
};

// Tests only: the bounds off for a scope.
class ScopedBoundsOff {
 public:
  ScopedBoundsOff() : was_(DocumentBudget::BoundsEnabled()) { DocumentBudget::SetBoundsEnabled(false); }
  ~ScopedBoundsOff() { DocumentBudget::SetBoundsEnabled(was_); }
  ScopedBoundsOff(const ScopedBoundsOff&) = delete;
  ScopedBoundsOff& operator=(const ScopedBoundsOff&) = delete;

 private:
  bool was_;
};
