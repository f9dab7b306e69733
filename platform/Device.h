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

// The decimal separator of a locale by name ("" = the one the environment sets);
// '.' when the locale is not known.
char LocaleDecimalSeparator(const std::string& localeName = "");

// `appKey` is the secret the id is derived with (a setting, not built in).
std::unique_ptr<Device> MakeSystemDevice(const std::string& appKey,
                                         const std::string& machineIdPath = "/etc/machine-id");

}  // namespace platform
