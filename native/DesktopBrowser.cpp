// The desktop's URL opener.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/Log.h"
#include "native/Facilities.h"

extern char** environ;

namespace native {
using namespace engine;
namespace {

class DesktopBrowser : public Browser {
 public:
  ~DesktopBrowser() override { Reap(); }

  void OpenURL(const std::string& url) override {
    opened_.push_back(url);
    Reap();
    if (url.empty()) return;
    if (!IsWebAddress(url)) {
      Log("Browser: not a web address, not opened");
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output may be the automation channel: the opener must not write there.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0)
      children_.push_back(pid);
    else
      Log("Browser: could not start xdg-open");
  }

 private:
  // Collects openers that have finished, without waiting for the others.
  void Reap() {
    std::erase_if(children_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
  }

  std::vector<pid_t> children_;
};

}  // namespace

std::unique_ptr<Browser> MakeDesktopBrowser() { return std::make_unique<DesktopBrowser>(); }

}  // namespace native
