#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

// Counts hits per key in fixed windows. Thread-safe. The table holds at most `maxKeys`
// keys: when it is full, keys whose window has passed go first, then the oldest ones.
class RateLimiter {
 public:
  explicit RateLimiter(std::size_t capacity = 100000) : maxKeys(capacity < 8 ? 8 : capacity) {}
  // Counts a hit; false once the key has had more than `limit` hits in the
  // current window of `window` seconds.
  bool Hit(const std::string& key, int limit, double window, double now);
  // Hits counted in the current window, without counting one.
  int Count(const std::string& key, double window, double now);
  void Reset(const std::string& key);
  // Seconds until the key's window ends.
  double RetryAfter(const std::string& key, double window, double now);
  std::size_t Size();

 private:
  struct Slot {
    double start = 0;
    int count = 0;
  };
  void Purge(double now, double window);
  void MakeRoom(double now, double window);
  std::size_t maxKeys;
  std::mutex mutex;
  std::unordered_map<std::string, Slot> slots;
  double lastPurge = 0;
};

}  // namespace server
