#pragma once
// The external browser of the window build: the desktop's URL opener (xdg-open,
// or the program HUNT_BROWSER_OPENER names), started without a shell.
#include <functional>
#include <memory>
#include <string>

#include "engine/Browser.h"

namespace window {

// `onFailed` hears of every address the opener could not open (it did not start or
// it gave up), so that the window can tell the player. `verbose` lets the opener's
// own output through to standard error.
std::unique_ptr<engine::Browser> MakeQtBrowser(std::function<void(const std::string& url)> onFailed,
                                                 bool verbose);

}  // namespace window
