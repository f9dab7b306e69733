#include "console/Board.h"

#include "store/Text.h"

#include <map>

namespace server {

namespace {

// "1 h 05 min", "12 min", "40 s".
std::string Span(long long seconds) {
  if (seconds < 0) seconds = 0;
  if (seconds < 60) return std::to_string(seconds) + " s";
  const long long minutes = seconds / 60;
  if (minutes < 60) return std::to_string(minutes) + " min";
  const long long m = minutes % 60;
  return std::to_string(minutes / 60) + " h " + (m < 10 ? "0" : "") + std::to_string(m) + " min";
}

// The colour of a team by how long it has been on its level.
const char* Stuck(long long seconds) {
  if (seconds < 15 * 60) return "fresh";
  if (seconds < 30 * 60) return "slow";
  if (seconds < 60 * 60) return "stuck";
  return "lost";
}

}  // namespace

LiveBoard::LiveBoard(ConsoleStore& s) : store(s) {}

std::shared_ptr<const BuiltBoard> LiveBoard::Current() {
  const double now = store.EventClock().Monotonic();
  std::lock_guard lock(mutex);
  const long long changes = store.store.Changes();
  if (!board || changes != seenChanges || now - builtAt >= maxAge) {
    board = Build(board ? board->build + 1 : 1);
    seenChanges = changes;
    builtAt = now;
  }
  return board;
}

std::shared_ptr<const BuiltBoard> LiveBoard::Build(long long build) {
  auto out = std::make_shared<BuiltBoard>();
  out->build = build;
  const EventTime now = store.EventClock().EventNow();
  out->builtAt = FormatEventTime(now);
  store.store.Read([&](Db& db) {
    std::map<long long, std::map<int, std::string>> reports;
    db.Query("SELECT team_id, level, at FROM level_log", {},
             [&](const Row& r) { reports[r.Int(0)][static_cast<int>(r.Int(1))] = r.Text(2); });
    db.Query(
        "SELECT id, name, is_test, current_level, level_at FROM teams ORDER BY current_level DESC, level_at, id", {},
        [&](const Row& r) {
          const long long id = r.Int(0);
          const int level = static_cast<int>(r.Int(3));
          const std::string since = r.Text(4);
          const bool finished = level > HuntStore::lastLevel;
          auto at = ParseEventTime(since);
          const long long on =
              at ? std::chrono::duration_cast<std::chrono::seconds>(now - *at).count() : 0;
          const auto& done = reports[id];
          std::string html = std::string("<tr class=\"") + (finished ? "finished" : Stuck(on)) +
                             "\"><th><a href=\"/console/teams/" + std::to_string(id) + "\">" +
                             HtmlEscape(ValidUtf8(r.Text(1))) + "</a>" +
                             (r.Int(2) ? " <span class=\"tag\">trial</span>" : "") + "</th>";
          for (int l = 1; l <= HuntStore::lastLevel; ++l) {
            auto it = done.find(l);
            if (it != done.end())
              html += "<td class=\"done\" title=\"" + HtmlEscape(it->second) + "\">" +
                      HtmlEscape(it->second.substr(it->second.size() >= 8 ? it->second.size() - 8 : 0)) + "</td>";
            else if (l < level)
              html += "<td class=\"done\">&#10003;</td>";  // played on the phone, reported with level 3
            else if (l == level)
              html += "<td class=\"now\">" + Span(on) + "</td>";
            else
              html += "<td></td>";
          }
          html += "<td>" + (finished ? std::string("finished") : "level " + std::to_string(level) + " for " + Span(on)) +
                  "</td></tr>";
          out->rows.push_back({r.Int(2) != 0, std::move(html)});
        });
  });
  return out;
}

std::string LiveBoard::Rows(const BuiltBoard& board, bool withTrial) {
  std::string out;
  for (auto& row : board.rows)
    if (withTrial || !row.trial) out += row.html;
  return out;
}

}  // namespace server
