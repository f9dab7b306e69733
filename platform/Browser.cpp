/*
 * The recording browser appends each address to the base class's opened_ list and opens nothing.
 */
#include "platform/Browser.h"

namespace platform {
namespace {

class RecordingBrowser : public Browser {
 public:
  void OpenURL(const std::string& url) override { opened_.push_back(url); }
};

}  // namespace

std::unique_ptr<Browser> MakeRecordingBrowser() { return std::make_unique<RecordingBrowser>(); }

}  // namespace platform
