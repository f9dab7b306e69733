#pragma once
// The organisers' live board: every team by levels 1 to 10, when each level was reported and
// how long the team has been on its level. One board is built after a change (or when its
// times have aged) and shared by every viewer; a viewer's filter only picks its rows.
#include "console/ConsoleStore.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace server {

struct BoardRow {
  bool trial = false;
  std::string html;  // one table row, escaped
};

struct BuiltBoard {
  std::string builtAt;
  long long build = 0;  // counts the builds
  std::vector<BoardRow> rows;
};

class LiveBoard {
 public:
  static constexpr double maxAge = 15;  // seconds: the times on a level are at most this old

  explicit LiveBoard(ConsoleStore& store);
  std::shared_ptr<const BuiltBoard> Current();
  // The rows for a viewer: event teams, and trial teams too when asked for.
  static std::string Rows(const BuiltBoard& board, bool withTrial);

 private:
  std::shared_ptr<const BuiltBoard> Build(long long build);

  ConsoleStore& store;
  std::mutex mutex;
  std::shared_ptr<const BuiltBoard> board;
  long long seenChanges = -1;
  double builtAt = 0;
};

}  // namespace server
