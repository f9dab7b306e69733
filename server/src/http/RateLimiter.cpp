/*
 * Counts hits per key in a map of slots, each holding a window's start and its count, under one
 * mutex. Hit alone adds slots, and first runs Purge and MakeRoom, which expect the mutex to be
 * held already. Count, Refund and RetryAfter treat a window that has run out as empty.
 */
#include "http/RateLimiter.h"

#include <algorithm>
#include <vector>

namespace server {

void RateLimiter::Purge(double now, double window) {
  // The sweep walks the whole table, so it waits for 4096 keys and runs at most once per window.
  if (now - lastPurge < window || slots.size() < 4096) return;
  lastPurge = now;
  for (auto it = slots.begin(); it != slots.end();)
    it = now - it->second.start >= window ? slots.erase(it) : std::next(it);
}

void RateLimiter::MakeRoom(double now, double window) {
  for (auto it = slots.begin(); it != slots.end();)
    it = now - it->second.start >= window ? slots.erase(it) : std::next(it);
  if (slots.size() < maxKeys) return;
  // Still full of live windows: the oldest eighth goes, so a flood of new keys costs
  // one pass per eighth of the table rather than one per key.
  std::vector<double> starts;
  starts.reserve(slots.size());
  for (auto& [k, s] : slots) starts.push_back(s.start);
  size_t drop = std::max<size_t>(1, slots.size() / 8);
  // Puts the drop-th smallest start at index drop - 1: with 100000 slots, 12500 go. Starts equal
  // to the cutoff may outnumber that, so the loop below also counts down.
  std::nth_element(starts.begin(), starts.begin() + static_cast<long>(drop - 1), starts.end());
  double cutoff = starts[drop - 1];
  for (auto it = slots.begin(); it != slots.end() && drop > 0;) {
    if (it->second.start <= cutoff) {
      it = slots.erase(it);
      --drop;
    } else {
      ++it;
    }
  }
}

bool RateLimiter::Hit(const std::string& key, int limit, double window, double now) {
  std::lock_guard lock(mutex);
  Purge(now, window);
  auto it = slots.find(key);
  if (it == slots.end()) {
    if (slots.size() >= maxKeys) MakeRoom(now, window);
    it = slots.emplace(key, Slot{}).first;
  }
  auto& s = it->second;
  // A new slot has count 0, so its window opens here; so does one refunded to nothing.
  if (s.count == 0 || now - s.start >= window) {
    s.start = now;
    s.count = 0;
  }
  ++s.count;
  // With limit 5 the sixth hit returns false; refused hits are counted too, without moving the
  // window's start.
  return s.count <= limit;
}

int RateLimiter::Count(const std::string& key, double window, double now) {
  std::lock_guard lock(mutex);
  auto it = slots.find(key);
  if (it == slots.end() || now - it->second.start >= window) return 0;
  return static_cast<int>(it->second.count);
}

void RateLimiter::Refund(const std::string& key, double amount, double window, double now) {
  std::lock_guard lock(mutex);
  auto it = slots.find(key);
  if (it == slots.end() || now - it->second.start >= window) return;
  it->second.count = std::max(0.0, it->second.count - amount);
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

std::size_t RateLimiter::Size() {
  std::lock_guard lock(mutex);
  return slots.size();
}

}  // namespace server
