// The document's budgets as objects meet them: sprite objects, brush
// points, generator particles and quads, radial rays and lightning branch
// slots are taken in the order the objects ask, the first keeping what they
// had and a later one getting what is left.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objects/generators/air_brush.h"
#include "objects/sprites/light_sprites.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/resman/doc_res_slot.h"
#include "scene/resman/document_budget.h"
#include "tests/objects/generators/generator_test_util.h"

namespace {

using Pool = DocumentBudget::Pool;

struct Document {
  explicit Document(uint64_t each) : slot(&manager) {
    std::array<uint64_t, DocumentBudget::kPools> limits{};
    limits.fill(each);
    manager.SetBounds(DocumentBudget::Make(limits));
  }
  ZQ_DocResManager manager;
  ScopedDocResManager slot;
};

// One object of a kind asking for `n` in its own way; what it holds after.
struct Kind {
  std::string name;
  Pool pool;
  std::function<std::function<uint64_t()>(unsigned n, std::vector<std::shared_ptr<void>>& keep)> make;
};

std::vector<Kind> Kinds() {
  return {
      {"sprite objects", Pool::Sprites,
       [](unsigned n, std::vector<std::shared_ptr<void>>& keep) {
         auto rays = std::make_shared<ZQ_GodRayConstructor>();
         rays->SpriteCount().Store(n);
         rays->CappedSpriteCount();  // as its geometry asks when it is attached
         keep.push_back(rays);
         return std::function<uint64_t()>([rays] { return rays->CappedSpriteCount(); });
       }},
      {"air brushes", Pool::Points,
       [](unsigned n, std::vector<std::shared_ptr<void>>& keep) {
         auto brush = std::make_shared<ZQ_CustomAirBrush>();
         for (unsigned i = 0; i < n; ++i) brush->AddPoint(math::Vec3(float(i), 0, 0), 1, 0, 0, 0);
         keep.push_back(brush);
         return std::function<uint64_t()>([brush] { return brush->BrushPoints().size(); });
       }},
      {"generator particles", Pool::Particles,
       [](unsigned n, std::vector<std::shared_ptr<void>>& keep) {
         auto g = std::make_shared<TestGenerator>();
         const size_t room = g->ParticleRoom(kMaxGeneratorParticles, n);
         keep.push_back(g);
         return std::function<uint64_t()>([room] { return room; });
       }},
      {"generator quads", Pool::Quads,
       [](unsigned n, std::vector<std::shared_ptr<void>>& keep) {
         auto g = std::make_shared<TestGenerator>();
         const size_t room = g->OriginRoom(kMaxGeneratorParticles, n);
         keep.push_back(g);
         return std::function<uint64_t()>([room] { return room; });
       }},
  };
}

TEST(SharedBudgets, ObjectsTakeInDocumentOrderAndTheLastGetWhatIsLeft) {
  const std::vector<unsigned> asked = {600, 300, 400, 50};
  const std::vector<uint64_t> held = {600, 300, 100, 0};
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    Document doc(1000);
    std::vector<std::shared_ptr<void>> keep;
    std::vector<std::function<uint64_t()>> holds;
    testing::internal::CaptureStderr();
    for (unsigned n : asked) holds.push_back(k.make(n, keep));
    const std::string told = testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < holds.size(); ++i) EXPECT_EQ(holds[i](), held[i]) << "object " << i;
    EXPECT_EQ(doc.manager.Bounds()->Used(k.pool), 1000u);
    EXPECT_NE(told.find(std::string(DocumentBudget::PoolName(k.pool))), std::string::npos) << told;
    // The objects go: they give everything back.
    holds.clear();
    keep.clear();
    EXPECT_EQ(doc.manager.Bounds()->Used(k.pool), 0u);
  }
}

TEST(SharedBudgets, WithTheBoundsOffEveryObjectGetsItsOwnCap) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    Document doc(10);
    ScopedBoundsOff off;
    std::vector<std::shared_ptr<void>> keep;
    EXPECT_EQ(k.make(500, keep)(), 500u);
    EXPECT_EQ(k.make(500, keep)(), 500u);
    EXPECT_EQ(doc.manager.Bounds()->Used(k.pool), 0u);
  }
}

}  // namespace
