/*
 * Checks which addresses may go to the desktop's opener and how that opener is started. The filter
 * is tested by plain calls. The launch tests put a script named xdg-open first on PATH, let
 * SpawnUrlOpener start it, wait for the child and then read what the script recorded. A refused
 * address or a missing opener must give -1 instead of a process id.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>

#include "platform/sys/browser.h"
#include "sys_test_util.h"

namespace fs = std::filesystem;

TEST(Browser, OnlyHttpAndHttpsAddressesWithAHostAreOpened) {
  const char* accepted[] = {
      "http://example.com",          "https://example.com/path?q=1#frag", "HTTPS://Example.COM/",
      "http://user@host:8080/x",     "https://[::1]:8443/",               "http://a/b'c\"d$(e)&f;g|h`i`",
  };
  for (const char* url : accepted) EXPECT_TRUE(sys::IsBrowsableUrl(url)) << url;

  // These are std::string because one holds a NUL: 18 bytes of address, the NUL and 4 more letters
  // make 23. The last entry is 20 bytes over kMaxUrlBytes, the length of its prefix.
  const std::string rejected[] = {
      "",
      "ftp://example.com",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "-http://example.com",
      "--help",
      "/usr/bin/xterm",
      "www.example.com",
      "http:/example.com",
      "http://",
      "https://",
      "http:///path",
      "https://:80/",
      "http://user@/",
      "httpx://example.com",
      "http://exa mple.com",
      "http://example.com\n--new-window",
      "http://example.com\t",
      "http://example.com\x7f",
      std::string("http://example.com\0evil", 23),
      "https://example.com/" + std::string(sys::kMaxUrlBytes, 'a'),
  };
  for (const std::string& url : rejected) EXPECT_FALSE(sys::IsBrowsableUrl(url)) << url;
}

namespace {

// An xdg-open stand-in on PATH that records its arguments.
class FakeOpener : public ::testing::Test {
 protected:
  systest::TempDir dir;
  fs::path out = dir.path() / "args.txt";
  // The temporary directory comes first so that the script is found before an installed xdg-open.
  systest::EnvGuard path{"PATH", dir.path().string() + ":/usr/bin:/bin"};
  systest::EnvGuard outEnv{"DP_OPENER_OUT", out.string()};

  void SetUp() override {
    const fs::path script = dir.path() / "xdg-open";
    // The script writes its argument count and then its first argument, one per line, so a URL
    // split into pieces would show as a count above 1.
    systest::WriteAll(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$DP_OPENER_OUT\"\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  }
};

// Reaps the child, so call it once per pid. A child ended by a signal gives -1, which no exit
// status can equal.
int Wait(pid_t pid) {
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(FakeOpener, TheUrlIsOneArgumentAndNoShellSeesIt) {
  const std::string url = "https://example.com/?a=1&b=$(touch${IFS}pwned)|x;y'z\"`id`";
  const pid_t pid = sys::SpawnUrlOpener(url);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_EQ(systest::ReadAll(out), "1\n" + url + "\n");
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
}

TEST_F(FakeOpener, RefusedAddressesStartNothing) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(sys::SpawnUrlOpener("file:///etc/passwd"), -1);
  EXPECT_FALSE(sys::OpenUrlInBrowser("--version"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("only http and https"), std::string::npos) << err;
  // The script creates this file whenever it runs, so its absence shows that no opener was
  // started.
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(FakeOpener, AMissingOpenerIsAFailure) {
  systest::TempDir empty;
  // Hides the fixture's script as well as an installed opener, because the new PATH holds a single
  // empty directory.
  systest::EnvGuard nothing("PATH", empty.path().string());
  testing::internal::CaptureStderr();
  EXPECT_EQ(sys::SpawnUrlOpener("https://example.com/"), -1);
  // The text is not checked, but the call is needed to end the capture started above; GoogleTest
  // allows one stderr capture at a time.
  testing::internal::GetCapturedStderr();
}
