/*
 * Keeps two kinds of shared count for a document: pools of units held across frames in atomic
 * counters, and a drawn area per frame measured in screens. A Grant finds the budget through the
 * current manager, then co-owns it, so its units return to the pool they came from. StartFrame has
 * to run before a frame's quads, since it sets the limit and screen size their costs are derived
 * from. DrawnQuads reads these in Begin, counts its quads locally, and charges the sum in End.
 */
#include "scene/resman/document_budget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "scene/render/render_context.h"
#include "scene/render/render_surfaces.h"
#include "scene/resman/doc_res_manager.h"

namespace {

std::atomic<bool> g_bounds_enabled{true};
// Read when a budget is made and at each StartFrame, so a new rate reaches an open document with
// its next frame.
std::atomic<double> g_fill_rate{DocumentBudget::kNominalFillRate};
// Before there is a back buffer, the screen SizeBound assumes.
constexpr double kDefaultScreenPixels = 1920.0 * 1080.0;

float Diagonal(double w, double h) { return static_cast<float>(std::sqrt(w * w + h * h)); }

}  // namespace

DocumentBudget::Grant::Grant(Grant&& other) noexcept
    : budget_(std::move(other.budget_)), pool_(other.pool_), held_(std::exchange(other.held_, 0)) {}

DocumentBudget::Grant& DocumentBudget::Grant::operator=(Grant&& other) noexcept {
  if (this != &other) {
    // Units held here go back first; overwriting budget_ and held_ would leave them counted as
    // used in the old pool.
    Reset();
    budget_ = std::move(other.budget_);
    pool_ = other.pool_;
    held_ = std::exchange(other.held_, 0);
  }
  return *this;
}

void DocumentBudget::Grant::Reset() {
  // Release comes before the reset because this may be the budget's last owner.
  if (budget_ && held_ != 0) budget_->Release(pool_, held_);
  budget_.reset();
  held_ = 0;
}

void DocumentBudget::Grant::ShrinkTo(uint64_t n) {
  // Also keeps the unsigned held_ - n from wrapping.
  if (n >= held_) return;
  if (budget_) budget_->Release(pool_, held_ - n);
  held_ = n;
}

uint64_t DocumentBudget::Grant::Allow(Pool pool, uint64_t wanted) {
  DocumentBudget* current = Current();
  // Taken from other pools (a slide's empty copies while it was built):
  // they get it back, and the document's are asked.
  if (budget_ && budget_.get() != current) Reset();
  if (wanted <= held_) {
    ShrinkTo(wanted);
    return wanted;
  }
  if (!budget_) {
    if (!current) return wanted;
    budget_ = current->shared_from_this();
    pool_ = pool;
  }
  // Asks only for the difference, from the pool of the first request: a grant keeps its pool until
  // Reset. Holding 100 and wanting 300 with 50 left, it reserves 50 and returns 150.
  held_ += budget_->Reserve(pool_, wanted - held_);
  return held_;
}

// A document may be read on another thread than the one that draws: the
// device is asked for its screen only by the frames.
DocumentBudget::DocumentBudget(const std::array<uint64_t, kPools>& limits)
    : limits_(limits), drawn_limit_(DrawnScreensFor(FillRate(), kDefaultScreenPixels)), screen_pixels_(kDefaultScreenPixels) {}

// The constructor is private, which rules out make_shared; shared ownership is needed because
// Allow and End call shared_from_this.
std::shared_ptr<DocumentBudget> DocumentBudget::Make(const std::array<uint64_t, kPools>& limits) {
  return std::shared_ptr<DocumentBudget>(new DocumentBudget(limits));
}

std::shared_ptr<DocumentBudget> DocumentBudget::EmptyCopy() const {
  std::array<uint64_t, kPools> limits = limits_;
  const size_t steps = size_t(Pool::WarmUpSteps);
  // With a limit of 1000 and 400 used, the copy's limit is 600 and its own count starts at 0.
  limits[steps] -= std::min(limits[steps], used_[steps].load());
  std::shared_ptr<DocumentBudget> copy = Make(limits);
  copy->drawn_limit_ = drawn_limit_;
  // Silent: what the slide meets is told when it starts.
  for (std::atomic<bool>& met : copy->met_) met.store(true);
  copy->drawn_met_.store(true);
  return copy;
}

DocumentBudget* DocumentBudget::Current() {
  if (!BoundsEnabled()) return nullptr;
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  return manager ? manager->Bounds().get() : nullptr;
}

uint64_t DocumentBudget::Reserve(Pool pool, uint64_t more) {
  std::atomic<uint64_t>& used = used_[size_t(pool)];
  const uint64_t limit = limits_[size_t(pool)];
  uint64_t now = used.load();
  uint64_t got = 0;
  do {
    // A failed exchange reloads now, so the share is worked out again and racing callers cannot
    // pass the limit together. At 16,000 used of 16,384, a request for 1,000 gets 384.
    got = now >= limit ? 0 : std::min(more, limit - now);
  } while (got != 0 && !used.compare_exchange_weak(now, now + got));
  if (got < more) Tell(pool);
  return got;
}

// No Grant records these units, so they stay used until Refill.
uint64_t DocumentBudget::Take(Pool pool, uint64_t n) { return Reserve(pool, n); }

// Meant for pools drawn on by Take: a Grant still holding units would later subtract them from the
// zeroed unsigned count, which would wrap.
void DocumentBudget::Refill(Pool pool) { used_[size_t(pool)].store(0); }

void DocumentBudget::Tell(Pool pool) {
  // The exchange lets one caller through even when several threads meet the limit at once.
  if (met_[size_t(pool)].exchange(true)) return;
  const std::string_view name = PoolName(pool);
  std::fprintf(stderr, "driftpane: the document meets its budget of %llu %.*s; what asks for more gets less\n",
               static_cast<unsigned long long>(Limit(pool)), static_cast<int>(name.size()), name.data());
}

double DocumentBudget::DrawnScreensFor(double fillRate, double screenPixels) {
  if (!(fillRate > 0.0 && screenPixels > 0.0)) return kDrawnScreens;
  // The nominal rate, 117,964,800 pixels a second, fills about 57 screens of 1920 x 1080, so the
  // result is raised to 128; ten times that rate gives about 569.
  const double screens = fillRate * kDrawnSeconds / screenPixels;
  return std::isfinite(screens) ? std::max(kDrawnScreens, screens) : kDrawnScreens;
}

void DocumentBudget::SetFillRate(double pixelsPerSecond) {
  g_fill_rate.store(pixelsPerSecond > 0.0 && std::isfinite(pixelsPerSecond) ? pixelsPerSecond : kNominalFillRate);
}

double DocumentBudget::FillRate() { return g_fill_rate.load(); }

double DocumentBudget::BackBufferPixels() {
  const gfx::SurfaceDesc back = GetBackBufferDesc();
  return back.width > 0 && back.height > 0 ? double(back.width) * double(back.height) : kDefaultScreenPixels;
}

void DocumentBudget::StartFrame() {
  screen_pixels_ = BackBufferPixels();
  drawn_limit_ = fixed_drawn_limit_ > 0.0 ? fixed_drawn_limit_ : DrawnScreensFor(FillRate(), screen_pixels_);
  drawn_.store(0.0);
  target_scale_ = 1.0;
  // The new number makes shares of earlier frames stale, so Return no longer credits them.
  ++frame_;
}

void DocumentBudget::TellDrawn() {
  if (drawn_met_.exchange(true)) return;
  // Whole screens but for a small area of a test's.
  std::fprintf(stderr,
               "driftpane: the document meets its budget of %.*f screens of quads a frame; the later quads are not "
               "drawn\n",
               drawn_limit_ >= 10.0 || drawn_limit_ == std::floor(drawn_limit_) ? 0 : 1, drawn_limit_);
}

void DrawnShare::GiveBack() {
  Return();
  budget.reset();
}

void DrawnShare::Return() {
  // A share of an earlier frame is just dropped: StartFrame has already zeroed the count, and
  // subtracting it would give this frame extra area.
  if (budget && frame == budget->Frame()) budget->Draw(-screens);
  screens = 0.0;
}

DrawnQuads::Area DrawnQuads::Begin(DrawnShare& share, double times) {
  Area a{DocumentBudget::Current(), std::numeric_limits<double>::infinity(), 0.0f, 0.0f, 0.0, 0.0};
  if (!a.budget) {
    share.GiveBack();
    return a;
  }
  // Has to precede DrawnLeft, so that an object updating twice in a frame finds its own earlier
  // area free again.
  share.Return();
  a.left = a.budget->DrawnLeft();
  const RenderContext& rc = CurrentRenderContext();
  a.width = rc.VisibleWidth();
  a.height = rc.VisibleHeight();
  if (!(a.width >= 1.0f && a.height >= 1.0f && std::isfinite(a.width * a.height))) a.width = 1920.0f, a.height = 1080.0f;
  // In the pixels of the target the quads are drawn into; a quad's own cost
  // is time of the fill, in pixels of the back buffer whatever the target
  // and the picture.
  const double draws = std::isfinite(times) && times > 0.0 ? times : 1.0;
  // With times 2 and a target scale of 4, a quad over the whole visible area costs 8 screens.
  a.perPixel = draws * a.budget->TargetScale() / (double(a.width) * double(a.height));
  a.perQuad = draws * DocumentBudget::kQuadPixels / a.budget->ScreenPixels();
  return a;
}

void DrawnQuads::End(DrawnShare& share, DocumentBudget& budget, double taken, bool cut) {
  budget.Draw(taken);
  // Comparing first spares the atomic reference counts when the object stays with the same budget.
  if (share.budget.get() != &budget) share.budget = budget.shared_from_this();
  share.frame = budget.Frame();
  share.screens = taken;
  if (cut) budget.TellDrawn();
}

std::string_view DocumentBudget::PoolName(Pool pool) {
  switch (pool) {
    case Pool::Particles: return "particles";
    case Pool::Sprites: return "sprites";
    case Pool::Rays: return "rays";
    case Pool::Points: return "points";
    case Pool::Quads: return "generator quads";
    case Pool::BranchSlots: return "lightning branch slots";
    case Pool::Glows: return "sprite glows";
    case Pool::Instances: return "3D instances";
    case Pool::Triangles: return "3D triangles";
    case Pool::WarmUpSteps: return "warm-up particle steps";
    case Pool::kCount: break;
  }
  return "units";
}

float DocumentBudget::SizeBound() {
  float diagonal = 0.0f;
  const gfx::SurfaceDesc back = GetBackBufferDesc();
  diagonal = std::max(diagonal, Diagonal(back.width, back.height));
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) {
    const SceneSettings& s = manager->Settings();
    if (s.sceneWidth > 0 && s.sceneHeight > 0) diagonal = std::max(diagonal, Diagonal(s.sceneWidth, s.sceneHeight));
  }
  if (!(diagonal > 0.0f)) diagonal = Diagonal(1920.0, 1080.0);
  // For 1920 x 1080 the diagonal is about 2203, which gives a bound of about 8812 pixels.
  return kDiagonals * diagonal;
}

float DocumentBudget::ActiveSizeBound() {
  // An infinite bound lets Within return its value unchanged, so callers need no separate path.
  return BoundsEnabled() ? SizeBound() : std::numeric_limits<float>::infinity();
}

void DocumentBudget::SetBoundsEnabled(bool enabled) {
  g_bounds_enabled.store(enabled);
  SetTargetChargesEnabled(enabled);
}

bool DocumentBudget::BoundsEnabled() { return g_bounds_enabled.load(); }
