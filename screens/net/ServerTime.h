#pragma once
// The server's clock: the current-time reply and the time window check that
// registration and the event are gated by.
#include <functional>
#include <optional>
#include <string>

namespace net {

enum class WindowState { Open, NotYetOpen, Ended, AtEnd };

// "2022-12-14 23:59:00" or ISO 8601 ("2022-12-14T23:59:00.1234567", an optional
// trailing "Z" ignored): seconds on one wall clock, no zone conversion.
std::optional<double> ParseDateTime(const std::string& text);

// nullopt when any of the three texts is not a date and time.
std::optional<WindowState> CheckTimeWindow(const std::string& current, const std::string& start,
                                           const std::string& end);

// Walks a flat time reply in member order; for each member named "time", then for
// each named "dateTime", hands its value text to `onTime`.
void ForEachTimeMember(const std::string& body, const std::function<void(const std::string&)>& onTime);

}  // namespace net
