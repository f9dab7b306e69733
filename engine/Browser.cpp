/*
 * Checks web addresses by their text alone, and provides a Browser that only notes what it was
 * asked to open.
 */
#include "engine/Browser.h"

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

class RecordingBrowser : public Browser {
 public:
  void OpenURL(const std::string& url) override { opened_.push_back(url); }
};

}  // namespace

bool IsWebAddress(const std::string& url) {
  auto startsWith = [&](const char* prefix) {
    const std::string p(prefix);
    return url.size() > p.size() && std::equal(p.begin(), p.end(), url.begin(), [](char a, char b) {
             return a == std::tolower(static_cast<unsigned char>(b));
           });
  };
  if (!startsWith("http://") && !startsWith("https://")) return false;
  return std::none_of(url.begin(), url.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::unique_ptr<Browser> MakeRecordingBrowser() { return std::make_unique<RecordingBrowser>(); }

}  // namespace engine
