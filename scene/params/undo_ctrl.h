#pragma once
// Undo histories of parameters and point paths, at most 20 entries each.
// The player installs no recorder and never steps a history: each undo
// control then only remembers the value after every change.
#include <cstddef>
#include <iterator>
#include <list>
#include <utility>
#include <vector>

#include "document/safe_ptr.h"
#include "scene/params/media_control.h"

class UndoCtrl;

// The process-wide receiver of changes that carry an origin.
class UndoRecorder {
 public:
  virtual ~UndoRecorder() = default;
  virtual void RecordChange(UndoCtrl* control, MediaControl* origin) = 0;
};

// Null unless something installs a recorder.
UndoRecorder* GetUndoRecorder();
void SetUndoRecorder(UndoRecorder* recorder);

inline constexpr size_t kMaxUndoEntries = 20;

class UndoCtrl : public MediaControl {
 public:
  // Reports a change with an origin to the recorder, if any.
  void OnParamChanged(MediaControl* origin) override;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual void PushState() = 0;
};

template <class T>
class MediaParamT;

// History of one value; newest entry at the front. Entries before the
// cursor are the redo side.
template <class T>
class UndoCtrlT final : public UndoCtrl {
 public:
  explicit UndoCtrlT(MediaParamT<T>* param) : param_(param), cursor_(history_.end()) {}

  void Detach() override { param_ = nullptr; }
  void OnParamChanged(MediaControl* origin) override;
  void Undo() override;
  void Redo() override;
  void PushState() override;

  const T& LastValue() const { return last_; }
  size_t HistorySize() const { return history_.size(); }
  const std::list<T>& History() const { return history_; }
  MediaParamT<T>* Param() const { return param_; }

 private:
  void WriteBackIfDiffers();

  T last_{};
  MediaParamT<T>* param_;
  std::list<T> history_;
  typename std::list<T>::iterator cursor_;
};

// History of a point path's list of shared points. U is the path type; it
// offers Points() (a vector of ZQ_SafePtr<T>) and NotifyChanged.
template <class T, class U>
class UndoVectorCtrl final : public UndoCtrl {
 public:
  using Snapshot = std::vector<ZQ_SafePtr<T>>;

  explicit UndoVectorCtrl(U* path) : path_(path), cursor_(history_.end()) {}

  void Detach() override { path_ = nullptr; }
  void OnParamChanged(MediaControl* origin) override {
    UndoCtrl::OnParamChanged(origin);
    if (path_) snapshot_ = path_->Points();
  }
  void PushState() override {
    if (!history_.empty()) history_.erase(history_.begin(), cursor_);
    history_.push_front(snapshot_);
    if (history_.size() > kMaxUndoEntries) history_.pop_back();
    cursor_ = history_.begin();
  }
  void Undo() override {
    if (!history_.empty() && cursor_ != history_.end()) {
      auto entry = cursor_++;
      Restore(*entry);
    } else {
      Restore();
    }
  }
  void Redo() override {
    if (!history_.empty() && cursor_ != history_.begin()) {
      --cursor_;
      Restore(*cursor_);
    } else {
      Restore();
    }
  }
  size_t HistorySize() const { return history_.size(); }
  const Snapshot& LastSnapshot() const { return snapshot_; }

 private:
  void Restore(Snapshot& entry) {
    if (!path_) return;
    std::swap(entry, path_->Points());
    Restore();
  }
  void Restore() {
    if (!path_) return;
    snapshot_ = path_->Points();
    path_->NotifyChanged(this);
  }

  U* path_;
  Snapshot snapshot_;
  std::list<Snapshot> history_;
  typename std::list<Snapshot>::iterator cursor_;
};
