#include "app/native/NativeApp.h"

#include "native/Facilities.h"

namespace app {

std::unique_ptr<App> MakeNativeApp(const LaunchOptions& options, engine::Facilities given,
                                   std::string& error) {
  auto choose = [](const LaunchOptions& o, const core::Settings& s, engine::Facilities& fx) {
    native::CompleteNativeFacilities(
        fx, {o.dataDir.empty() ? DefaultDataDir() : o.dataDir, s.caBundle, s.deviceIdKey, o.automation});
  };
  return MakeApp(options, std::move(given), choose, error);
}

}  // namespace app
