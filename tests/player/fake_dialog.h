/*
 * Builds one in-memory control for each template item, which the dialog's owner reaches through
 * the toolkit interfaces while a test reads and sets the public fields directly. A simulated user
 * action changes the control first and then calls the stored handler before returning, so a
 * handler must be set beforehand. Setters called through the interfaces raise no event.
 */
#pragma once
// A settings dialog without a toolkit: the controls of a template in
// memory, and what the user does as the toolkit reports it.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/dialog_window.h"

namespace playertest {

class FakeControl final : public ui::DialogControl {
 public:
  FakeControl(int id, ui::ControlKind kind) : id_(id), kind_(kind) {}
  int Id() const override { return id_; }
  ui::ControlKind Kind() const override { return kind_; }
  void SetText(std::string_view t) override { text = t; }
  std::string Text() const override { return text; }
  void SetChecked(bool c) override {
    // A check set on any other kind of control is dropped.
    if (kind_ == ui::ControlKind::CheckBox) checked = c;
  }
  bool IsChecked() const override { return checked; }
  void ResetContent() override {
    items.clear();
    sel = -1;
  }
  void AddString(std::string_view t) override { items.emplace_back(t); }
  // An index outside the list clears the selection: with three items, 2 selects the last and 3
  // gives -1.
  void SetCurSel(int i) override { sel = i >= 0 && i < int(items.size()) ? i : -1; }
  int CurSel() const override { return sel; }
  int Count() const override { return int(items.size()); }
  std::string ItemText(int i) const override { return i >= 0 && i < Count() ? items[size_t(i)] : ""; }
  void SetRange(int lo, int hi) override {
    min = lo;
    max = hi;
  }
  void SetTickFrequency(int f) override { tick = f; }
  // The range starts as 0 to 0, so SetRange has to come first: SetPos(5) on a new control leaves
  // 0.
  void SetPos(int p) override { pos = std::clamp(p, min, max); }
  int Pos() const override { return pos; }

  std::string text;
  bool checked = false;
  std::vector<std::string> items;
  int sel = -1, min = 0, max = 0, tick = 0, pos = 0;

 private:
  int id_;
  ui::ControlKind kind_;
};

class FakeDialog final : public ui::DialogWindow {
 public:
  explicit FakeDialog(const ui::DialogTemplate& t) : title(plat::ToUtf8(t.title)) {
    // Pointers from Control point into this vector, so adding controls later could leave them
    // dangling.
    for (const ui::DialogItem& item : t.items) controls.emplace_back(item.id, item.Kind());
  }
  void SetHandler(Handler h) override { handler = std::move(h); }
  ui::DialogControl* Control(int id) override {
    for (FakeControl& c : controls)
      if (c.Id() == id) return &c;
    return nullptr;
  }
  void SetTitle(std::string_view t) override { title = t; }
  std::string Title() const override { return title; }
  void Show() override {
    visible = true;
    ++shows;
  }
  void Hide() override { visible = false; }
  bool IsVisible() const override { return visible; }

  // The id must be in the template, since Control's null for an unknown one is dereferenced here.
  FakeControl& At(int id) { return *static_cast<FakeControl*>(Control(id)); }
  // What the user does: the toolkit changes the control, then tells.
  void Click(int id) {
    FakeControl& c = At(id);
    if (c.Kind() == ui::ControlKind::CheckBox) c.checked = !c.checked;
    handler(ui::DialogEvent{ui::DialogEvent::Kind::Command, id, ui::kButtonClicked});
  }
  void Choose(int id, int index) {
    At(id).sel = index;
    handler(ui::DialogEvent{ui::DialogEvent::Kind::Command, id, ui::kComboSelEndOk});
  }
  void Slide(int id, int position) {
    // Written past SetPos, so nothing clamps it: with a range of 0 to 10, 12 stays 12.
    At(id).pos = position;
    handler(ui::DialogEvent{ui::DialogEvent::Kind::Scroll, id, 0});
  }

  std::string title;
  std::vector<FakeControl> controls;
  Handler handler;
  bool visible = false;
  int shows = 0;
};

}  // namespace playertest
