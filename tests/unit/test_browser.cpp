/*
 * Checks what a browser object records and what it hands to the desktop. The first test needs just
 * the recording browser, while the fixture tests run the native one against a fake opener and read
 * back what it received through a named pipe. SetUp must change PATH before a test opens an
 * address, and NextOpener then waits for the opener's output.
 */
#include <gtest/gtest.h>

#include "native/Facilities.h"

using engine::MakeRecordingBrowser;

TEST(Browser, RecorderKeepsEveryAddressInOrder) {
  auto browser = MakeRecordingBrowser();
  EXPECT_TRUE(browser->opened().empty());
  for (const char* url : {"https://www.youtube.com/live/abc", "", "https://hunt.example.org/ZindraPassReset/",
                          "https://www.youtube.com/live/abc"})
    browser->OpenURL(url);
  EXPECT_EQ(browser->opened(), (std::vector<std::string>{"https://www.youtube.com/live/abc", "",
                                                         "https://hunt.example.org/ZindraPassReset/",
                                                         "https://www.youtube.com/live/abc"}));
}

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Puts a stand-in `xdg-open` first on PATH that writes its argument count and
// arguments into a pipe the test reads.
class DesktopBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/browser-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fifo_ = dir_ / "out";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    const auto script = dir_ / "xdg-open";
    // printf reuses its format for each argument, so an opener called with the single argument abc
    // writes "1|abc|". The echo goes to the script's own standard output, not into the pipe.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << fifo_.string()
                          << "'\necho noise\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
    // A non-blocking read open returns at once although no writer exists yet, and having a reader
    // in place lets the script's own open of the pipe go through.
    readFd_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readFd_, 0);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    if (readFd_ >= 0) close(readFd_);
    std::filesystem::remove_all(dir_);
  }

  // What the next started opener was given; bounded so a broken spawn fails instead of hanging.
  std::string NextOpener() {
    std::string got;
    pollfd p{readFd_, POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
      char buf[512];
      const ssize_t n = read(readFd_, buf, sizeof buf);
      // A read of 0 bytes before anything has arrived means no writer yet, so the loop goes on.
      // After data it means end of output. EAGAIN means a writer is connected but has nothing
      // ready.
      if (n > 0)
        got.append(buf, static_cast<std::size_t>(n));
      else if (n == 0 ? !got.empty() : errno != EAGAIN)
        break;  // the opener has written and closed its end
    }
    return got;
  }

  std::filesystem::path dir_, fifo_;
  std::string oldPath_;
  int readFd_ = -1;
};

}  // namespace

TEST_F(DesktopBrowserTest, AddressGoesToTheOpenerAsOneArgumentWithoutAShell) {
  auto browser = native::MakeDesktopBrowser();
  const std::string url = "https://www.youtube.com/live/a b?x=1&y=$(touch pwned);`id`|cat";
  browser->OpenURL(url);
  EXPECT_EQ(NextOpener(), "1|" + url + "|");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_EQ(browser->opened(), std::vector<std::string>{url});
}

TEST_F(DesktopBrowserTest, OnlyWebAddressesAreOpenedButAllAreRecorded) {
  auto browser = native::MakeDesktopBrowser();
  for (const char* url : {"", "file:///etc/passwd", "--help", "/usr/bin/xterm", "javascript:alert(1)",
                          "https://hunt.example.org/a\nb"})
    browser->OpenURL(url);
  browser->OpenURL("HTTP://hunt.example.org/home");
  EXPECT_EQ(NextOpener(), "1|HTTP://hunt.example.org/home|");  // the first opener started was this one
  // Six refused addresses plus the one that was opened make seven.
  EXPECT_EQ(browser->opened().size(), 7u);
  EXPECT_EQ(browser->opened()[1], "file:///etc/passwd");
}
