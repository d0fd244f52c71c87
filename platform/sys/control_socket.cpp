/*
 * Carries one-word commands between processes of the same user over a Unix socket guarded by a
 * lock file. On the listening side, Open takes the lock, binds and registers with the event loop;
 * OnListenReady then accepts connections, and OnClientReady reads one message from each, answers
 * it and runs the handler. SendControlCommand is the other end: it connects, sends, waits for the
 * answer and, if asked, for the hang-up that the server's destructor causes. Both ends build the
 * path with ControlSocketPath and compare the peer's user id.
 */
#include "platform/sys/control_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys/messages.h"
#include "platform/sys/xdg_paths.h"

namespace sys {

namespace fs = std::filesystem;

namespace {

// One datagram-like message each way: "driftpane/1 <command>" and "ok".
constexpr std::string_view kPrefix = "driftpane/1 ";
constexpr std::string_view kOk = "ok";
constexpr std::string_view kRefused = "refused";
// Longest message accepted; "driftpane/1 settings" takes 20 bytes.
constexpr size_t kMaxMessage = 64;

// Returns false so that a caller can fail in one statement; a null `error` drops the text.
bool SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool FillAddress(const fs::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  // Equal length is refused too, because the terminating NUL must fit: with Linux's 108-byte
  // sun_path the longest path is 107 bytes.
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

// The name becomes a single file name, so '/' is not accepted and "." and ".." are ruled out
// separately.
bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string_view ControlCommandName(ControlCommand c) {
  switch (c) {
    case ControlCommand::Pause: return "pause";
    case ControlCommand::Resume: return "resume";
    case ControlCommand::Close: return "close";
    case ControlCommand::Settings: return "settings";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

std::optional<ControlCommand> ParseControlCommand(std::string_view word) {
  for (ControlCommand c :
       {ControlCommand::Pause, ControlCommand::Resume, ControlCommand::Close, ControlCommand::Settings}) {
    if (word == ControlCommandName(c)) return c;
  }
  return std::nullopt;
}

uint32_t ControlCommandMessage(ControlCommand c) {
  switch (c) {
    case ControlCommand::Pause: return msg::Pause;
    case ControlCommand::Resume: return msg::Resume;
    case ControlCommand::Close: return msg::Close;
    case ControlCommand::Settings: return msg::Command;
  }
  return msg::Null;
}

uintptr_t ControlCommandWParam(ControlCommand c) { return c == ControlCommand::Settings ? cmd::Settings : 0; }

std::optional<fs::path> ControlSocketPath(std::string_view name, std::string* error) {
  if (!ValidName(name)) {
    SetError(error, "invalid control socket name");
    return std::nullopt;
  }
  auto dir = PrivateRuntimeDir(error);
  if (!dir) return std::nullopt;
  fs::path p = *dir / std::string(name);
  // The lock name is 5 bytes longer, so when it fits the socket path does as well (up to 102 bytes
  // of 107). Open relies on this and does not test FillAddress again.
  sockaddr_un addr;
  // Room for the ".lock" companion too.
  if (!FillAddress(p.string() + ".lock", addr)) {
    SetError(error, p.string() + ": path too long for a socket");
    return std::nullopt;
  }
  return p;
}

std::unique_ptr<ControlServer> ControlServer::Open(EventLoop& loop, std::string_view name, std::string* error,
                                                   CommandHandler handler) {
  auto path = ControlSocketPath(name, error);
  if (!path) return nullptr;
  if (!handler) handler = [&loop](ControlCommand c) { loop.Post(ControlCommandMessage(c), ControlCommandWParam(c)); };
  // From here on an early return destroys `server`, and its destructor releases just what has been
  // set so far.
  std::unique_ptr<ControlServer> server(new ControlServer(loop, std::move(handler)));

  // Whoever holds the lock owns the name; a socket file without a lock
  // holder was left by an instance that died.
  const fs::path lockPath = path->string() + ".lock";
  server->lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (server->lockFd_ < 0) {
    SetError(error, lockPath.string() + ": " + std::strerror(errno));
    return nullptr;
  }
  // Taken without waiting, and before the socket file is touched: removing the file first could
  // cut off a live instance.
  if (flock(server->lockFd_, LOCK_EX | LOCK_NB) != 0) {
    SetError(error, errno == EWOULDBLOCK ? "another instance is running (" + path->string() + ")"
                                         : lockPath.string() + ": " + std::strerror(errno));
    return nullptr;
  }
  struct stat st;
  if (lstat(path->c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      SetError(error, path->string() + " exists and is not a socket");
      return nullptr;
    }
    unlink(path->c_str());
  }

  sockaddr_un addr;
  FillAddress(*path, addr);
  // SOCK_SEQPACKET keeps message boundaries, so one recv yields one whole command and no framing
  // is needed.
  server->listenFd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (server->listenFd_ < 0) {
    SetError(error, std::string("socket: ") + std::strerror(errno));
    return nullptr;
  }
  if (bind(server->listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    SetError(error, path->string() + ": " + std::strerror(errno));
    return nullptr;
  }
  // Set only after bind succeeded; a non-empty path_ tells the destructor that the socket file is
  // ours to remove.
  server->path_ = *path;
  // Nobody can connect before listen(), so tightening the mode here is safe.
  if (chmod(path->c_str(), 0600) != 0 || listen(server->listenFd_, 8) != 0) {
    SetError(error, path->string() + ": " + std::strerror(errno));
    return nullptr;
  }
  ControlServer* self = server.get();
  server->listenWatch_ = loop.WatchFd(server->listenFd_, POLLIN, [self](short) { self->OnListenReady(); });
  return server;
}

// The order matters. Watches go before their descriptors close, and the socket file is removed
// while the lock is still held, since after the unlock it could belong to a successor. The lock
// file itself stays on disk.
ControlServer::~ControlServer() {
  if (listenWatch_) loop_.Unwatch(listenWatch_);
  for (const Client& c : clients_) {
    loop_.Unwatch(c.watch);
    close(c.fd);
  }
  if (listenFd_ >= 0) close(listenFd_);
  if (!path_.empty()) unlink(path_.c_str());
  if (lockFd_ >= 0) close(lockFd_);
  // Only now may a waiting sender start its own server.
  for (int fd : closing_) close(fd);
}

// Accepts until the queue is empty; the listening socket is non-blocking, so the last accept4
// fails instead of stalling the loop.
void ControlServer::OnListenReady() {
  for (;;) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN, or a connection that went away before we took it
    }
    if (!PeerIsSameUser(fd)) {
      ++rejected_;
      close(fd);
      continue;
    }
    if (clients_.size() >= kMaxPendingConnections) {
      ++rejected_;
      // New clients are appended, so the front is the oldest. It makes room for the newcomer, and
      // the eviction counts as a rejection.
      DropClient(clients_.front().fd);
    }
    const EventLoop::WatchId watch = loop_.WatchFd(fd, POLLIN, [this, fd](short) { OnClientReady(fd); });
    clients_.push_back(Client{fd, watch});
  }
}

void ControlServer::DropClient(int fd) {
  auto it = std::find_if(clients_.begin(), clients_.end(), [fd](const Client& c) { return c.fd == fd; });
  if (it == clients_.end()) return;
  // Unwatched before the close, so the loop does not go on polling a number the system may hand
  // out again.
  loop_.Unwatch(it->watch);
  clients_.erase(it);
  close(fd);
}

void ControlServer::OnClientReady(int fd) {
  char buf[kMaxMessage + 1];
  // MSG_TRUNC makes recv return the real message length even beyond the buffer. A 200-byte message
  // gives n = 200, which the size test below turns away before a view of `buf` is built.
  const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // Zero means the peer hung up without sending a command.
  if (n <= 0) {
    DropClient(fd);
    return;
  }
  std::optional<ControlCommand> command;
  if (static_cast<size_t>(n) <= kMaxMessage) {
    std::string_view text(buf, static_cast<size_t>(n));
    if (text.substr(0, kPrefix.size()) == kPrefix) command = ParseControlCommand(text.substr(kPrefix.size()));
  }
  const std::string_view reply = command ? kOk : kRefused;
  // Answered before the handler runs, so "ok" means accepted, not carried out. The result is
  // ignored: a sender that has gone away does not cancel its command.
  send(fd, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (!command) {
    ++rejected_;
    DropClient(fd);
    return;
  }
  if (*command == ControlCommand::Close && closing_.size() < kMaxPendingConnections) {
    // Kept open until this server is destroyed; see closing_.
    auto it = std::find_if(clients_.begin(), clients_.end(), [fd](const Client& c) { return c.fd == fd; });
    loop_.Unwatch(it->watch);
    clients_.erase(it);
    closing_.push_back(fd);
  } else {
    DropClient(fd);
  }
  // Runs last, when the connection has already been closed or moved to closing_.
  handler_(*command);
}

ControlResult SendControlCommand(std::string_view name, ControlCommand command, std::chrono::milliseconds timeout,
                                 bool waitForExit) {
  // A zero SO_SNDTIMEO would mean no limit at all, hence at least 1 ms.
  if (timeout < std::chrono::milliseconds(1)) timeout = std::chrono::milliseconds(1);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto path = ControlSocketPath(name);
  if (!path) return ControlResult::NoInstance;
  sockaddr_un addr;
  if (!FillAddress(*path, addr)) return ControlResult::Failed;

  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return ControlResult::Failed;
  // Limits connect and send, which block on this socket: 2500 ms becomes 2 s and 500000 us. The
  // waits for the answer and the exit share `deadline` instead.
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = errno;
    close(fd);
    // ENOENT means there is no socket file, ECONNREFUSED that the file is there but nobody listens
    // on it.
    if (err == ENOENT || err == ECONNREFUSED) return ControlResult::NoInstance;
    // EAGAIN is how a Unix socket's connect reports that the send timeout ran out while the
    // listener's backlog was full.
    return err == EAGAIN || err == EINPROGRESS ? ControlResult::TimedOut : ControlResult::Failed;
  }
  if (!PeerIsSameUser(fd)) {
    close(fd);
    return ControlResult::Failed;
  }
  const std::string message = std::string(kPrefix) + std::string(ControlCommandName(command));
  if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) {
    close(fd);
    return ControlResult::Failed;
  }

  // Waits for readable/hang-up until the deadline; false on timeout.
  auto waitReadable = [&]() {
    for (;;) {
      // Worked out anew each round, so an interrupted poll does not lengthen the wait. Less than 1
      // ms left rounds down to 0 and counts as expired.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      const int r = poll(&p, 1, static_cast<int>(left.count()));
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
    }
  };
  if (!waitReadable()) {
    close(fd);
    return ControlResult::TimedOut;
  }
  char reply[16];
  const ssize_t n = recv(fd, reply, sizeof reply, MSG_DONTWAIT);
  if (n <= 0 || std::string_view(reply, static_cast<size_t>(n)) != kOk) {
    close(fd);
    return n > 0 ? ControlResult::Refused : ControlResult::Failed;
  }
  if (waitForExit) {
    // The accepted "close" connection stays open until the server is destroyed, so end of stream
    // or a hard error marks the exit. Further data is read and ignored.
    for (;;) {
      if (!waitReadable()) {
        close(fd);
        return ControlResult::TimedOut;
      }
      const ssize_t m = recv(fd, reply, sizeof reply, MSG_DONTWAIT);
      if (m == 0 || (m < 0 && errno != EAGAIN && errno != EINTR)) break;
    }
  }
  close(fd);
  return ControlResult::Delivered;
}

bool ClosePreviousInstance(std::chrono::milliseconds timeout) {
  bool closed = false;
  for (std::string_view name : {kOldControlName, kControlName}) {
    // The call stands to the right of |=, which does not short-circuit, so the second name is
    // tried even when the first was closed.
    closed |= SendControlCommand(name, ControlCommand::Close, timeout, true) == ControlResult::Delivered;
  }
  return closed;
}

}  // namespace sys
