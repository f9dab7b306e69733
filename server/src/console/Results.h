#pragma once
// The event's results drawn for people: teams still playing over time, the time each level
// took (its spread), and the finish order. Drawn here as SVG with presentation attributes
// only (the console's policy allows no inline style or script).
#include "console/ConsoleStore.h"

#include <string>
#include <vector>

namespace server {

struct ResultsData {
  EventTime start, end, now;
  int teams = 0;  // event teams (trial teams left out)
  struct Finish {
    std::string team;
    EventTime at;
  };
  std::vector<Finish> finishes;             // in finish order
  std::vector<std::vector<double>> levels;  // [level] minutes each team took (3: from the start)
};

ResultsData LoadResults(ConsoleStore& store);
std::string StillPlayingSvg(const ResultsData& d);
std::string LevelTimesSvg(const ResultsData& d);
std::string FinishOrderSvg(const ResultsData& d);

}  // namespace server
