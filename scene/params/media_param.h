#pragma once
// Parameters with a value: MediaParamTB<T> (no undo) and MediaParamT<T>,
// which embeds its undo control as the first control of its list.
//
// Three ways to change a value: SetValue (store when different, then tell
// every control but origin), Assign (store and tell the undo control only)
// and Store (plain store by document readers; nobody is told).
#include <utility>

#include "scene/params/media_control.h"
#include "scene/params/undo_ctrl.h"

template <class T>
class MediaParamTB : public MediaParam {
 public:
  MediaParamTB() : value_{} {}
  explicit MediaParamTB(T value) : value_(std::move(value)) {}
  // Copies the value only.
  MediaParamTB(const MediaParamTB& other) : MediaParam(), value_(other.value_) {}
  MediaParamTB& operator=(const MediaParamTB& other) {
    value_ = other.value_;
    return *this;
  }

  const T& Value() const { return value_; }
  T& MutableValue() { return value_; }
  void Store(const T& value) { value_ = value; }
  // True when the value changed (and the controls were told).
  bool SetValue(const T& value, MediaControl* origin = nullptr) {
    if (!ParamValuesDiffer(value_, value)) return false;
    value_ = value;
    NotifyChanged(origin);
    return true;
  }

 protected:
  T value_;
};

template <class T>
class MediaParamT : public MediaParamTB<T> {
 public:
  MediaParamT() : MediaParamTB<T>(), undo_(this) { AttachUndo(); }
  explicit MediaParamT(T value) : MediaParamTB<T>(std::move(value)), undo_(this) { AttachUndo(); }
  MediaParamT(const MediaParamT& other) : MediaParamTB<T>(other), undo_(this) { AttachUndo(); }
  ~MediaParamT() override {
    // The undo control is a member and goes before the base's list does.
    this->MediaParam::RemoveControl(&undo_);
  }

  MediaParamT& operator=(const MediaParamT& other) {
    if (this != &other) Assign(other.Value());
    return *this;
  }
  MediaParamT& operator=(const T& value) {
    Assign(value);
    return *this;
  }

  void Assign(const T& value) {
    this->value_ = value;
    undo_.OnParamChanged(nullptr);
  }

  UndoCtrlT<T>& Undo() { return undo_; }
  const UndoCtrlT<T>& Undo() const { return undo_; }

 private:
  void AttachUndo() {
    this->AddControl(&undo_);
    undo_.OnParamChanged(nullptr);
  }

  UndoCtrlT<T> undo_;
};

template <class T>
void UndoCtrlT<T>::OnParamChanged(MediaControl* origin) {
  UndoCtrl::OnParamChanged(origin);
  if (param_) last_ = param_->Value();
}

template <class T>
void UndoCtrlT<T>::PushState() {
  if (!history_.empty()) history_.erase(history_.begin(), cursor_);
  history_.push_front(last_);
  if (history_.size() > kMaxUndoEntries) history_.pop_back();
  cursor_ = history_.begin();
}

template <class T>
void UndoCtrlT<T>::WriteBackIfDiffers() {
  if (!param_ || !ParamValuesDiffer(param_->Value(), last_)) return;
  param_->Store(last_);
  param_->NotifyChanged(this);
}

template <class T>
void UndoCtrlT<T>::Undo() {
  if (!history_.empty() && cursor_ != history_.end()) {
    auto entry = cursor_++;
    std::swap(last_, *entry);
  }
  WriteBackIfDiffers();
}

template <class T>
void UndoCtrlT<T>::Redo() {
  if (!history_.empty() && cursor_ != history_.begin()) {
    --cursor_;
    std::swap(last_, *cursor_);
  }
  WriteBackIfDiffers();
}
