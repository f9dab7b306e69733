/*
 * Reads the event's teams and level reports from the store and draws them as three SVG texts.
 * LoadResults does the reading and sorting; the drawing functions take its ResultsData and rely on
 * what it guarantees: finishes in order of time, levels long enough to be indexed by level number,
 * and sorted minutes within each level. Each drawing starts with Open, places its marks through
 * Line and Text, which format coordinates with Num, and closes the svg element itself. Text from
 * the data passes through HtmlEscape, since the result goes into a page as it is.
 */
#include "console/Results.h"

#include "console/Board.h"
#include "store/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace server {

namespace {

constexpr double width = 760, left = 56, right = 16, top = 16;
// Starts with a space because Open appends it straight after the closing quote of another
// attribute.
const char* font = R"( font-family="system-ui, sans-serif" font-size="12")";
const char* ink = "#1d1b16";
const char* grid = "#e2d8c6";
const char* accent = "#7a4a1e";

std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

double Minutes(EventTime from, EventTime to) { return std::chrono::duration<double>(to - from).count() / 60; }

// Cuts by position: in "2022-12-18 12:30:00" the five characters from index 11 are "12:30". A
// shorter text is returned whole, as substr would throw if it started past the end.
std::string HourMinute(EventTime t) {
  const std::string s = FormatEventTime(t);  // "2022-12-18 12:30:00"
  return s.size() >= 16 ? s.substr(11, 5) : s;
}

// The id is also the stem of the title's and description's ids, which aria-labelledby points to,
// so two drawings on one page need different ids. The svg element is left open for the caller to
// close.
std::string Open(double height, const std::string& id, const std::string& title, const std::string& about) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Num(width) + " " + Num(height) +
         "\" width=\"" + Num(width) + "\" height=\"" + Num(height) + "\" role=\"img\" aria-labelledby=\"" + id +
         "-title " + id + "-about\" class=\"plot\" id=\"" + id + "\"" + font + "><title id=\"" + id + "-title\">" +
         HtmlEscape(title) + "</title><desc id=\"" + id + "-about\">" + HtmlEscape(about) + "</desc>" +
         "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>";
}

std::string Text(double x, double y, const std::string& text, const char* anchor = "start", const char* colour = ink) {
  return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" text-anchor=\"" + anchor + "\" fill=\"" + colour + "\">" +
         HtmlEscape(text) + "</text>";
}

std::string Line(double x1, double y1, double x2, double y2, const char* colour, double w = 1) {
  return "<line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" + Num(y2) +
         "\" stroke=\"" + colour + "\" stroke-width=\"" + Num(w) + "\"/>";
}

// A step for an axis of `span`, about `count` steps long, from a list people read easily.
double Step(double span, double count, const std::vector<double>& steps) {
  // Takes the first step that needs at most count intervals: a span of 300 with count 5 passes
  // over 50 (6 intervals) and takes 100 (3). When the list runs out, the last step is multiplied:
  // 6000 with a last step of 1000 gives 2000. The steps must be in rising order.
  for (double s : steps)
    if (span / s <= count) return s;
  return steps.back() * std::ceil(span / count / steps.back());
}

// At most `most` characters, an ellipsis for the rest; never cut inside a character.
std::string Shorten(const std::string& text, size_t most) {
  size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the cut falls before a
  // character's first byte. With most 28, a text of 30 letters keeps 27 and gets the ellipsis as
  // its 28th.
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == most - 1 && i + 1 < text.size())
      return text.substr(0, i) + "\u2026";
  return text;
}

double Quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  const double at = q * static_cast<double>(sorted.size() - 1);
  const size_t lo = static_cast<size_t>(std::floor(at)), hi = std::min(sorted.size() - 1, lo + 1);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - static_cast<double>(lo));
}

}  // namespace

ResultsData LoadResults(ConsoleStore& store) {
  ResultsData d;
  const EventSettings e = store.Event();
  d.now = store.EventClock().EventNow();
  d.start = ParseEventTime(e.start).value_or(d.now);
  d.end = ParseEventTime(e.end).value_or(d.now);
  // One more than the last level, so that a level number is itself the index; the first entries
  // stay empty.
  d.levels.resize(HuntStore::lastLevel + 1);
  std::map<long long, std::map<int, EventTime>> reports;
  store.store.Read([&](Db& db) {
    // This query must run first, because the one over teams looks up the finish times it gathers
    // in reports.
    db.Query("SELECT l.team_id, l.level, l.at FROM level_log l JOIN teams t ON t.id = l.team_id WHERE t.is_test = 0",
             {}, [&](const Row& r) {
               if (auto at = ParseEventTime(r.Text(2))) reports[r.Int(0)][static_cast<int>(r.Int(1))] = *at;
             });
    db.Query("SELECT id, name, current_level, level_at FROM teams WHERE is_test = 0", {}, [&](const Row& r) {
      ++d.teams;
      // A team has finished when its level is past the last one. Its time is the logged report of
      // the last level, or the team's own level_at where the log has none.
      if (r.Int(2) <= HuntStore::lastLevel) return;
      const auto& mine = reports[r.Int(0)];
      auto last = mine.find(HuntStore::lastLevel);
      auto at = last != mine.end() ? std::optional<EventTime>(last->second) : ParseEventTime(r.Text(3));
      if (at) d.finishes.push_back({ValidUtf8(r.Text(1)), *at});
    });
  });
  std::sort(d.finishes.begin(), d.finishes.end(),
            [](auto& a, auto& b) { return a.at != b.at ? a.at < b.at : a.team < b.team; });
  for (auto& [team, mine] : reports)
    for (auto& [level, at] : mine) {
      if (level < 3 || level > HuntStore::lastLevel) continue;
      auto before = mine.find(level - 1);
      if (level > 3 && before == mine.end()) continue;  // a level set by hand: no time to measure from
      // Reports 30, 50 and 90 minutes after the start for levels 3, 4 and 6 count as 30 for level
      // 3 and 20 for level 4; level 6 is left out because level 5 has no time. A negative
      // difference is dropped too.
      const double took = Minutes(level == 3 ? d.start : before->second, at);
      if (took >= 0) d.levels[level].push_back(took);
    }
  for (auto& l : d.levels) std::sort(l.begin(), l.end());
  return d;
}

std::string StillPlayingSvg(const ResultsData& d) {
  const double height = 260, bottom = 36, plotW = width - left - right, plotH = height - top - bottom;
  EventTime to = std::min(d.now, d.end);
  // The axis ends at the present or the event's end, whichever is earlier, but is stretched to a
  // later finish so that its step is not pressed onto the edge. back() is the latest finish
  // because the list is sorted.
  if (!d.finishes.empty()) to = std::max(to, d.finishes.back().at);
  // At least one minute, so that x() does not divide by zero before or at the start.
  const double span = std::max(1.0, Minutes(d.start, to));
  auto x = [&](EventTime t) { return left + plotW * std::clamp(Minutes(d.start, t) / span, 0.0, 1.0); };
  const double most = std::max(1, d.teams);
  auto y = [&](double n) { return top + plotH * (1 - n / most); };
  std::string svg = Open(height, "plot-playing", "Teams still playing",
                         std::to_string(d.teams) + " teams started; " + std::to_string(d.finishes.size()) +
                             " finished by " + HourMinute(to) + ".");
  const double countStep = Step(most, 5, {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000});
  for (double n = 0; n <= most + 1e-9; n += countStep) {
    svg += Line(left, y(n), left + plotW, y(n), grid);
    svg += Text(left - 6, y(n) + 4, std::to_string(static_cast<long long>(n)), "end");
  }
  const double timeStep = Step(span, 8, {10, 15, 30, 60, 120, 180, 240, 360});
  for (double m = 0; m <= span + 1e-9; m += timeStep) {
    const EventTime t = d.start + std::chrono::duration_cast<EventTime::duration>(std::chrono::duration<double>(m * 60));
    svg += Line(x(t), top + plotH, x(t), top + plotH + 4, ink);
    svg += Text(x(t), top + plotH + 18, HourMinute(t), "middle");
  }
  // A step down at each finish.
  std::string path = "M" + Num(x(d.start)) + " " + Num(y(d.teams));
  // Counts down from the number of teams as the path is drawn: H runs level up to a finish, V
  // drops by one team. What is left at the end is the number in the caption.
  int playing = d.teams;
  for (auto& f : d.finishes) {
    path += " H" + Num(x(f.at)) + " V" + Num(y(--playing));
  }
  path += " H" + Num(x(to));
  svg += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + accent + "\" stroke-width=\"2.5\"/>";
  svg += Line(left, top, left, top + plotH, ink) + Line(left, top + plotH, left + plotW, top + plotH, ink);
  svg += Text(left + plotW, top + plotH + 32, "event time", "end");
  svg += Text(left + 6, top + 12, std::to_string(playing) + " still playing at " + HourMinute(to));
  return svg + "</svg>";
}

std::string LevelTimesSvg(const ResultsData& d) {
  const int first = 3, last = HuntStore::lastLevel;
  const double height = 310, bottom = 54, plotW = width - left - right, plotH = height - top - bottom;
  double most = 1;
  size_t measured = 0;
  // The lists are sorted, so back() is a level's longest time; most also starts at 1 and keeps the
  // scale above zero.
  for (int l = first; l <= last; ++l)
    if (!d.levels[l].empty()) most = std::max(most, d.levels[l].back()), measured += d.levels[l].size();
  const double step = Step(most, 6, {1, 2, 5, 10, 15, 20, 30, 60, 120});
  // Rounds the top up to a whole step, so the highest grid line closes the plot: 47 minutes gives
  // a step of 10 and a top of 50.
  most = std::ceil(most / step) * step;
  auto y = [&](double m) { return top + plotH * (1 - m / most); };
  const double slot = plotW / (last - first + 1);
  std::string svg = Open(height, "plot-levels", "Time per level",
                         "Minutes each team took for each level, " + std::to_string(measured) +
                             " reports: the box holds the middle half, the line across it is the median.");
  for (double m = 0; m <= most + 1e-9; m += step) {
    svg += Line(left, y(m), left + plotW, y(m), grid);
    svg += Text(left - 6, y(m) + 4, std::to_string(static_cast<long long>(m)), "end");
  }
  svg += "<text x=\"14\" y=\"" + Num(top + plotH / 2) + "\" transform=\"rotate(-90 14 " + Num(top + plotH / 2) +
         ")\" text-anchor=\"middle\" fill=\"" + ink + "\">minutes</text>";
  for (int l = first; l <= last; ++l) {
    const auto& v = d.levels[l];
    const double cx = left + slot * (l - first + 0.5), half = std::min(22.0, slot * 0.3);
    svg += Text(cx, top + plotH + 18, l == first ? "1\u20133" : std::to_string(l), "middle");
    svg += Text(cx, top + plotH + 32, std::to_string(v.size()), "middle", "#6b604f");
    if (v.empty()) continue;
    const double q1 = Quantile(v, 0.25), med = Quantile(v, 0.5), q3 = Quantile(v, 0.75);
    svg += Line(cx, y(v.front()), cx, y(v.back()), ink);
    // SVG's y grows downwards, so the third quartile is the box's upper edge. A box of equal times
    // still gets a height of 1 and stays visible.
    svg += "<rect x=\"" + Num(cx - half) + "\" y=\"" + Num(y(q3)) + "\" width=\"" + Num(2 * half) + "\" height=\"" +
           Num(std::max(1.0, y(q1) - y(q3))) + "\" fill=\"#efe6d4\" stroke=\"" + ink + "\"/>";
    svg += Line(cx - half, y(med), cx + half, y(med), accent, 3);
    // Each team's time as a dot beside its box, spread sideways so that equal times stay apart.
    if (v.size() <= 400)
      for (size_t i = 0; i < v.size(); ++i) {
        // i * 7 % 11 runs 0, 7, 3, 10, 6 and on, so eleven neighbours in the sorted list get
        // eleven different offsets.
        const double dx = half + 4 + static_cast<double>((i * 7) % 11);
        svg += "<circle cx=\"" + Num(cx + dx) + "\" cy=\"" + Num(y(v[i])) + "\" r=\"2\" fill=\"" + accent +
               "\" fill-opacity=\"0.55\"/>";
      }
  }
  svg += Line(left, top, left, top + plotH, ink) + Line(left, top + plotH, left + plotW, top + plotH, ink);
  svg += Text(left + plotW, top + plotH + 48, "level, and under it the teams measured", "end");
  return svg + "</svg>";
}

std::string FinishOrderSvg(const ResultsData& d) {
  constexpr size_t shown = 40;
  const size_t n = std::min(shown, d.finishes.size());
  const double row = 20, nameW = 200, height = top + row * static_cast<double>(std::max<size_t>(n, 1)) + 40;
  // The 130 units kept free on the right hold the time written after the longest bar, which leaves
  // 760 - 256 - 16 - 130 = 358 for the bars.
  const double x0 = left + nameW, plotW = width - x0 - right - 130;
  double most = 1;
  // Scales by the longest time among the rows shown: at a longest time of 60 minutes, a team that
  // took 30 gets a bar of 179.
  for (size_t i = 0; i < n; ++i) most = std::max(most, Minutes(d.start, d.finishes[i].at));
  std::string svg = Open(height, "plot-finish", "Finish order",
                         std::to_string(d.finishes.size()) + " teams finished; bars are the time from the start.");
  if (n == 0) return svg + Text(left, top + 16, "No team has finished yet.") + "</svg>";
  for (size_t i = 0; i < n; ++i) {
    const double yy = top + row * static_cast<double>(i);
    const double took = Minutes(d.start, d.finishes[i].at);
    svg += Text(left - 6, yy + 14, std::to_string(i + 1), "end");
    svg += Text(left, yy + 14, Shorten(d.finishes[i].team, 28));
    svg += "<rect x=\"" + Num(x0) + "\" y=\"" + Num(yy + 3) + "\" width=\"" + Num(std::max(1.0, plotW * took / most)) +
           "\" height=\"" + Num(row - 6) + "\" fill=\"" + (i < 3 ? accent : "#c9a66b") + "\"/>";
    svg += Text(x0 + plotW * took / most + 6, yy + 14,
                HourMinute(d.finishes[i].at) + " (" + SpanText(static_cast<long long>(took * 60)) + ")");
  }
  if (d.finishes.size() > n)
    svg += Text(left, top + row * static_cast<double>(n) + 16,
                "and " + std::to_string(d.finishes.size() - n) + " more (all in the reports export)", "start", "#6b604f");
  return svg + "</svg>";
}

}  // namespace server
