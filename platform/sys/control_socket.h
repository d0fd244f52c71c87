#pragma once
// The program's control channel: a Unix socket named after the window class
// in the user's private runtime directory. Another start of the program sends
// pause, resume, close or settings through it; only the same user can
// connect.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/event_loop.h"

namespace sys {

inline constexpr std::string_view kControlName = "KVXManager";
inline constexpr std::string_view kOldControlName = "KVXManager_prv";

enum class ControlCommand { Pause, Resume, Close, Settings };

std::string_view ControlCommandName(ControlCommand c);  // "pause", "resume", "close", "settings"
std::optional<ControlCommand> ParseControlCommand(std::string_view word);
// The host window message a command becomes: Pause (1026), Resume (1027),
// Close, or for settings Command with the settings command's id (40008) as
// its wparam (ControlCommandWParam).
uint32_t ControlCommandMessage(ControlCommand c);
uintptr_t ControlCommandWParam(ControlCommand c);

// <private runtime dir>/<name>; nullopt when no safe directory exists or the
// path is too long for a socket address.
std::optional<std::filesystem::path> ControlSocketPath(std::string_view name, std::string* error = nullptr);

class ControlServer {
 public:
  using CommandHandler = std::function<void(ControlCommand)>;
  // Connections that have not sent their command yet; older ones are dropped.
  static constexpr size_t kMaxPendingConnections = 8;

  // Listens on `name`. Fails when another live instance holds the name. A
  // socket left behind by an instance that died is replaced. Commands go to
  // `handler`, or without one are posted to `loop` as their messages. The
  // loop must outlive the server.
  static std::unique_ptr<ControlServer> Open(EventLoop& loop, std::string_view name, std::string* error = nullptr,
                                             CommandHandler handler = {});
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  uint64_t RejectedCount() const { return rejected_; }

 private:
  ControlServer(EventLoop& loop, CommandHandler handler) : loop_(loop), handler_(std::move(handler)) {}
  void OnListenReady();
  void OnClientReady(int fd);
  void DropClient(int fd);

  EventLoop& loop_;
  CommandHandler handler_;
  std::filesystem::path path_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  EventLoop::WatchId listenWatch_ = 0;
  struct Client {
    int fd;
    EventLoop::WatchId watch;
  };
  std::vector<Client> clients_;
  // Senders of "close" wait for these to close: they close when this server
  // is gone, so the sender knows the name is free.
  std::vector<int> closing_;
  uint64_t rejected_ = 0;
};

enum class ControlResult {
  Delivered,   // the instance accepted the command (and exited, if waited for)
  NoInstance,  // nothing listens on the name
  Refused,     // the listener rejected the message
  TimedOut,    // no answer, or no exit, within the timeout
  Failed,
};

// Sends one command. With `waitForExit` it also waits until the listener has
// shut down (used with Close by a new instance replacing an old one).
ControlResult SendControlCommand(std::string_view name, ControlCommand command,
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds(2000),
                                 bool waitForExit = false);

// What a new instance does first: closes whatever listens on the old and the
// current name and waits (each at most `timeout`) until it has shut down.
// True when an instance was closed.
bool ClosePreviousInstance(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

}  // namespace sys
