#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace engine {

class Device {
 public:
  virtual ~Device() = default;
  virtual bool IsReachable() const = 0;
  // A stable identifier of this app on this device; never the raw machine id.
  virtual std::string UniqueId() const = 0;
  // Headless and tests: force the reachability the device reports (nullopt = real).
  virtual void SetReachableOverride(std::optional<bool> reachable) = 0;
};

// A device with a fixed identifier whose reachability is measured, unless forced.
class MeasuredDevice : public Device {
 public:
  explicit MeasuredDevice(std::string id) : id_(std::move(id)) {}
  bool IsReachable() const final { return override_ ? *override_ : Measured(); }
  std::string UniqueId() const final { return id_; }
  void SetReachableOverride(std::optional<bool> reachable) final { override_ = reachable; }

 protected:
  virtual bool Measured() const = 0;

 private:
  std::string id_;
  std::optional<bool> override_;
};

}  // namespace engine
