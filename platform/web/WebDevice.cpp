// The page's device: the browser's network state and an id of this app in this
// browser profile, made at random once and kept in the origin's storage.
#include <cstdlib>

#include "platform/web/WebBridge.h"
#include "platform/web/WebFacilities.h"

namespace platform {
namespace {

class WebDevice final : public Device {
 public:
  WebDevice() {
    char* id = hunt_device_id("huntclient.device-id");
    id_ = id ? id : "";
    std::free(id);
  }
  bool IsReachable() const override { return override_ ? *override_ : hunt_device_online() != 0; }
  std::string UniqueId() const override { return id_; }
  void SetReachableOverride(std::optional<bool> reachable) override { override_ = reachable; }

 private:
  std::string id_;
  std::optional<bool> override_;
};

}  // namespace

std::unique_ptr<Device> MakeWebDevice() { return std::make_unique<WebDevice>(); }

}  // namespace platform
