#pragma once
// The event's clock. Event times are wall-clock times of the event's zone
// (Asia/Kolkata, UTC+5:30, no daylight saving), held as a plain time point
// whose calendar fields are the local ones.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace server {

using EventTime = std::chrono::sys_time<std::chrono::nanoseconds>;

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time of the event's zone.
  virtual EventTime EventNow() const = 0;
  // Seconds on a clock that never goes back; only differences matter.
  virtual double Monotonic() const = 0;
};

// The real time of the event's zone.
class ZoneClock : public Clock {
 public:
  EventTime EventNow() const override;
  double Monotonic() const override;
};

// Starts at a given event time and runs on in real time.
class DemoClock : public Clock {
 public:
  explicit DemoClock(EventTime start);
  EventTime EventNow() const override;
  double Monotonic() const override;

 private:
  EventTime start;
  std::chrono::steady_clock::time_point origin;
};

// Moves only when told; for tests.
class ManualClock : public Clock {
 public:
  explicit ManualClock(EventTime start);
  EventTime EventNow() const override;
  double Monotonic() const override;
  void Advance(std::chrono::nanoseconds by);
  void Set(EventTime t);

 private:
  mutable std::mutex mutex;
  EventTime now;
  double monotonic = 1000.0;
};

// "2022-12-14 23:59:00"; also accepts the ISO form with "T" and a fraction.
std::optional<EventTime> ParseEventTime(const std::string& text);
std::string FormatEventTime(EventTime t);
// "2022-12-14T23:59:00.1234567"
std::string FormatIsoTime(EventTime t);

}  // namespace server
