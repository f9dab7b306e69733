#pragma once
// The app on the desktop's facilities, for huntclient, the window and the tests.
#include <memory>
#include <string>

#include "app/Boot.h"

namespace app {

// Facilities left null in `given` get the desktop's own (native/Facilities.h), the
// preference store in the data folder the options name. Boots the first scene.
std::unique_ptr<App> MakeNativeApp(const LaunchOptions& options, engine::Facilities given,
                                   std::string& error);

}  // namespace app
