#pragma once
// Message numbers of the host window and the command ids it receives. The
// numbers are the window interface other programs and the tray rely on.
#include <cstdint>

namespace sys {

namespace msg {
inline constexpr uint32_t Null = 0x0000;
inline constexpr uint32_t Destroy = 0x0002;
inline constexpr uint32_t Paint = 0x000F;
inline constexpr uint32_t Close = 0x0010;
inline constexpr uint32_t Quit = 0x0012;
inline constexpr uint32_t Command = 0x0111;
inline constexpr uint32_t Timer = 0x0113;
inline constexpr uint32_t TrayCallback = 1025;
inline constexpr uint32_t Pause = 1026;
inline constexpr uint32_t Resume = 1027;
inline constexpr uint32_t App = 0x8000;  // sound stream events

// The settings dialog's own messages: its window's message number above
// kDialogBase, so that the host window procedure can hand them over. A
// command's wparam holds the control id (low word) and the notification
// code (high word); a scroll's the trackbar's id.
inline constexpr uint32_t kDialogBase = 0x10000;
inline constexpr uint32_t DialogInit = kDialogBase + 0x0110;
inline constexpr uint32_t DialogCommand = kDialogBase + Command;
inline constexpr uint32_t DialogScroll = kDialogBase + 0x0114;
}  // namespace msg

// Command ids carried whole in a Command message's wparam.
namespace cmd {
inline constexpr uint32_t Exit = 40001;
inline constexpr uint32_t MoreWallpapers = 40006;
inline constexpr uint32_t Settings = 40008;
inline constexpr uint32_t ToggleIcons = 40009;
inline constexpr uint32_t ToggleMute = 40010;
inline constexpr uint32_t IconSmoothing = 40012;
inline constexpr uint32_t PictureStretch = 40014;
inline constexpr uint32_t PictureFit = 40015;
inline constexpr uint32_t PictureFill = 40016;
}  // namespace cmd

// The frame timer's id.
inline constexpr uint32_t kFrameTimerId = 1;

struct Message {
  uint32_t id = msg::Null;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

}  // namespace sys
