/*
 * Draws whole numbers from one generator shared by the whole process, or from a replacement
 * function while one is set.
 */
#include "engine/Random.h"

#include <mutex>
#include <random>

namespace engine {
namespace {

struct Source {
  std::mutex mutex;
  std::mt19937 engine{std::random_device{}()};
  std::function<int(int, int)> fixed;
};

Source& TheSource() {
  static Source source;
  return source;
}

}  // namespace

int RandomRange(int minInclusive, int maxExclusive) {
  Source& s = TheSource();
  std::unique_lock lock(s.mutex);
  if (s.fixed) {
    auto fixed = s.fixed;
    // Released before the call, so the function may itself use RandomRange or SetRandomSource
    // without deadlock.
    lock.unlock();
    return fixed(minInclusive, maxExclusive);
  }
  if (maxExclusive <= minInclusive) return minInclusive;
  // The distribution includes its upper bound, hence the -1: 0 and 6 give 0 to 5.
  return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(s.engine);
}

void SetRandomSource(std::function<int(int, int)> source) {
  Source& s = TheSource();
  std::lock_guard lock(s.mutex);
  s.fixed = std::move(source);
}

}  // namespace engine
