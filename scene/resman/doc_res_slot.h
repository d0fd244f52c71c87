#pragma once
// The base part of a document resource manager (its registry of losable
// objects) and the per-thread slot that holds the current one.
#include "scene/render/losable_object.h"

class ZQ_DocResManager;

class TPX_DocResManager {
 public:
  TPX_DocResManager() = default;
  TPX_DocResManager(const TPX_DocResManager&) = delete;
  TPX_DocResManager& operator=(const TPX_DocResManager&) = delete;

  LosableObjectRegistry& Registry() { return registry_; }
  // The whole manager this part belongs to, or null for a bare base.
  ZQ_DocResManager* FullManager() const { return full_; }

 protected:
  ~TPX_DocResManager() = default;
  ZQ_DocResManager* full_ = nullptr;

 private:
  LosableObjectRegistry registry_;
};

// One slot per thread; null until a document is opened on the thread.
struct DocResManagerSlot {
  static TPX_DocResManager* Get();
  static void Set(TPX_DocResManager* manager);
};

// Installs a manager for a scope and puts the previous one back.
class ScopedDocResManager {
 public:
  explicit ScopedDocResManager(TPX_DocResManager* manager) : previous_(DocResManagerSlot::Get()) {
    DocResManagerSlot::Set(manager);
  }
  ~ScopedDocResManager() { DocResManagerSlot::Set(previous_); }
  ScopedDocResManager(const ScopedDocResManager&) = delete;
  ScopedDocResManager& operator=(const ScopedDocResManager&) = delete;

 private:
  TPX_DocResManager* previous_;
};
