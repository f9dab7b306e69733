/*
 * Reads date texts as seconds since 1970-01-01 plus a fraction, places the current time relative
 * to a window, and picks time values from a JSON reply. Parsing is strict: a text that departs
 * from the fixed layout yields nullopt, which the window check passes on.
 */
#include "screens/net/ServerTime.h"

#include <cctype>

#include "engine/Json.h"

namespace net {

namespace {

// Counts days from 1970-01-01 with years starting in March, which puts the leap day last. For
// 1970-01-01 itself, y becomes 1969, era 4 and doe 135080, and 584388 + 135080 - 719468 = 0.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The -3 wraps around in unsigned arithmetic and still lands right: March gives 0, so March 1 is
  // day 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Writes out only on success, and checks the length before touching a character.
bool Digits(const std::string& s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

bool DaysInMonthOk(int y, int m, int d) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes the table.
  if (m < 1 || m > 12 || d < 1) return false;
  int max = kDays[m - 1];
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) max = 29;
  return d <= max;
}

struct Instant {
  long long seconds;
  double fraction;
};

std::optional<Instant> ParseInstant(const std::string& s) {
  int y, mo, d, h, mi, sec;
  // The length test comes before the first direct index, so the separators can be read without
  // further checks.
  if (!Digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || (s[10] != ' ' && s[10] != 'T') || !Digits(s, 11, 2, h) || s[13] != ':' ||
      !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, sec))
    return std::nullopt;
  // Second 60 is accepted for leap seconds; 23:59:60 equals the next midnight.
  if (!DaysInMonthOk(y, mo, d) || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  double fraction = 0;
  size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    double scale = 0.1;
    size_t start = ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      fraction += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    // A point needs at least one digit after it.
    if (i == start) return std::nullopt;
  }
  if (i < s.size() && s[i] == 'Z') ++i;
  // Anything left over, such as an offset like "+05:30", rejects the text.
  if (i != s.size()) return std::nullopt;
  return Instant{DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400LL +
                     h * 3600LL + mi * 60LL + sec,
                 fraction};
}

// Whole seconds and the fraction apart, so a tenth of a microsecond still counts.
double Difference(const Instant& later, const Instant& earlier) {
  return static_cast<double>(later.seconds - earlier.seconds) + (later.fraction - earlier.fraction);
}

}  // namespace

std::optional<double> ParseDateTime(const std::string& text) {
  auto i = ParseInstant(text);
  if (!i) return std::nullopt;
  // Near present dates a double steps by about 0.0000002 seconds, so the sum loses finer digits
  // that Difference keeps.
  return static_cast<double>(i->seconds) + i->fraction;
}

std::optional<WindowState> CheckTimeWindow(const std::string& current, const std::string& start,
                                           const std::string& end) {
  auto now = ParseInstant(current), from = ParseInstant(start), to = ParseInstant(end);
  if (!now || !from || !to) return std::nullopt;
  const double a = Difference(*from, *now);
  const double b = Difference(*to, *now);
  // Both ends are exclusive. For a window from 10:00 to 12:00, exactly 10:00 is still NotYetOpen
  // and exactly 12:00 is AtEnd.
  if (a < 0 && b > 0) return WindowState::Open;
  if (b > 0) return WindowState::NotYetOpen;
  if (b < 0) return WindowState::Ended;
  return WindowState::AtEnd;
}

void ForEachTimeMember(const std::string& body, const std::function<void(const std::string&)>& onTime) {
  const auto root = engine::JsonNode::Parse(body);
  for (const auto& m : root.Members()) {
    if (m.key == "time") onTime(m.value.Text());
    if (m.key == "dateTime") onTime(m.value.Text());
  }
}

}  // namespace net
