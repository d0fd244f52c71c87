#pragma once
// A modal message box with one OK button.
#include <functional>
#include <string_view>

namespace ui {

class Toolkit;

enum class MessageIcon { Error, Warning, Information };

// Shows the box and returns once it is closed, or once `cancel` returns true
// (asked whenever the loop wakes). Meanwhile the toolkit's loop serves its
// descriptors and the toolkit, but delivers no message and no timer: they
// wait for the loop.
void ShowMessageBox(Toolkit& toolkit, std::string_view title, std::string_view text, MessageIcon icon,
                    const std::function<bool()>& cancel = {});

}  // namespace ui
