#pragma once
// A program run as a child with pipes to its standard input and output.
#include <string>
#include <vector>

namespace hunt::test {

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  // One line of the child's output, without the newline; empty at the end
  // or after `timeoutSeconds` of real time.
  std::string ReadLine(double timeoutSeconds = 30);
  void WriteLine(const std::string& line);
  void CloseInput();
  // Ends the child (SIGTERM, then SIGKILL) and returns its exit status.
  int Stop();
  // Waits for the child to end on its own.
  int Wait(double timeoutSeconds = 30);

 private:
  int pid = -1, in = -1, out = -1;
  std::string buffer;
  int status = -1;
};

}  // namespace hunt::test
