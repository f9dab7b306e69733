// The page's device: the browser's network state and an id of this app in this
// browser profile, made at random once and kept in the origin's storage.
#include <cstdlib>

#include "wasm/WebBridge.h"
#include "wasm/Facilities.h"

namespace wasm {
using namespace engine;
namespace {

// The page's device id, kept by the browser for this profile.
std::string StoredId() {
  char* id = hunt_device_id("huntclient.device-id");
  std::string out = id ? id : "";
  std::free(id);
  return out;
}

class WebDevice final : public MeasuredDevice {
 public:
  WebDevice() : MeasuredDevice(StoredId()) {}

 private:
  bool Measured() const override { return hunt_device_online() != 0; }
};

}  // namespace

std::unique_ptr<Device> MakeWebDevice() { return std::make_unique<WebDevice>(); }

}  // namespace wasm
