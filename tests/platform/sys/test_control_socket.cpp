/*
 * Runs control servers and their clients in one process to check how instances command each other
 * over a Unix socket. Instance keeps a server and its event loop on a thread of its own; the test
 * thread sends commands, which the loop records as messages until Close drops the server and ends
 * the loop. A test therefore has to close each instance it started, or joining the thread would
 * block for good. The other tests cover what may already lie at the socket path, which messages
 * and names are refused, and which directory is chosen.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sys/control_socket.h"
#include "sys_test_util.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sys::ControlCommand;
using sys::ControlResult;
using sys::ControlServer;
using sys::EventLoop;

namespace {

// One running instance: a loop on its own thread with a control server whose
// commands arrive as host window messages. Close ends it, as the program's
// close path does.
class Instance {
 public:
  // Returns once the thread has either opened its server or failed, so a test can send commands
  // straight away. StartError() is empty on success.
  explicit Instance(std::string name = "KVXManager") {
    std::promise<std::string> ready;
    auto started = ready.get_future();
    // The thread starts in the body, not in an initialiser, because mutex_ and the vectors are
    // declared after thread_ and must exist before the thread uses them.
    thread_ = std::thread([this, name, &ready] {
      EventLoop loop;
      std::string error;
      auto server = ControlServer::Open(loop, name, &error);
      if (!server) {
        ready.set_value("open failed: " + error);
        return;
      }
      // Written before set_value and read by the test after get(), so path_ needs no lock.
      path_ = server->Path();
      loop.SetHandler([&](const sys::Message& m) {
        {
          // Recording comes before the server is dropped, so a sender that waited for the name to
          // be free will find the Close already in the list.
          std::lock_guard<std::mutex> lock(mutex_);
          messages_.push_back(m.id);
          wparams_.push_back(m.wparam);
        }
        // The server goes first, which frees the name while the loop is still alive; the quit
        // message then lets Run return and the thread end.
        if (m.id == sys::msg::Close) {
          server.reset();
          loop.PostQuit(0);
        }
      });
      ready.set_value("");
      loop.Run();
    });
    startError_ = started.get();
  }
  // After a failed open the thread has ended without entering the loop, so the join needs no Close
  // in that case.
  ~Instance() { thread_.join(); }
  const std::string& StartError() const { return startError_; }
  const fs::path& Path() const { return path_; }
  // Hands out a copy made under the lock, which stays valid while the loop adds more and after the
  // instance is gone.
  std::vector<uint32_t> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  std::vector<uintptr_t> WParams() {
    std::lock_guard<std::mutex> lock(mutex_);
    return wparams_;
  }

 private:
  std::thread thread_;
  std::string startError_;
  fs::path path_;
  std::mutex mutex_;
  std::vector<uint32_t> messages_;
  std::vector<uintptr_t> wparams_;
};

class ControlSocketTest : public ::testing::Test {
 protected:
  systest::TempDir dir;
  systest::EnvGuard runtime{"XDG_RUNTIME_DIR", dir.path().string()};
  // The directory must be closed to other users to be accepted as the runtime directory; the
  // fallback test below opens it to 0777 to get the opposite.
  void SetUp() override { ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0); }
};

// Sends raw bytes as a client and returns the reply ("" when none).
std::string RawExchange(const fs::path& path, const std::string& message) {
  // SOCK_SEQPACKET keeps message boundaries, so what one send passes arrives as one whole message.
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr is zeroed and the copy stops one byte short, so the path is terminated whatever its
  // length.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return "no connection";
  }
  // With a two second limit, a server that does not answer yields an empty reply instead of a
  // hanging test.
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // MSG_NOSIGNAL turns a connection closed by the peer into an error return; otherwise SIGPIPE
  // could end the test process.
  send(fd, message.data(), message.size(), MSG_NOSIGNAL);
  char buf[64];
  const ssize_t n = recv(fd, buf, sizeof buf, 0);
  close(fd);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

}  // namespace

TEST_F(ControlSocketTest, CommandsTravelBetweenTwoInstancesAndCloseHandsTheNameOver) {
  std::vector<uint32_t> seen;
  std::vector<uintptr_t> wparams;
  {
    Instance first;
    ASSERT_EQ(first.StartError(), "");
    // Instance opens the name as a literal while the commands below use kControlName, so this test
    // also holds the two together.
    EXPECT_EQ(first.Path(), dir.path() / "KVXManager");
    struct stat st;
    ASSERT_EQ(lstat(first.Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(sys::SendControlCommand(sys::kControlName, ControlCommand::Pause), ControlResult::Delivered);
    EXPECT_EQ(sys::SendControlCommand(sys::kControlName, ControlCommand::Resume), ControlResult::Delivered);
    EXPECT_EQ(sys::SendControlCommand(sys::kControlName, ControlCommand::Settings), ControlResult::Delivered);
    // A new instance closes the old one and waits until the name is free.
    EXPECT_EQ(sys::SendControlCommand(sys::kControlName, ControlCommand::Close, 5000ms, true),
              ControlResult::Delivered);
    // The wait flag on the Close above makes this check possible at once: the call returns after
    // the old server has let go of its file.
    EXPECT_FALSE(fs::exists(first.Path()));
    Instance second;
    EXPECT_EQ(second.StartError(), "");
    EXPECT_EQ(sys::SendControlCommand(sys::kControlName, ControlCommand::Close, 5000ms, true),
              ControlResult::Delivered);
    // Read after the second instance was closed too. The single Close in the list shows that the
    // later one reached the new owner of the name.
    seen = first.Messages();
    wparams = first.WParams();
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{1026, 1027, sys::msg::Command, sys::msg::Close}));
  // Pause and Resume have message numbers of their own and carry 0. Settings travels as the
  // general Command message and is told apart by 40008.
  EXPECT_EQ(wparams, (std::vector<uintptr_t>{0, 0, 40008, 0}));
  EXPECT_EQ(sys::SendControlCommand(sys::kControlName, ControlCommand::Pause), ControlResult::NoInstance);
}

TEST_F(ControlSocketTest, ASecondListenerIsRefusedWhileTheFirstLives) {
  Instance first;
  ASSERT_EQ(first.StartError(), "");
  // This loop is not run; the refusal has to come from Open itself.
  EventLoop loop;
  std::string error;
  EXPECT_EQ(ControlServer::Open(loop, sys::kControlName, &error), nullptr);
  EXPECT_NE(error.find("another instance"), std::string::npos) << error;
  // The refused attempt did not take the socket away from the first.
  EXPECT_EQ(sys::SendControlCommand(sys::kControlName, ControlCommand::Close, 5000ms, true), ControlResult::Delivered);
}

TEST_F(ControlSocketTest, SocketLeftByADeadInstanceIsReplaced) {
  const fs::path path = dir.path() / "KVXManager";
  // Bound but not put into the listening state, so the path exists while connecting to it is
  // refused, as after a crash.
  int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);  // the file stays, nobody listens
  EXPECT_EQ(sys::SendControlCommand(sys::kControlName, ControlCommand::Pause), ControlResult::NoInstance);

  // Open has to remove the dead file before it can bind, since bind fails on a path that exists.
  Instance next;
  ASSERT_EQ(next.StartError(), "");
  EXPECT_EQ(sys::SendControlCommand(sys::kControlName, ControlCommand::Close, 5000ms, true), ControlResult::Delivered);
}

TEST_F(ControlSocketTest, AFileThatIsNotASocketIsLeftAlone) {
  const fs::path path = dir.path() / "KVXManager";
  systest::WriteAll(path, "mine");
  EventLoop loop;
  std::string error;
  // Only a stale socket may be replaced. Another kind of file makes Open fail, and its content
  // must survive.
  EXPECT_EQ(ControlServer::Open(loop, sys::kControlName, &error), nullptr);
  EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
  EXPECT_EQ(systest::ReadAll(path), "mine");
}

TEST_F(ControlSocketTest, MalformedMessagesAreRefusedAndNotActedOn) {
  Instance inst;
  ASSERT_EQ(inst.StartError(), "");
  // Each entry breaks one rule: missing prefix, unknown word, trailing newline, wrong case, other
  // version, trailing NUL, excess length, no content. The length 18 keeps the NUL after the 17
  // bytes of a valid command.
  const std::string bad[] = {
      "pause",                 "driftpane/1 reboot", "driftpane/1 pause\n", "driftpane/1 Pause",
      "driftpane/2 pause",     std::string("driftpane/1 pause\0", 18),      "driftpane/1 " + std::string(200, 'p'),
      "",
  };
  for (const std::string& m : bad) {
    const std::string reply = RawExchange(inst.Path(), m);
    // The empty message has no fixed reply: a receiver reads zero bytes both for an empty packet
    // and for a closed connection. It still must not stop the server, which the next exchange
    // shows.
    if (!m.empty()) {
      EXPECT_EQ(reply, "refused") << m;
    }
  }
  EXPECT_EQ(RawExchange(inst.Path(), "driftpane/1 resume"), "ok");
  EXPECT_EQ(sys::SendControlCommand(sys::kControlName, ControlCommand::Close, 5000ms, true), ControlResult::Delivered);
  // Only the valid resume and the final Close reached the loop, so none of the refused messages
  // was acted on.
  EXPECT_EQ(inst.Messages(), (std::vector<uint32_t>{1027, sys::msg::Close}));
}

TEST_F(ControlSocketTest, ANewInstanceClosesOldAndCurrentNames) {
  // With nobody listening under either name the result is false, so true below means that an
  // instance was closed.
  EXPECT_FALSE(sys::ClosePreviousInstance(500ms));
  std::vector<uint32_t> oldSeen, currentSeen;
  {
    // The two names give two socket files, so both instances can run side by side.
    Instance old{std::string(sys::kOldControlName)};
    Instance current;
    ASSERT_EQ(old.StartError(), "");
    ASSERT_EQ(current.StartError(), "");
    // One call has to end both; otherwise the destructors at the end of this block would wait for
    // a loop that is still running.
    EXPECT_TRUE(sys::ClosePreviousInstance(5000ms));
    EXPECT_FALSE(fs::exists(old.Path()));
    EXPECT_FALSE(fs::exists(current.Path()));
    oldSeen = old.Messages();
    currentSeen = current.Messages();
  }
  EXPECT_EQ(oldSeen, std::vector<uint32_t>{sys::msg::Close});
  EXPECT_EQ(currentSeen, std::vector<uint32_t>{sys::msg::Close});
}

TEST_F(ControlSocketTest, CommandWordsAndTheirMessages) {
  EXPECT_EQ(sys::ParseControlCommand("pause"), ControlCommand::Pause);
  EXPECT_EQ(sys::ParseControlCommand("resume"), ControlCommand::Resume);
  EXPECT_EQ(sys::ParseControlCommand("close"), ControlCommand::Close);
  EXPECT_EQ(sys::ParseControlCommand("settings"), ControlCommand::Settings);
  // Words match by exact case, and an empty word is no command.
  EXPECT_FALSE(sys::ParseControlCommand("CLOSE"));
  EXPECT_FALSE(sys::ParseControlCommand(""));
  EXPECT_EQ(sys::ControlCommandMessage(ControlCommand::Pause), 1026u);
  EXPECT_EQ(sys::ControlCommandMessage(ControlCommand::Resume), 1027u);
  EXPECT_EQ(sys::ControlCommandMessage(ControlCommand::Close), sys::msg::Close);
  EXPECT_EQ(sys::ControlCommandMessage(ControlCommand::Settings), sys::msg::Command);
  EXPECT_EQ(sys::ControlCommandWParam(ControlCommand::Settings), 40008u);
  EXPECT_EQ(sys::ControlCommandWParam(ControlCommand::Pause), 0u);
}

TEST_F(ControlSocketTest, NamesThatCouldLeaveTheDirectoryAreRefused) {
  // The name becomes the last part of the socket path, so separators and the two dot names could
  // point elsewhere. A blank is refused as well, while the underscore below is allowed.
  for (const char* name : {"", "..", ".", "a/b", "../KVXManager", "name with space"}) {
    std::string error;
    EXPECT_FALSE(sys::ControlSocketPath(name, &error)) << name;
  }
  EXPECT_EQ(sys::ControlSocketPath("KVXManager_prv"), dir.path() / "KVXManager_prv");
}

// Without a safe $XDG_RUNTIME_DIR the socket goes to a directory under the
// user's own state home, made private; never to a shared directory another
// user could have prepared.
TEST_F(ControlSocketTest, UnsafeRuntimeDirectoryFallsBackToAPrivateOne) {
  systest::TempDir state;
  // Neither deeper nor state exists yet, so the lookup has to create the parents as well as its
  // own directory.
  systest::EnvGuard stateHome("XDG_STATE_HOME", (state.path() / "deeper" / "state").string());
  systest::TempDir tmp;
  // TMPDIR points to an empty directory so that anything made there by mistake would show in the
  // is_empty check.
  systest::EnvGuard tmpdir("TMPDIR", tmp.path().string());
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const fs::path fallback = state.path() / "deeper" / "state" / "driftpane";
  EXPECT_EQ(sys::ControlSocketPath("KVXManager"), fallback / "KVXManager");
  struct stat st;
  ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat(fallback.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the state home it had to make is private too";
  EXPECT_TRUE(fs::is_empty(tmp.path())) << "nothing is made in the shared temporary directory";

  {
    // An unset variable must lead to the same place as the unsafe directory did above.
    systest::EnvGuard unset("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(sys::ControlSocketPath("KVXManager"), fallback / "KVXManager");
    // The server works there.
    EventLoop loop;
    std::string error;
    auto server = ControlServer::Open(loop, "KVXManager", &error);
    ASSERT_TRUE(server) << error;
    EXPECT_EQ(server->Path(), fallback / "KVXManager");
  }
  {
    // Without $XDG_STATE_HOME: ~/.local/state/driftpane.
    systest::EnvGuard unset("XDG_STATE_HOME", std::nullopt);
    systest::EnvGuard home("HOME", state.path().string());
    EXPECT_EQ(sys::ControlSocketPath("KVXManager"), state.path() / ".local" / "state" / "driftpane" / "KVXManager");
  }

  // A fallback anyone else could read, write or have prepared is not used.
  std::string error;
  // The modes open the directory in different ways: 0755 to everyone for reading, 0750 to the
  // group, 0701 to others for passing through only, 0770 to the group for writing. An existing
  // directory is refused, not tightened.
  for (mode_t mode : {0755, 0750, 0701, 0770}) {
    ASSERT_EQ(chmod(fallback.c_str(), mode), 0);
    EXPECT_FALSE(sys::ControlSocketPath("KVXManager", &error)) << std::oct << mode;
    EXPECT_NE(error.find("other users"), std::string::npos) << error;
  }
  // Private again, so that in the next step the owner is the only thing left to object to.
  ASSERT_EQ(chmod(fallback.c_str(), 0700), 0);
  // Giving a directory to another user takes root's rights, so this part is left out for ordinary
  // users.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(fallback.c_str(), 12345, 12345), 0);
    EXPECT_FALSE(sys::ControlSocketPath("KVXManager", &error));
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
  }
  fs::remove_all(fallback);
  systest::TempDir elsewhere;
  // The link's target is private and belongs to this user, so the refusal can only come from the
  // path being a link.
  ASSERT_EQ(chmod(elsewhere.path().c_str(), 0700), 0);
  fs::create_symlink(elsewhere.path(), fallback);
  EXPECT_FALSE(sys::ControlSocketPath("KVXManager", &error));
  // Removes the link itself, not the directory it points to, and so frees the path for a plain
  // file.
  fs::remove(fallback);
  systest::WriteAll(fallback, "a file");
  EXPECT_FALSE(sys::ControlSocketPath("KVXManager", &error));
  EXPECT_NE(error.find("not a directory"), std::string::npos) << error;
}
