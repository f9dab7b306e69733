#pragma once
#include <functional>
#include <iosfwd>
#include <string>

#include "app/Boot.h"

namespace app {

// The line protocol of the headless automation driver: one JSON command per
// input line, one JSON reply per output line. Returns the process exit status.
int RunAutomation(App& app, std::istream& in, std::ostream& out);

// What a host with its own event loop (the window) lends the driver while it settles.
struct AutomationHooks {
  // Waits up to `ms` milliseconds for outside work (transfers, the toolkit's events).
  std::function<void(int ms)> wait;
  // True while outside work other than transfers is under way (a page loading).
  std::function<bool()> busy;
};

// One command line to its reply line (without the newline); empty for a blank line.
std::string HandleAutomationLine(App& app, const std::string& line, const AutomationHooks& hooks = {});

}  // namespace app
