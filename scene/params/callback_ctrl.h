#pragma once
// Controls that call a member function of the object owning a parameter, so
// that it recomputes what it derives from the value, and the holder that
// owns an object's callback controls.
#include <memory>
#include <vector>

#include "scene/params/media_param.h"

// Calls handler(value) on the object whenever the parameter changes; once at
// Attach with the current value.
template <class T, class U>
class ZQ_FunLightCtrl final : public MediaControlT<MediaParamTB<T>> {
 public:
  using Handler = void (U::*)(T);

  ZQ_FunLightCtrl(Handler handler, U* object) : handler_(handler), object_(object) {}

  void OnParamChanged(MediaControl*) override {
    if (this->param_ && object_) (object_->*handler_)(this->param_->Value());
  }

 private:
  Handler handler_;
  U* object_;
};

// Calls handler() on the object whenever the watched parameter changes. It
// joins the parameter's list at construction without calling anything.
template <class T>
class SmartCalbackCtrl final : public MediaControl {
 public:
  using Handler = void (T::*)();

  SmartCalbackCtrl(Handler handler, T* object, MediaParam* watched)
      : handler_(handler), object_(object), watched_(watched) {
    if (watched_) watched_->AddControl(this);
  }
  ~SmartCalbackCtrl() override {
    if (watched_) watched_->RemoveControl(this);
  }

  void Detach() override { watched_ = nullptr; }
  void OnParamChanged(MediaControl*) override {
    if (object_) (object_->*handler_)();
  }
  MediaParam* Watched() const { return watched_; }

 private:
  Handler handler_;
  T* object_;
  MediaParam* watched_;
};

// Owns the callback controls of one object (the target), and destroys them
// with it; each control then leaves its parameter's list.
template <class T>
class ControlHolder {
 public:
  ControlHolder() = default;
  explicit ControlHolder(T* target) : target_(target) {}
  ControlHolder(const ControlHolder&) = delete;
  ControlHolder& operator=(const ControlHolder&) = delete;
  ~ControlHolder() { Clear(); }

  void SetTarget(T* target) { target_ = target; }
  T* Target() const { return target_; }

  // Attaches a value handler; it runs at once with the current value.
  template <class V>
  ZQ_FunLightCtrl<V, T>* AddFunLightCtrl(MediaParamTB<V>& param, void (T::*handler)(V)) {
    auto ctrl = std::make_unique<ZQ_FunLightCtrl<V, T>>(handler, target_);
    ZQ_FunLightCtrl<V, T>* raw = ctrl.get();
    controls_.push_back(std::move(ctrl));
    raw->Attach(&param);
    return raw;
  }

  // Appends a change handler; it runs at the next change only.
  SmartCalbackCtrl<T>* AddSmartCalbackCtrl(MediaParam& param, void (T::*handler)()) {
    auto ctrl = std::make_unique<SmartCalbackCtrl<T>>(handler, target_, &param);
    SmartCalbackCtrl<T>* raw = ctrl.get();
    controls_.push_back(std::move(ctrl));
    return raw;
  }

  void Clear() {
    // In attachment order, as the controls were added.
    for (auto& c : controls_) c.reset();
    controls_.clear();
  }
  size_t Size() const { return controls_.size(); }

 private:
  T* target_ = nullptr;
  std::vector<std::unique_ptr<MediaControl>> controls_;
};
