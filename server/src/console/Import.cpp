/*
 * Turns a spreadsheet's CSV text into a plan of teams and players, and says line by line what
 * stands in the way. PlanImport checks the encoding, has ParseCsv split the text into records,
 * then validates each record while gathering records into groups by team, and last turns the
 * groups into ImportTeam entries. A problem of the whole text ends the work early; a problem of
 * one line is kept in its row, so the rest is still checked. The store is asked only whether a
 * phone or a team name is taken.
 */
#include "console/Import.h"

#include "store/Text.h"

#include <map>
#include <set>

namespace server {

namespace {
constexpr size_t maxLines = 5000;
constexpr size_t maxCell = 200;
}  // namespace

bool ParseCsv(const std::string& text, std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> row;
  std::string cell;
  // any tells that the current record has begun even when its cell is empty: for "a," at the end
  // of the text it keeps the trailing empty field, giving two cells, "a" and "".
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell.push_back(c);
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      // CR LF is one line end. Without the skip the LF would add an empty record and shift the
      // line numbers that PlanImport counts from the records.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !cell.empty()) row.push_back(std::move(cell));
      rows.push_back(std::move(row));
      row.clear();
      cell.clear();
      any = false;
    } else {
      cell.push_back(c);
      any = true;
    }
  }
  if (quoted) return false;
  if (any || !cell.empty()) {
    row.push_back(std::move(cell));
    rows.push_back(std::move(row));
  }
  return true;
}

ImportPlan PlanImport(const std::string& csvText, ConsoleStore& store) {
  ImportPlan plan;
  std::string csv = csvText;
  if (csv.rfind("\xEF\xBB\xBF", 0) == 0) csv.erase(0, 3);  // a spreadsheet's byte order mark
  if (!IsValidUtf8(csv)) {
    plan.problem = "The file is not UTF-8 text (save the spreadsheet as \"CSV UTF-8\").";
    return plan;
  }
  std::vector<std::vector<std::string>> cells;
  if (!ParseCsv(csv, cells)) {
    plan.problem = "A quoted field is never closed.";
    return plan;
  }
  if (cells.size() > maxLines) {
    plan.problem = "At most 5000 lines at once.";
    return plan;
  }
  struct Group {
    std::string name, key;
    std::vector<size_t> rows;
  };
  std::vector<Group> groups;
  std::map<std::string, size_t> groupOf;
  std::map<std::string, int> phoneLine;
  for (size_t i = 0; i < cells.size(); ++i) {
    auto& c = cells[i];
    if (c.empty() || (c.size() == 1 && Trim(c[0]).empty())) continue;
    if (i == 0 && !c.empty() && Trim(c[0]) == "team") continue;  // the columns' names
    ImportRow row;
    row.line = static_cast<int>(i + 1);
    auto at = [&](size_t k) { return k < c.size() ? c[k] : std::string(); };
    row.team = at(0), row.name = at(1), row.phone = at(2), row.email = at(3);
    // The first problem found for a line is kept, so the order of the checks below decides which
    // one the user reads.
    auto fail = [&](const std::string& why) {
      if (row.problem.empty()) row.problem = why;
    };
    for (auto& cell : c)
      if (cell.size() > maxCell) fail("A field is longer than 200 characters.");
    if (c.size() < 3 || c.size() > 4) fail("A line has 3 or 4 fields: team, name, phone, email.");
    auto team = CleanLine(row.team);
    if (!team || team->empty() || CodePoints(*team) > 40 || *team == "NA")
      fail("The team name must be 1 to 40 characters of plain text.");
    auto name = CleanLine(row.name);
    if (!name || name->empty() || CodePoints(*name) > 60 || *name == "NA")
      fail("The name must be 1 to 60 characters of plain text.");
    auto phone = NormalisePhone(row.phone);
    if (!phone) {
      fail("The phone number must be ten digits (+91 may stand before).");
    } else if (auto [it, fresh] = phoneLine.emplace(*phone, row.line); !fresh) {
      fail("This phone number is on line " + std::to_string(it->second) + " already.");
    } else if (auto held = store.PhoneTeam(*phone)) {
      fail("This player is already in team " + *held + ".");
    }
    auto email = CleanLine(row.email);
    if (!email || email->size() > 120 || (!email->empty() && email->find('@') == std::string::npos))
      fail("The email must be empty or an address with @.");
    if (team && !team->empty()) {
      const std::string key = NameKey(*team);
      // A new group goes to the end of the list, so a line must belong to the last group. With
      // lines of teams A, B, A the third finds group 0 while the last is 1 and fails, but it is
      // still added to A, so that A's number of players stays right.
      auto found = groupOf.find(key);
      if (found == groupOf.end()) {
        groupOf[key] = groups.size();
        groups.push_back({*team, key, {}});
        if (store.TeamNameTaken(*team)) fail("A team of this name is already registered.");
      } else if (found->second != groups.size() - 1) {
        fail("The lines of team " + groups[found->second].name + " must stand together.");
      }
      // The row's index is the list's size before the push below, so this must come first.
      groups[groupOf[key]].rows.push_back(plan.rows.size());
    }
    plan.rows.push_back(row);
  }
  for (auto& g : groups) {
    const size_t n = g.rows.size();
    if (n < 2 || n > 5)
      for (size_t r : g.rows)
        if (plan.rows[r].problem.empty())
          plan.rows[r].problem = "Team " + g.name + " has " + std::to_string(n) + " players; a team has 2 to 5.";
    ImportTeam t{g.name, {}, {}};
    for (size_t r : g.rows) {
      // A phone or name that cannot be normalised becomes an empty text here; its row already has
      // a problem, so Ok() is false for such a plan.
      t.players.push_back({NormalisePhone(plan.rows[r].phone).value_or(""), CleanLine(plan.rows[r].name).value_or("")});
      t.emails.push_back(CleanLine(plan.rows[r].email).value_or(""));
    }
    plan.teams.push_back(std::move(t));
  }
  for (auto& r : plan.rows) plan.bad += !r.problem.empty();
  for (auto& t : plan.teams) plan.players += static_cast<int>(t.players.size());
  if (plan.rows.empty() && plan.problem.empty()) plan.problem = "There are no lines to import.";
  return plan;
}

}  // namespace server
