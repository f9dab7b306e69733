#pragma once
// A program of the project run as a child of a test, spoken to line by line.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

// A child process with its standard input and output on pipes.
class Child {
 public:
  Child(const std::vector<std::string>& argv, bool quietStderr = false) {
    // A child that ends early must fail the test that writes to it, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    if (quietStderr) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
      close(in[1]);
      close(out[0]);
      pid_ = -1;
      throw std::runtime_error("cannot start " + argv[0]);
    }
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  ~Child() {
    if (toChild_ >= 0) close(toChild_);
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (fromChild_ >= 0) close(fromChild_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void WriteLine(const std::string& line) {
    std::string l = line + "\n";
    const char* p = l.data();
    size_t left = l.size();
    while (left > 0) {
      ssize_t n = write(toChild_, p, left);
      if (n <= 0) throw std::runtime_error("child closed its input");
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  // One line of output; empty with `eof` set when the child closed it. The
  // deadline only guards against a hung child; tests never depend on it.
  std::string ReadLine(bool* eof = nullptr, int timeoutMs = 120000) {
    for (;;) {
      auto nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      pollfd p{fromChild_, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) throw std::runtime_error("child did not answer");
      char chunk[65536];
      ssize_t n = read(fromChild_, chunk, sizeof chunk);
      if (n <= 0) {
        if (eof) *eof = true;
        return {};
      }
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }
  void CloseInput() {
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
  }
  // Waits for the child to end; its exit status, or -1 when a signal ended it.
  int Wait() {
    if (exited_) return status_;
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }
  // Ends the child as a session closing does (SIGTERM) and returns its exit status.
  int Stop() {
    CloseInput();
    if (!exited_) kill(pid_, SIGTERM);
    return Wait();
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::string buf_;
};

}  // namespace testing_support
