/*
 * Serves event times from three sources (the system clock, a start that runs on, a value set by
 * hand) and turns them into text and back. Zone time is stored as if it were UTC, so the standard
 * calendar functions yield local dates without a zone lookup. Intervals are measured on a separate
 * monotonic value. Both printed layouts put the largest unit first, so for four-digit years texts
 * of one layout sort by time when compared as plain strings.
 */
#include "store/Clock.h"

#include <cctype>
#include <cstdio>

namespace server {

using namespace std::chrono;

namespace {
// Goes onto UTC in ZoneClock alone; parsed texts are local already.
constexpr auto zoneOffset = hours(5) + minutes(30);
}

EventTime ZoneClock::EventNow() const {
  return time_point_cast<nanoseconds>(system_clock::now()) + zoneOffset;
}

double ZoneClock::Monotonic() const {
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

DemoClock::DemoClock(EventTime startAt) : start(startAt), origin(steady_clock::now()) {}

EventTime DemoClock::EventNow() const {
  // Measured on the steady clock, so a correction of the system time does not move the demo.
  return start + duration_cast<nanoseconds>(steady_clock::now() - origin);
}

double DemoClock::Monotonic() const {
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(EventTime startAt) : now(startAt) {}

EventTime ManualClock::EventNow() const {
  std::lock_guard lock(mutex);
  return now;
}

double ManualClock::Monotonic() const {
  std::lock_guard lock(mutex);
  return monotonic;
}

void ManualClock::Advance(nanoseconds by) {
  std::lock_guard lock(mutex);
  now += by;
  monotonic += duration<double>(by).count();
}

// Unlike Advance it leaves the monotonic value, so intervals measured across a Set do not see the
// jump.
void ManualClock::Set(EventTime t) {
  std::lock_guard lock(mutex);
  now = t;
}

std::optional<EventTime> ParseEventTime(const std::string& text) {
  // Fixed layout: YYYY-MM-DD, a blank or "T", HH:MM:SS, optional fraction.
  if (text.size() < 19) return std::nullopt;
  auto digits = [&](size_t at, size_t n, int& out) {
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s;
  if (!digits(0, 4, y) || text[4] != '-' || !digits(5, 2, mo) || text[7] != '-' || !digits(8, 2, d) ||
      (text[10] != ' ' && text[10] != 'T') || !digits(11, 2, h) || text[13] != ':' || !digits(14, 2, mi) ||
      text[16] != ':' || !digits(17, 2, s))
    return std::nullopt;
  long long fracNs = 0;
  size_t at = 19;
  if (at < text.size()) {
    if (text[at] != '.' || at + 1 == text.size()) return std::nullopt;
    // ".25" adds 2 x 100000000 and 5 x 10000000, which is 250000000 ns. From the tenth digit on
    // the scale is 0: digits are still checked but add nothing.
    long long scale = 100000000;
    for (++at; at < text.size(); ++at) {
      if (!std::isdigit(static_cast<unsigned char>(text[at]))) return std::nullopt;
      fracNs += (text[at] - '0') * scale;
      scale /= 10;
    }
  }
  year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // ok() refuses dates such as 30 February; a leap second, 60, is refused too.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return EventTime(sys_days(ymd)) + hours(h) + minutes(mi) + seconds(s) + nanoseconds(fracNs);
}

namespace {
struct Fields {
  int y;
  unsigned mo, d;
  long h, mi, s;
  long long ns;
};
Fields Split(EventTime t) {
  // floor goes towards the past, so the rest is not negative before 1970 either.
  auto dayPoint = floor<days>(t);
  year_month_day ymd(dayPoint);
  auto rest = t - dayPoint;
  auto ns = rest.count();
  return {int(ymd.year()),
          unsigned(ymd.month()),
          unsigned(ymd.day()),
          long(ns / 3600000000000LL),
          long(ns / 60000000000LL % 60),
          long(ns / 1000000000LL % 60),
          ns % 1000000000LL};
}
}  // namespace

std::string FormatEventTime(EventTime t) {
  auto f = Split(t);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02ld:%02ld:%02ld", f.y, f.mo, f.d, f.h, f.mi, f.s);
  return buf;
}

std::string FormatIsoTime(EventTime t) {
  auto f = Split(t);
  char buf[48];
  // Hundreds of nanoseconds, cut off: 123456789 gives ".1234567".
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%07lld", f.y, f.mo, f.d, f.h, f.mi, f.s,
                f.ns / 100);
  return buf;
}

}  // namespace server
