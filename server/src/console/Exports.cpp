/*
 * Turns fixed database queries into downloadable CSV. The requested name picks an entry from a
 * table pairing a header with a SELECT, and each row passes through the same line and cell
 * encoding as the header. The whole body is built in memory before the response is filled in.
 */
#include "console/Exports.h"

#include "store/Text.h"

namespace server {

// The apostrophe, which keeps spreadsheets from reading the cell as a formula, goes in before the
// quoting so that it lands inside the quotes: =1,2 becomes "'=1,2". A phone starting with + gets
// one too.
std::string CsvCell(const std::string& text) {
  std::string cell = ValidUtf8(text);
  if (!cell.empty() && std::string("=+-@\t\r").find(cell.front()) != std::string::npos) cell.insert(0, "'");
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string CsvLine(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + CsvCell(cells[i]);
  return line + "\r\n";
}

namespace {

// Columns are matched by position, so `header` must have as many names, in the same order, as
// `sql` selects.
struct Export {
  const char* name;
  std::vector<std::string> header;
  const char* sql;
};

// The left joins keep a team without members as one row with empty player cells.
const Export exports[] = {
    {"teams.csv",
     {"team_id", "team", "trial", "level", "level_since", "slot", "player_id", "player", "phone", "email"},
     "SELECT t.id, t.name, t.is_test, t.current_level, t.level_at, coalesce(m.slot, ''), coalesce(p.id, ''), "
     "coalesce(p.name, ''), coalesce(p.phone, ''), coalesce(p.email, '') FROM teams t "
     "LEFT JOIN members m ON m.team_id = t.id LEFT JOIN players p ON p.id = m.player_id "
     "ORDER BY t.id, m.slot"},
    {"reports.csv",
     {"team_id", "team", "level", "reported_at"},
     "SELECT l.team_id, t.name, l.level, l.at FROM level_log l JOIN teams t ON t.id = l.team_id "
     "ORDER BY l.at, l.team_id, l.level"},
    {"audit.csv",
     {"id", "at", "who", "action", "subject", "before", "after"},
     "SELECT id, at, organiser, action, subject, before, after FROM audit_log ORDER BY id"},
};

}  // namespace

// Returns false for an unknown name and leaves `res` untouched.
bool ServeExport(ConsoleStore& store, const std::string& name, HttpResponse& res) {
  for (const Export& e : exports) {
    if (name != e.name) continue;
    // A byte-order mark: spreadsheets then read the names as UTF-8.
    std::string body = "\xEF\xBB\xBF" + CsvLine(e.header);
    store.store.Read([&](Db& db) {
      db.Query(e.sql, {}, [&](const Row& r) {
        std::vector<std::string> cells;
        for (size_t i = 0; i < e.header.size(); ++i) cells.push_back(r.Text(static_cast<int>(i)));
        body += CsvLine(cells);
      });
    });
    res.status = 200;
    res.contentType = "text/csv; charset=utf-8";
    res.Set("Content-Disposition", std::string("attachment; filename=\"") + e.name + "\"");
    res.body = std::move(body);
    return true;
  }
  return false;
}

}  // namespace server
