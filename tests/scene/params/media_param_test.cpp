/*
 * Checks how parameters tell their attached controls about changes and how both sides part when
 * either is destroyed. SetValue and NotifyChanged walk the control list in attachment order, while
 * assignment and Store change the value without calling the ordinary controls. MediaParamT keeps
 * an undo control of its own at the front of the list; MediaParamTB starts with an empty one. The
 * list holds raw pointers, so each test either removes its controls or exercises the detaching
 * done by destructors. A shared string log records which handlers ran and in what order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/params/callback_ctrl.h"
#include "scene/params/media_param.h"
#include "tests/scene/test_util.h"

namespace {

// An owner of parameters with handlers, as scene objects have.
struct Owner {
  std::vector<std::string>* log;
  std::vector<unsigned> seen;
  void OnCount(unsigned v) {
    seen.push_back(v);
    log->push_back("fun");
  }
  void OnChange() { log->push_back("smart"); }
};

TEST(MediaParam, SetValueNotifiesInAttachmentOrderAndSkipsEqualValues) {
  std::vector<std::string> log;
  MediaParamT<unsigned> p(5u);
  LogCtrl a("a", &log), b("b", &log);
  p.AddControl(&a);
  p.AddControl(&b);
  // Three because the parameter's own undo control counts along with a and b.
  ASSERT_EQ(p.Controls().size(), 3u);
  EXPECT_EQ(p.Controls()[0], &p.Undo());  // the undo control is always first

  // The result tells whether the value changed; setting an equal value returns false and calls
  // nobody.
  EXPECT_FALSE(p.SetValue(5u));
  EXPECT_TRUE(log.empty());

  EXPECT_TRUE(p.SetValue(7u));
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p.Undo().LastValue(), 7u);
  // The controls are declared after p and so die before it. Taking them out first means p's
  // destructor, which notifies attached controls, no longer has them in its list.
  p.RemoveControl(&a);
  p.RemoveControl(&b);
}

TEST(MediaParam, NotifyChangedSkipsOnlyTheOrigin) {
  struct Case {
    int origin;  // index of the control passed as origin, -1 for none
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {-1, {"a", "b", "c"}},
      {0, {"b", "c"}},
      {1, {"a", "c"}},
      {2, {"a", "b"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    MediaParamTB<int> p(0);
    LogCtrl ctrls[] = {{"a", &log}, {"b", &log}, {"c", &log}};
    for (auto& ctrl : ctrls) p.AddControl(&ctrl);
    // The origin is the control that caused the change and already knows about it; null means that
    // everyone is told.
    p.NotifyChanged(c.origin < 0 ? nullptr : &ctrls[c.origin]);
    EXPECT_EQ(log, c.expected) << "origin " << c.origin;
    for (auto& ctrl : ctrls) p.RemoveControl(&ctrl);
  }
}

TEST(MediaParam, LongControlListsAreWalkedInOrder) {
  std::vector<std::string> log;
  MediaParamTB<int> p(0);
  // Held by unique_ptr so that the controls keep their addresses when the vector grows; the
  // parameter stores those addresses.
  std::vector<std::unique_ptr<LogCtrl>> ctrls;
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i) {
    ctrls.push_back(std::make_unique<LogCtrl>(std::to_string(i), &log));
    p.AddControl(ctrls.back().get());
    // Control 5 is passed as origin below, so it is the one left out of the expected log.
    if (i != 5) expected.push_back(std::to_string(i));
  }
  p.NotifyChanged(ctrls[5].get());
  EXPECT_EQ(log, expected);
  for (auto& c : ctrls) p.RemoveControl(c.get());
}

TEST(MediaParam, AttachingFunLightCallsOnceButSmartCallbackWaits) {
  std::vector<std::string> log;
  Owner owner{&log, {}};
  MediaParamT<unsigned> count(3u);
  ControlHolder<Owner> holder(&owner);
  // Attaching calls OnCount at once with the current value 3, so the owner starts in step with the
  // parameter.
  holder.AddFunLightCtrl<unsigned>(count, &Owner::OnCount);
  EXPECT_EQ(owner.seen, (std::vector<unsigned>{3u}));
  holder.AddSmartCalbackCtrl(count, &Owner::OnChange);
  EXPECT_EQ(log, (std::vector<std::string>{"fun"}));

  count.SetValue(4u);
  EXPECT_EQ(log, (std::vector<std::string>{"fun", "fun", "smart"}));
  EXPECT_EQ(owner.seen.back(), 4u);
}

// Assignment keeps the undo control's last value in step but stays silent for others. A following
// SetValue(9) finds an equal value and is silent too.
TEST(MediaParam, AssignTellsOnlyTheUndoControl) {
  std::vector<std::string> log;
  MediaParamT<int> p(1);
  LogCtrl a("a", &log);
  p.AddControl(&a);
  p = 9;
  EXPECT_EQ(p.Value(), 9);
  EXPECT_EQ(p.Undo().LastValue(), 9);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(p.SetValue(9));
  EXPECT_TRUE(log.empty());
  p.RemoveControl(&a);
}

TEST(MediaParam, PlainStoreTellsNobody) {
  std::vector<std::string> log;
  MediaParamT<float> p(1.0f);
  LogCtrl a("a", &log);
  p.AddControl(&a);
  p.Store(2.0f);
  EXPECT_EQ(p.Value(), 2.0f);
  EXPECT_EQ(p.Undo().LastValue(), 1.0f);  // stale until the next change
  EXPECT_TRUE(log.empty());
  p.RemoveControl(&a);
}

TEST(MediaParam, CopyHasOnlyItsOwnUndoControl) {
  std::vector<std::string> log;
  Owner owner{&log, {}};
  MediaParamT<unsigned> source(8u);
  ControlHolder<Owner> holder(&owner);
  holder.AddFunLightCtrl<unsigned>(source, &Owner::OnCount);
  holder.AddSmartCalbackCtrl(source, &Owner::OnChange);
  // Drops the "fun" entry logged on attachment, so what appears later can come only from the copy.
  log.clear();

  MediaParamT<unsigned> copy(source);
  EXPECT_EQ(copy.Value(), 8u);
  ASSERT_EQ(copy.Controls().size(), 1u);
  EXPECT_EQ(copy.Controls()[0], &copy.Undo());
  // The copied undo control must point at the copy; otherwise it would follow the source's value.
  EXPECT_EQ(copy.Undo().Param(), &copy);
  EXPECT_EQ(copy.Undo().LastValue(), 8u);
  copy.SetValue(1u);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(source.Value(), 8u);

  // Assignment between parameters is a value assignment too.
  MediaParamT<unsigned> other(0u);
  other = source;
  EXPECT_EQ(other.Controls().size(), 1u);
  EXPECT_EQ(other.Value(), 8u);
}

TEST(MediaParam, RemoveControlRemovesEveryEntryAndIgnoresStrangers) {
  std::vector<std::string> log;
  MediaParamTB<int> p(0);
  LogCtrl a("a", &log), b("b", &log);
  p.AddControl(&a);
  p.AddControl(&b);
  p.AddControl(&a);
  p.RemoveControl(&a);
  // Both entries for a are gone after one call. The exact comparison works because MediaParamTB
  // adds no undo control.
  EXPECT_EQ(p.Controls(), (std::vector<MediaControl*>{&b}));
  LogCtrl stranger("s", &log);
  p.RemoveControl(&stranger);
  EXPECT_EQ(p.Controls().size(), 1u);
  p.RemoveControl(&b);
}

TEST(MediaParam, ParameterDestroyedFirstDetachesItsControls) {
  std::vector<std::string> log;
  Owner owner{&log, {}};
  // On the heap so that it outlives the parameter in the inner block and can be destroyed at a
  // chosen moment.
  auto holder = std::make_unique<ControlHolder<Owner>>(&owner);
  LogCtrl plain("plain", &log);
  {
    MediaParamT<unsigned> p(1u);
    holder->AddFunLightCtrl<unsigned>(p, &Owner::OnCount);
    holder->AddSmartCalbackCtrl(p, &Owner::OnChange);
    p.AddControl(&plain);
  }
  EXPECT_TRUE(plain.detached);
  // Destroying the holder must not reach back into p, so p's destructor has to have cleared the
  // controls' link to it.
  holder.reset();  // the controls leave the dead parameter alone
}

TEST(MediaParam, ControlDestroyedFirstLeavesTheList) {
  std::vector<std::string> log;
  Owner owner{&log, {}};
  MediaParamT<unsigned> p(1u);
  {
    ControlHolder<Owner> holder(&owner);
    holder.AddFunLightCtrl<unsigned>(p, &Owner::OnCount);
    holder.AddSmartCalbackCtrl(p, &Owner::OnChange);
    EXPECT_EQ(p.Controls().size(), 3u);
  }
  // The holder's destructor removed both of its controls, leaving the undo control.
  EXPECT_EQ(p.Controls().size(), 1u);
  log.clear();
  p.SetValue(2u);
  EXPECT_TRUE(log.empty());
}

TEST(MediaParam, FunLightReattachMovesToTheNewParameter) {
  std::vector<std::string> log;
  Owner owner{&log, {}};
  MediaParamTB<unsigned> first(1u), second(2u);
  ZQ_FunLightCtrl<unsigned, Owner> ctrl(&Owner::OnCount, &owner);
  ctrl.Attach(&first);
  // Attaching elsewhere leaves the first parameter's list before joining the second. Each
  // attachment calls the handler with that parameter's value, hence 1 and then 2.
  ctrl.Attach(&second);
  EXPECT_TRUE(first.Controls().empty());
  EXPECT_EQ(second.Controls().size(), 1u);
  EXPECT_EQ(owner.seen, (std::vector<unsigned>{1u, 2u}));
}

TEST(MediaParam, HandlerThatRemovesAControlDuringNotification) {
  std::vector<std::string> log;
  MediaParamTB<int> p(0);
  LogCtrl later("later", &log);
  // A local class cannot use the test's local variables, so it carries its own pointers. Both must
  // be set before SetValue triggers the handler.
  struct Remover final : MediaControl {
    MediaParam* p;
    MediaControl* victim;
    void OnParamChanged(MediaControl*) override { p->RemoveControl(victim); }
  } remover;
  remover.p = &p;
  remover.victim = &later;
  p.AddControl(&remover);
  p.AddControl(&later);
  // The handler shortens the list while it is being walked, so the walk must not go on from a
  // stale copy and call a control that has just been removed.
  p.SetValue(1);
  EXPECT_TRUE(log.empty());  // removed before its turn: skipped
  p.RemoveControl(&remover);
}

}  // namespace
