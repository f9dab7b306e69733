#pragma once
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Device {
 public:
  virtual ~Device() = default;
  virtual bool IsReachable() const = 0;
  // A stable identifier of this app on this device; never the raw machine id.
  virtual std::string UniqueId() const = 0;
  // Headless and tests: force the reachability the device reports (nullopt = real).
  virtual void SetReachableOverride(std::optional<bool> reachable) = 0;
};

}  // namespace platform
