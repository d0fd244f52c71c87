#pragma once
// A tray icon without a tray: its title, menu, check marks and balloons in
// memory, and the user's choice of an item posted as the toolkit posts it.
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/event_loop.h"
#include "platform/sys/messages.h"
#include "platform/text.h"
#include "platform/ui/tray_icon.h"

namespace playertest {

class FakeTray final : public ui::TrayIcon {
 public:
  explicit FakeTray(sys::EventLoop& loop) : loop_(loop) {}
  void SetTitle(std::string_view t) override { title = t; }
  void SetMenu(const ui::MenuItem& p, std::span<const ui::MenuPath> checks) override {
    popup = p;
    checked.clear();
    for (const ui::MenuPath& path : checks) checked[path] = false;
    ++menus;
  }
  void SetChecked(const ui::MenuPath& path, bool c) override {
    auto it = checked.find(path);
    if (it != checked.end()) it->second = c;
  }
  void Add() override {
    active = true;
    ++adds;
  }
  void Remove() override { active = false; }
  void PopupAtPointer() override { ++popups; }
  void Notify(std::string_view summary, std::string_view body) override {
    balloons.push_back(std::string(summary) + "|" + std::string(body));
  }

  // What the user does: the item's command is posted, as the toolkit's does.
  void Activate(const ui::MenuPath& path) {
    const ui::MenuItem* item = &popup;
    for (int i : path) item = &item->items.at(size_t(i));
    ASSERT_EQ(item->kind, ui::MenuItem::Kind::Command);
    loop_.Post(sys::msg::Command, item->id);
  }
  std::string Label(const ui::MenuPath& path) const {
    const ui::MenuItem* item = &popup;
    for (int i : path) item = &item->items.at(size_t(i));
    return plat::ToUtf8(item->text);
  }
  // The paths checked now.
  std::vector<ui::MenuPath> Checked() const {
    std::vector<ui::MenuPath> out;
    for (const auto& [path, on] : checked)
      if (on) out.push_back(path);
    return out;
  }

  std::string title;
  ui::MenuItem popup;
  std::map<ui::MenuPath, bool> checked;
  bool active = false;
  int adds = 0, popups = 0, menus = 0;
  std::vector<std::string> balloons;

 private:
  sys::EventLoop& loop_;
};

}  // namespace playertest
