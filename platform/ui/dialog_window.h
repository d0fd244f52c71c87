#pragma once
// A modeless dialog built from a DialogTemplate, its controls reached by id.
// Setting a control from code notifies nobody; only what the user does
// reaches the handler: a command (control id, notification code) or the
// trackbar's scroll.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/dialog_template.h"

namespace ui {

class Toolkit;

// Notification codes of commands.
inline constexpr int kButtonClicked = 0;    // a push button or a check box
inline constexpr int kComboSelEndOk = 9;    // a drop-down list entry chosen
// The command that Escape and the window's close request send.
inline constexpr int kCancelId = 2;

struct DialogEvent {
  enum class Kind { Command, Scroll };
  Kind kind = Kind::Command;
  int id = 0;
  int code = 0;
};

// One control. An operation that its kind has not (a check on a label, say)
// does nothing and reads as empty, -1 or false.
class DialogControl {
 public:
  virtual ~DialogControl() = default;
  virtual int Id() const = 0;
  virtual ControlKind Kind() const = 0;

  // A label's, button's, check box's or group box's text (UTF-8).
  virtual void SetText(std::string_view text) = 0;
  virtual std::string Text() const = 0;
  virtual void SetChecked(bool checked) = 0;
  virtual bool IsChecked() const = 0;

  // Drop-down lists. Selecting an index outside the list selects nothing.
  virtual void ResetContent() = 0;
  virtual void AddString(std::string_view text) = 0;
  virtual void SetCurSel(int index) = 0;
  virtual int CurSel() const = 0;  // -1: nothing selected
  virtual int Count() const = 0;
  virtual std::string ItemText(int index) const = 0;

  // Trackbars. The position is kept inside the range.
  virtual void SetRange(int min, int max) = 0;
  virtual void SetTickFrequency(int frequency) = 0;
  virtual void SetPos(int position) = 0;
  virtual int Pos() const = 0;
};

class DialogWindow {
 public:
  // Runs inside the toolkit's signal emission: post what must happen to the
  // event loop rather than acting there.
  using Handler = std::function<void(const DialogEvent&)>;

  virtual ~DialogWindow() = default;
  virtual void SetHandler(Handler handler) = 0;
  // The first control with this id; null when the dialog has none.
  virtual DialogControl* Control(int id) = 0;
  virtual void SetTitle(std::string_view title) = 0;
  virtual std::string Title() const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
};

// The toolkit's dialog: a fixed-size top-level window, centred, its controls
// at the template's rectangles mapped from the dialog's font. Hidden until
// Show. Null, with the reason, when the template cannot be shown. The
// toolkit must outlive the window.
std::unique_ptr<DialogWindow> CreateDialogWindow(Toolkit& toolkit, const DialogTemplate& dialog,
                                                 std::string* why = nullptr);

}  // namespace ui
