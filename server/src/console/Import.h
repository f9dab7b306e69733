#pragma once
// Teams and players from a spreadsheet's CSV: every line checked before anything is written.
#include "console/ConsoleStore.h"

#include <string>
#include <vector>

namespace server {

struct ImportRow {
  int line = 0;
  std::string team, name, phone, email, problem;
};

struct ImportPlan {
  std::vector<ImportRow> rows;
  std::vector<ImportTeam> teams;
  int players = 0, bad = 0;
  std::string problem;  // about the whole file
  bool Ok() const { return problem.empty() && bad == 0 && !teams.empty(); }
};

// RFC 4180 fields: quoted fields may hold commas, quotes (doubled) and line breaks.
// False when a quote is left open.
bool ParseCsv(const std::string& text, std::vector<std::vector<std::string>>& rows);

ImportPlan PlanImport(const std::string& csv, ConsoleStore& store);

}  // namespace server
