#pragma once
#include <memory>
#include <string>
#include <vector>

namespace engine {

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

// Only http and https addresses without control characters: anything else (a file,
// another scheme, an option-like text) would open or run something other than a page.
bool IsWebAddress(const std::string& url);

// Records the addresses only.
std::unique_ptr<Browser> MakeRecordingBrowser();

}  // namespace engine
