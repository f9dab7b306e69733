#pragma once
// The external browser of the window build: the desktop's URL opener through Qt.
#include <memory>

#include "platform/Browser.h"

namespace front {

std::unique_ptr<platform::Browser> MakeQtBrowser();

}  // namespace front
