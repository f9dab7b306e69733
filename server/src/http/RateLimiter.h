#pragma once
#include <cstddef>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

// The service's request limits: requests per window of one address group without a session,
// of one session, of all the sessions of one team, and of all the signed-in calls of one address
// group. perAddress 0: none.
struct RequestLimits {
  int perAddress = 3000;
  int perSession = 300;
  int perTeam = 1500;
  int signedPerAddress = 30000;
  int window = 60;  // seconds
  bool operator==(const RequestLimits&) const = default;
};

// The limits in the order their settings, options and console fields list them; the window last.
inline constexpr int RequestLimits::*requestLimitFields[] = {&RequestLimits::perAddress, &RequestLimits::perSession,
                                                             &RequestLimits::perTeam, &RequestLimits::signedPerAddress,
                                                             &RequestLimits::window};
inline constexpr int requestLimitCount = static_cast<int>(std::size(requestLimitFields));
inline constexpr int requestWindowField = requestLimitCount - 1;

// The limits in force, changed by an organiser while the service serves: each request reads
// them afresh.
class LiveLimits {
 public:
  explicit LiveLimits(RequestLimits start = {}) : limits(start) {}
  RequestLimits Get() const {
    std::lock_guard lock(mutex);
    return limits;
  }
  void Set(const RequestLimits& next) {
    std::lock_guard lock(mutex);
    limits = next;
  }

 private:
  mutable std::mutex mutex;
  RequestLimits limits;
};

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
  // Takes back `amount` of a hit counted in the current window (a request that cost less than
  // a whole one); never below none.
  void Refund(const std::string& key, double amount, double window, double now);
  void Reset(const std::string& key);
  // Seconds until the key's window ends.
  double RetryAfter(const std::string& key, double window, double now);
  std::size_t Size();

 private:
  struct Slot {
    double start = 0;
    double count = 0;  // whole hits, less what was refunded
  };
  void Purge(double now, double window);
  void MakeRoom(double now, double window);
  std::size_t maxKeys;
  std::mutex mutex;
  std::unordered_map<std::string, Slot> slots;
  double lastPurge = 0;
};

}  // namespace server
