// How a message line looks for each text the screens write into it. The texts are
// the system's own; the look (colour and weight) is the layout's choice.
#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "app/LayoutKit.h"

namespace app {

namespace {

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// "12.5%", "100%": a transfer's progress.
bool IsPercentage(std::string_view text) {
  if (text.size() < 2 || text.back() != '%') return false;
  text.remove_suffix(1);
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ',';
  });
}

}  // namespace

std::string Layout::MessageStyle(const std::string& message) {
  const std::string_view text = message;
  static constexpr std::array<std::string_view, 5> kProgress = {"Validating...", "VALIDATING", "Scanning...",
                                                                "Logging Out!!!", "Checking"};
  static constexpr std::array<std::string_view, 4> kSuccess = {
      "Scan Correct", "Adding Player!", "Player removed from the team.", "Team registered"};
  static constexpr std::array<std::string_view, 4> kNote = {"Event ", "Registration", "Follow your Captain",
                                                            "New Version Available"};
  if (text.empty()) return "message";
  if (IsPercentage(text) || std::any_of(kProgress.begin(), kProgress.end(),
                                        [&](std::string_view p) { return StartsWith(text, p); }))
    return "message.progress";
  // The service's own success texts ("Team created successfully") are recognised by their word.
  if (Contains(text, "Success") || Contains(text, "success") ||
      std::any_of(kSuccess.begin(), kSuccess.end(), [&](std::string_view p) { return StartsWith(text, p); }))
    return "message.success";
  if (std::any_of(kNote.begin(), kNote.end(), [&](std::string_view p) { return StartsWith(text, p); }))
    return "message";
  return "message.error";
}

std::string Layout::OutcomeStyle(const std::string& message) {
  if (message.empty()) return "message";
  return IsPercentage(message) ? "message.progress" : "message.success";
}

}  // namespace app
