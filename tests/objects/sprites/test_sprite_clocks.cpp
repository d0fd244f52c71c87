// The sprite objects' clocks after ten days of play: the object and
// animation clocks still take each frame's step exactly, and the sprites'
// decision timers of every sprite kind still come due on the frame they
// should and record the exact time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "objects/objects_classes.h"
#include "objects/sprites/fish_constructor.h"
#include "objects/sprites/flow_constructor.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/scene_classes.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace {

using sprite_test::MakeObj;
using sprite_test::SpriteScope;
using sprite_test::TestSprites;

constexpr double kTenDays = 10.0 * 86400.0;

TEST(SpriteClocks, ObjectAndAnimationClocksStepExactlyAfterTenDays) {
  struct Case {
    unsigned speed, animationSpeed;
    double step;  // seconds of the frame
    double animationFactor;
  };
  for (const Case& c : {Case{50u, 100u, 1.0 / 64.0, 1.0}, Case{100u, 100u, 1.0 / 16.0, 1.0},
                        Case{25u, 50u, 1.0 / 128.0, 0.5}, Case{50u, 100u, 0.5, 1.0}}) {
    TestSprites s;
    s.Speed().SetValue(c.speed);
    s.AnimationSpeed().SetValue(c.animationSpeed);
    s.SetClock(0.0f, kTenDays, kTenDays);
    s.AnimationSpeed().SetClock(0.0f, kTenDays, kTenDays);
    s.StepTime(kTenDays + c.step);
    const double capped = std::min(c.step, double(ZQ_ViewObjCtrl::kMaxClockStep));
    const float step = float(capped) * s.SpeedFactor();
    EXPECT_EQ(s.ClockStep(), step) << c.speed << " " << c.step;
    EXPECT_EQ(s.ClockTotal(), kTenDays + double(step)) << c.speed << " " << c.step;
    EXPECT_EQ(s.LastTime(), kTenDays + c.step) << c.speed << " " << c.step;
    EXPECT_EQ(s.AnimationClock(), kTenDays + capped * c.animationFactor) << c.animationSpeed;
  }
}

struct SpriteClockFixture : ::testing::Test {
  gfx::RecordingDevice device{1000, 1000};
  SpriteScope scope{&device, 1000, 1000};

  SpriteClockFixture() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
    plat::SRand(5);
  }
};

// The fish kinds decide once a second of the object's own time, the flow
// kinds at their wander rate (8 units: twice a second) of the object clock.
TEST_F(SpriteClockFixture, DecisionsComeDueOnTheirFrameAfterTenDays) {
  struct Case {
    const char* kind;
    std::function<std::unique_ptr<ZQ_ParticleSystemCtrl>()> make;
    int dueFrame;  // the first frame of 1/64 s past the period
  };
  const auto fishKind = [](auto made) {
    made->SetMaxSpeeds(0.0f, 0.0f);
    return std::unique_ptr<ZQ_ParticleSystemCtrl>(std::move(made));
  };
  const auto flowKind = [](auto made) {
    made->WanderRate().Store(8u);
    return std::unique_ptr<ZQ_ParticleSystemCtrl>(std::move(made));
  };
  const Case cases[] = {
      {"fish", [&] { return fishKind(std::make_unique<ZQ_FishConstructor>()); }, 65},
      {"bird", [&] { return fishKind(std::make_unique<ZQ_BirdConstructor>()); }, 65},
      {"ghost", [&] { return fishKind(std::make_unique<ZQ_GhostConstructor>()); }, 65},
      {"flow", [&] { return flowKind(std::make_unique<ZQ_FlowConstructor>()); }, 33},
      {"rain", [&] { return flowKind(std::make_unique<ZQ_RainConstructor>()); }, 33},
  };
  constexpr double kFrame = 1.0 / 64.0;
  for (const Case& c : cases) {
    std::unique_ptr<ZQ_ParticleSystemCtrl> control = c.make();
    control->SpriteCount().SetValue(1u);
    control->Size().SetValue(10u);
    auto obj = MakeObj(*control);
    ZQ_BaseSpriteProp& live = obj->Control();
    live.SetClock(0.0f, kTenDays, kTenDays);
    SpriteParticle& s = obj->Sprites().front();
    s.decisionTime = kTenDays;
    int decided = 0;
    for (int frame = 1; frame <= 80 && decided == 0; ++frame) {
      obj->Update(kTenDays + kFrame * frame);
      ASSERT_EQ(live.ClockStep(), float(kFrame)) << c.kind << " frame " << frame;
      if (s.decisionTime != kTenDays) decided = frame;
    }
    EXPECT_EQ(decided, c.dueFrame) << c.kind;
    EXPECT_EQ(s.decisionTime, kTenDays + kFrame * c.dueFrame) << c.kind;
  }
}

}  // namespace
