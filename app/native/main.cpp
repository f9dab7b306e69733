// huntclient: the headless client and the automation driver; the window is a
// separate program (huntwindow) so that the headless build stays small.
#include <unistd.h>

#include <chrono>
#include <climits>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/Automation.h"
#include "app/native/NativeApp.h"
#include "engine/Log.h"

namespace {

std::string SiblingPath(const char* name) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string self(buf, static_cast<size_t>(n));
  auto slash = self.rfind('/');
  return self.substr(0, slash + 1) + name;
}

int RunRealTime(app::App& app) {
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  while (!app.rt->quitRequested()) {
    auto now = clock::now();
    float dt = std::chrono::duration<float>(now - last).count();
    last = now;
    app.rt->Frame(dt);
    std::this_thread::sleep_until(now + std::chrono::milliseconds(16));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  app::LaunchOptions options;
  std::string error;
  if (!app::ParseLaunchOptions(argc, argv, options, error)) {
    std::cerr
        << "huntclient: " << error << "\n"
        << "usage: huntclient [--headless [--automation]] [--settings FILE] [--data-dir DIR] [--verbose]\n";
    return 2;
  }
  if (!options.headless) {
    std::string window = SiblingPath("huntwindow");
    if (window.empty() || access(window.c_str(), X_OK) != 0) {
      std::cerr << "huntclient: this build has no window (huntwindow not found); use --headless\n";
      return 2;
    }
    std::vector<char*> args(argv, argv + argc);
    args[0] = window.data();
    args.push_back(nullptr);
    execv(window.c_str(), args.data());
    std::cerr << "huntclient: cannot start " << window << "\n";
    return 2;
  }
  auto app = app::MakeNativeApp(options, {}, error);
  if (!app) {
    std::cerr << "huntclient: " << error << "\n";
    return 2;
  }
  if (options.automation) return app::RunAutomation(*app, std::cin, std::cout);
  return RunRealTime(*app);
}
