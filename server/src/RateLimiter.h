#pragma once
#include <mutex>
#include <string>
#include <unordered_map>

namespace hunt {

// Counts hits per key in fixed windows. Thread-safe.
class RateLimiter {
 public:
  // Counts a hit; false once the key has had more than `limit` hits in the
  // current window of `window` seconds.
  bool Hit(const std::string& key, int limit, double window, double now);
  // Hits counted in the current window, without counting one.
  int Count(const std::string& key, double window, double now);
  void Reset(const std::string& key);
  // Seconds until the key's window ends.
  double RetryAfter(const std::string& key, double window, double now);

 private:
  struct Slot {
    double start = 0;
    int count = 0;
  };
  void Purge(double now, double window);
  std::mutex mutex;
  std::unordered_map<std::string, Slot> slots;
  double lastPurge = 0;
};

}  // namespace hunt
