#pragma once
// The organisers' live board: every team by levels 1 to 10, when each level was reported and
// how long the team has been on its level. One board is built after a change (or when its
// times have aged) and shared by every viewer; a viewer's filter only picks its rows, and each
// filter's rows are put together once per board.
#include "console/ConsoleStore.h"
#include "http/HttpTransport.h"

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server {

// "1 h 05 min", "12 min", "40 s".
std::string SpanText(long long seconds);

struct BoardRow {
  bool trial = false;
  bool flagged = false;  // marked by an organiser, or with a report faster than the plausible pace
  std::string html;      // one table row, escaped
};

// Which rows a viewer sees: event teams, trial teams too, or only the flagged ones.
struct BoardFilter {
  bool trial = false, flagged = false;
  int Index() const { return (trial ? 1 : 0) + (flagged ? 2 : 0); }
};

struct BuiltBoard {
  std::string builtAt;
  long long build = 0;    // counts the builds
  long long changes = 0;  // the store's changes it holds (HuntStore::Changes)
  std::vector<BoardRow> rows;
  // The rows of a filter as JSON ({"build", "changes", "builtAt", "count", "rows"}), made once per board.
  std::shared_ptr<const std::string> Data(BoardFilter f) const;
  // The same as one Server-Sent Event.
  std::shared_ptr<const std::string> Event(BoardFilter f) const;

 private:
  mutable std::mutex mutex;
  mutable std::array<std::shared_ptr<const std::string>, 4> data, events;
};

class LiveBoard {
 public:
  static constexpr double maxAge = 15;  // seconds: the times on a level are at most this old

  explicit LiveBoard(ConsoleStore& store);
  std::shared_ptr<const BuiltBoard> Current();
  // The rows for a viewer.
  static std::string Rows(const BuiltBoard& board, BoardFilter filter);

 private:
  std::shared_ptr<const BuiltBoard> Build(long long build, long long changes);

  ConsoleStore& store;
  std::mutex mutex;
  std::shared_ptr<const BuiltBoard> board;
  long long seenChanges = -1;
  double builtAt = 0;
};

// Pushes the board to the open pages: a change wakes it, the board is built once and the same
// bytes go to every viewer of a filter. A viewer whose stream ended is let go.
class BoardFeed {
 public:
  static constexpr double gap = 0.5;    // seconds between pushes at least, so a burst of reports is one
  static constexpr double check = 1.0;  // seconds between looks at the board's age when nothing wakes it

  explicit BoardFeed(LiveBoard& board);
  ~BoardFeed();
  // A page opened its stream: it gets the board at once, then every new one.
  void Add(std::shared_ptr<ReplyStream> stream, BoardFilter filter, std::string owner);
  // Levels or teams changed.
  void Wake();
  // A session ended: its pages' streams end too.
  void EndOwner(const std::string& owner);
  size_t Viewers();

 private:
  struct Viewer {
    std::shared_ptr<ReplyStream> stream;
    BoardFilter filter;
    std::string owner;
  };
  void Run();

  LiveBoard& board;
  std::mutex mutex;
  std::condition_variable wake;
  bool woken = false, stopping = false;
  std::vector<Viewer> viewers, newcomers;
  std::thread thread;
};

}  // namespace server
