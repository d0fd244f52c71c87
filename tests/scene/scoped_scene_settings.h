#pragma once
// The scene settings a test's layer publishes while no manager is in the
// thread's slot go to one record for the whole process: a later test of the
// same program would find them written.
#include "scene/resman/doc_res_manager.h"

// Puts the settings current at its making back when it goes.
class ScopedSceneSettings {
 public:
  ScopedSceneSettings() : settings_(ZQ_DocResManager::GetSceneSettings()), saved_(settings_) {}
  ~ScopedSceneSettings() { settings_ = saved_; }
  ScopedSceneSettings(const ScopedSceneSettings&) = delete;
  ScopedSceneSettings& operator=(const ScopedSceneSettings&) = delete;

 private:
  SceneSettings& settings_;
  SceneSettings saved_;
};
