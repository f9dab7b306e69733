#pragma once
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Browser {
 public:
  virtual ~Browser() = default;
  // Opens the address in the device's external browser and returns at once.
  virtual void OpenURL(const std::string& url) = 0;
  // Every address opened in this run, in order.
  const std::vector<std::string>& opened() const { return opened_; }

 protected:
  std::vector<std::string> opened_;
};

// Records the addresses only.
std::unique_ptr<Browser> MakeRecordingBrowser();

}  // namespace platform
