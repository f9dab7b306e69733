#pragma once
// The event's records as CSV for a spreadsheet: teams with their players, every level report
// with its time, and the audit log.
#include "console/ConsoleStore.h"
#include "http/HttpTransport.h"

#include <string>
#include <vector>

namespace server {

// One cell: quoted when it holds a comma, quote or line break; a cell a spreadsheet would
// read as a formula (= + - @, or a tab or carriage return first) gets a leading apostrophe.
std::string CsvCell(const std::string& text);
std::string CsvLine(const std::vector<std::string>& cells);

// The export `name` ("teams.csv", "reports.csv", "audit.csv") into `res`; false for no such export.
bool ServeExport(ConsoleStore& store, const std::string& name, HttpResponse& res);

}  // namespace server
