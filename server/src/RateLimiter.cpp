/*
 * A key's window opens with its first hit and is replaced by the first hit after it ends. Callers
 * supply the clock, and each public method holds the mutex while it touches the map.
 */
#include "RateLimiter.h"

namespace hunt {

void RateLimiter::Purge(double now, double window) {
  // Below 4096 keys nothing is swept, so small maps never pay for the walk.
  if (now - lastPurge < window || slots.size() < 4096) return;
  lastPurge = now;
  for (auto it = slots.begin(); it != slots.end();)
    it = now - it->second.start >= window ? slots.erase(it) : std::next(it);
}

bool RateLimiter::Hit(const std::string& key, int limit, double window, double now) {
  std::lock_guard lock(mutex);
  Purge(now, window);
  auto& s = slots[key];
  if (s.count == 0 || now - s.start >= window) {
    s.start = now;
    s.count = 0;
  }
  // Refused hits count too: with limit 5, the sixth makes 6 and returns false.
  ++s.count;
  return s.count <= limit;
}

int RateLimiter::Count(const std::string& key, double window, double now) {
  std::lock_guard lock(mutex);
  auto it = slots.find(key);
  if (it == slots.end() || now - it->second.start >= window) return 0;
  return it->second.count;
}

void RateLimiter::Reset(const std::string& key) {
  std::lock_guard lock(mutex);
  slots.erase(key);
}

double RateLimiter::RetryAfter(const std::string& key, double window, double now) {
  std::lock_guard lock(mutex);
  auto it = slots.find(key);
  if (it == slots.end()) return 0;
  double left = window - (now - it->second.start);
  return left > 0 ? left : 0;
}

}  // namespace hunt
