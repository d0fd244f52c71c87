#pragma once
// Helpers shared by the scene tests.
#include <cstdint>
#include <string>
#include <vector>

#include "scene/params/media_control.h"
#include "tests/common/doc_fixtures.h"

// A control that logs every notification it gets.
class LogCtrl final : public MediaControl {
 public:
  LogCtrl(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void OnParamChanged(MediaControl*) override { log_->push_back(name_); }
  void Detach() override { detached = true; }
  bool detached = false;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};
