#pragma once
// Parameters and the controls that observe them. A parameter holds an
// ordered list of controls that it does not own; each is told after the
// value has changed. Either side may be destroyed first.
#include <cstdint>
#include <vector>

class MediaControl;

// Equality that decides whether a value changed. Value types with their own
// rule (named file links, fonts) specialise it.
template <class T>
struct ParamEquality {
  static bool Equal(const T& a, const T& b) { return a == b; }
};

template <class T>
bool ParamValuesDiffer(const T& a, const T& b) {
  return !ParamEquality<T>::Equal(a, b);
}

class MediaParam {
 public:
  MediaParam() = default;
  // A copy starts without controls: they belong to the source's owners.
  MediaParam(const MediaParam&) {}
  MediaParam& operator=(const MediaParam&) { return *this; }
  virtual ~MediaParam();

  // Removes every entry equal to control; the control itself is not told.
  virtual void RemoveControl(MediaControl* control);
  // Tells every control in attachment order, except origin.
  virtual void NotifyChanged(MediaControl* origin);
  // An editing command; the base has none.
  virtual void ApplyCommand(int32_t command, MediaControl* origin);

  // Appends at the end of the control list.
  void AddControl(MediaControl* control) { controls_.push_back(control); }
  const std::vector<MediaControl*>& Controls() const { return controls_; }
  bool HasControl(const MediaControl* control) const;

 private:
  std::vector<MediaControl*> controls_;
};

class MediaControl {
 public:
  MediaControl() = default;
  MediaControl(const MediaControl&) = delete;
  MediaControl& operator=(const MediaControl&) = delete;
  virtual ~MediaControl() = default;

  // The watched parameter is going away.
  virtual void Detach() {}
  virtual bool SuppressesUndo() const { return false; }
  virtual void OnParamChanged(MediaControl* origin) = 0;
};

// A control bound to one parameter of type P.
template <class P>
class MediaControlT : public MediaControl {
 public:
  MediaControlT() = default;
  ~MediaControlT() override {
    if (param_) param_->RemoveControl(this);
  }

  void Detach() override { param_ = nullptr; }
  void OnParamChanged(MediaControl*) override {}

  // Moves to another parameter and runs once with its current value.
  void Attach(P* param) {
    if (param_) param_->RemoveControl(this);
    param_ = param;
    if (param_) {
      param_->AddControl(this);
      OnParamChanged(nullptr);
    }
  }
  P* Param() const { return param_; }

 protected:
  P* param_ = nullptr;
};
