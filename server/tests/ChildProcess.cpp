/*
 * Runs a program with its standard input and output on pipes, for tests that talk to it line by
 * line; its error output stays the parent's. ReadLine and Wait give up after a time limit, and the
 * destructor ends the child through Stop.
 */
#include "ChildProcess.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <stdexcept>

#include <chrono>
#include <thread>

namespace hunt::test {

// The first argument has to be a path, since execv does not search PATH.
ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
  pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    close(toChild[1]);
    close(fromChild[0]);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv failed; _exit skips the exit handlers copied from the parent.
    _exit(127);
  }
  // If the parent kept the write end, it would never see end of file.
  close(toChild[0]);
  close(fromChild[1]);
  in = toChild[1];
  out = fromChild[0];
  // Writing to a child that has gone then returns an error, which ends WriteLine, instead of
  // killing the test process.
  signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() { Stop(); }

// Returns an empty string on timeout or end of output, just as for a blank line. An unfinished
// line stays in the buffer for the next call.
std::string ChildProcess::ReadLine(double timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    auto nl = buffer.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return line;
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out < 0) return {};
    pollfd p{out, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
    char chunk[4096];
    ssize_t n = read(out, chunk, sizeof chunk);
    if (n <= 0) return {};
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

void ChildProcess::WriteLine(const std::string& line) {
  std::string s = line + "\n";
  size_t done = 0;
  while (in >= 0 && done < s.size()) {
    ssize_t n = write(in, s.data() + done, s.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void ChildProcess::CloseInput() {
  if (in >= 0) close(in);
  in = -1;
}

int ChildProcess::Wait(double timeoutSeconds) {
  if (pid <= 0) return status;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int st;
    if (waitpid(pid, &st, WNOHANG) == pid) {
      pid = -1;
      // Death by a signal is 128 plus its number, so SIGTERM (15) gives 143.
      status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

int ChildProcess::Stop() {
  CloseInput();
  if (pid > 0) {
    kill(pid, SIGTERM);
    if (Wait(5) < 0 && pid > 0) {
      kill(pid, SIGKILL);
      Wait(5);
    }
  }
  if (out >= 0) close(out);
  out = -1;
  return status;
}

}  // namespace hunt::test
