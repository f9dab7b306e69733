/*
 * Writes diagnostic lines to standard error while that is switched on, and queues them until
 * TakeLogLines empties the queue. One mutex guards the switch and the queue, so threads may log at
 * the same time.
 */
#include "engine/Log.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace engine {
namespace {

// Without an automation driver nobody takes the lines; keep only the newest.
constexpr std::size_t kMaxKeptLines = 10000;

struct LogState {
  std::mutex mutex;
  bool toStderr = true;
  std::deque<std::string> lines;
};

LogState& TheLog() {
  static LogState state;
  return state;
}

}  // namespace

void Log(const std::string& line) {
  LogState& log = TheLog();
  std::lock_guard lock(log.mutex);
  if (log.toStderr) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
  // Dropping the oldest line before adding keeps the queue at 10000 lines at most.
  if (log.lines.size() == kMaxKeptLines) log.lines.pop_front();
  log.lines.push_back(line);
}

std::vector<std::string> TakeLogLines() {
  LogState& log = TheLog();
  std::lock_guard lock(log.mutex);
  std::vector<std::string> out(std::make_move_iterator(log.lines.begin()),
                               std::make_move_iterator(log.lines.end()));
  // Moving the strings out leaves emptied entries behind, which the next call would return.
  log.lines.clear();
  return out;
}

void SetLogToStderr(bool on) {
  LogState& log = TheLog();
  std::lock_guard lock(log.mutex);
  log.toStderr = on;
}

}  // namespace engine
