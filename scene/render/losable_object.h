#pragma once
// Objects owning device resources that are lost with the device (render
// targets above all). Each registers under a GUID key in the registry of the
// document resource manager current on its thread when it is made, and
// leaves that same registry when it goes.
#include <map>
#include <set>

#include "document/doc_types.h"

class LosableObjectRegistry;

// The registry that objects made on this thread join: the current
// document's. The document's manager slot keeps it; null while no document
// is open on the thread.
struct LosableRegistrySlot {
  static LosableObjectRegistry* Get();
  static void Set(LosableObjectRegistry* registry);
};

class TPX_LosableObj {
 public:
  // Joins the registry of the thread's current manager, if there is one.
  TPX_LosableObj();
  // A copy is a new object: its own key, its own registration.
  TPX_LosableObj(const TPX_LosableObj&);
  TPX_LosableObj& operator=(const TPX_LosableObj&) { return *this; }
  // Leaves the registry it joined.
  virtual ~TPX_LosableObj();
  virtual void OnLostDevice() = 0;
  virtual void OnResetDevice() = 0;

  // The GUID string (38 characters) and id 0.
  const FileLinkKey& LosableId() const { return id_; }
  LosableObjectRegistry* Registry() const { return registry_; }

 private:
  friend class LosableObjectRegistry;
  void Join();

  FileLinkKey id_;
  LosableObjectRegistry* registry_ = nullptr;
};

class LosableObjectRegistry {
 public:
  LosableObjectRegistry() = default;
  LosableObjectRegistry(const LosableObjectRegistry&) = delete;
  LosableObjectRegistry& operator=(const LosableObjectRegistry&) = delete;
  // Objects still registered forget this registry.
  ~LosableObjectRegistry();

  // With an object: added after entries of an equal key. With null: every
  // entry of the key goes.
  void Register(const FileLinkKey& id, TPX_LosableObj* object);
  // Removes the object's own entries only.
  void Unregister(TPX_LosableObj* object);

  // In key order (the GUID strings), not in creation order. An object that
  // leaves during the walk is not called afterwards.
  void OnLostDevice();
  void OnResetDevice();

  size_t Size() const { return entries_.size(); }
  bool Contains(const TPX_LosableObj* object) const;

 private:
  template <class F>
  void ForEach(F f);

  std::multimap<FileLinkKey, TPX_LosableObj*> entries_;
  std::multiset<const TPX_LosableObj*> members_;  // the same objects, by address
};
