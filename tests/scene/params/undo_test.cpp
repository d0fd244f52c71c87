/*
 * Pins down how a parameter's undo control works with value changes, the global recorder and its
 * own history. A change refreshes the control's last value, and PushState stores a state at the
 * front of the history. Undo and Redo exchange the entry at the cursor with the current value and
 * notify the watchers, so PushState has to come before the change that is to be undone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/params/media_param.h"
#include "scene/paths/smart_path.h"
#include "tests/scene/test_util.h"

namespace {

struct RecorderSpy final : UndoRecorder {
  std::vector<std::pair<UndoCtrl*, MediaControl*>> calls;
  void RecordChange(UndoCtrl* c, MediaControl* origin) override { calls.emplace_back(c, origin); }
};

struct Suppressor final : MediaControl {
  bool SuppressesUndo() const override { return true; }
  void OnParamChanged(MediaControl*) override {}
};

struct Plain final : MediaControl {
  void OnParamChanged(MediaControl*) override {}
};

TEST(Undo, WithoutRecorderAChangeOnlyRefreshesTheLastValue) {
  ASSERT_EQ(GetUndoRecorder(), nullptr);
  MediaParamT<int> p(1);
  Plain origin;
  p.SetValue(2, &origin);
  EXPECT_EQ(p.Undo().LastValue(), 2);
  EXPECT_EQ(p.Undo().HistorySize(), 0u);
}

TEST(Undo, RecorderHearsChangesWithAnOriginThatDoesNotSuppress) {
  RecorderSpy spy;
  SetUndoRecorder(&spy);
  MediaParamT<int> p(1);
  Plain plain;
  Suppressor quiet;
  // Of these three changes just the one with plain is recorded: the first has no origin and the
  // second one's origin suppresses undo.
  p.SetValue(2);
  p.SetValue(3, &quiet);
  p.SetValue(4, &plain);
  // The recorder is global and spy is local. It is taken out before the ASSERT, which returns from
  // the test when it fails and would leave a dangling pointer for the next test.
  SetUndoRecorder(nullptr);
  ASSERT_EQ(spy.calls.size(), 1u);
  EXPECT_EQ(spy.calls[0].first, &p.Undo());
  EXPECT_EQ(spy.calls[0].second, &plain);
}

TEST(Undo, HistoryIsCappedAtTwentyEntries) {
  MediaParamT<int> p(0);
  for (int i = 0; i < 21; ++i) {
    p.SetValue(i + 100);
    p.Undo().PushState();
  }
  EXPECT_EQ(p.Undo().HistorySize(), 20u);
  EXPECT_EQ(p.Undo().History().front(), 120);
  EXPECT_EQ(p.Undo().History().back(), 101);  // 100, the first pushed, is gone
}

TEST(Undo, UndoAtTheEndWithAnEqualValueNotifiesNobody) {
  std::vector<std::string> log;
  MediaParamT<int> p(5);
  LogCtrl a("a", &log);
  p.AddControl(&a);
  // The history is empty, so Undo goes by the last value, 5; it equals the current one and nothing
  // is written.
  p.Undo().Undo();
  EXPECT_EQ(p.Value(), 5);
  EXPECT_TRUE(log.empty());
  p.RemoveControl(&a);
}

TEST(Undo, StaleLastValueIsWrittenBackByUndo) {
  std::vector<std::string> log;
  MediaParamT<int> p(5);
  LogCtrl a("a", &log);
  p.AddControl(&a);
  // Store changes the value without refreshing the last value, so that one still says 5 and Undo
  // writes it back over the 6.
  p.Store(6);
  p.Undo().Undo();
  EXPECT_EQ(p.Value(), 5);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  p.RemoveControl(&a);
}

TEST(Undo, UndoThenRedoRestoresAndNotifiesOthersEachTime) {
  std::vector<std::string> log;
  MediaParamT<tpx_string> p(u"one");
  LogCtrl a("a", &log);
  p.AddControl(&a);
  p.Undo().PushState();
  p.SetValue(u"two");
  log.clear();

  p.Undo().Undo();
  EXPECT_EQ(p.Value(), u"one");
  EXPECT_EQ(p.Undo().LastValue(), u"one");
  EXPECT_EQ(log.size(), 1u);
  p.Undo().Redo();
  EXPECT_EQ(p.Value(), u"two");
  EXPECT_EQ(log.size(), 2u);
  // Nothing more to redo: the value stays.
  p.Undo().Redo();
  EXPECT_EQ(p.Value(), u"two");
  EXPECT_EQ(log.size(), 2u);
  p.RemoveControl(&a);
}

TEST(Undo, PushStateAfterUndoDropsTheRedoSide) {
  MediaParamT<unsigned> p(1u);
  p.Undo().PushState();  // [1]
  p.SetValue(2u);
  p.Undo().PushState();  // [2, 1]
  p.SetValue(3u);
  p.Undo().Undo();  // back to 2; the entry keeps 3 for redo
  EXPECT_EQ(p.Value(), 2u);
  p.Undo().PushState();  // the redo entry goes
  EXPECT_EQ(p.Undo().HistorySize(), 2u);
  p.Undo().Redo();  // the cursor is at the front: nothing to redo
  EXPECT_EQ(p.Value(), 2u);
}

TEST(Undo, PathHistoryRestoresWhichPointsItHolds) {
  SmartPath<DX_SmartPnt> path;
  path.AppendPoint(DX_SmartPnt({1, 0, 0}), nullptr);
  path.Undo().PushState();
  path.AppendPoint(DX_SmartPnt({2, 0, 0}), nullptr);
  EXPECT_EQ(path.GetPointCount(), 2);
  // The history holds lists of points: undo returns to the list with one point, redo brings back
  // the one with two.
  path.Undo().Undo();
  ASSERT_EQ(path.GetPointCount(), 1);
  EXPECT_EQ(path.GetPoint(0)->Value().x, 1.0f);
  path.Undo().Redo();
  EXPECT_EQ(path.GetPointCount(), 2);
  EXPECT_EQ(path.Undo().LastSnapshot().size(), 2u);
}

}  // namespace
