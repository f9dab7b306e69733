#pragma once
#include <iosfwd>

#include "app/Boot.h"

// The line protocol of the headless automation driver: one JSON command per
// input line, one JSON reply per output line. Returns the process exit status.
int RunAutomation(App& app, std::istream& in, std::ostream& out);
