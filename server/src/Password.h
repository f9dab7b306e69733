#pragma once
#include <mutex>
#include <string>
#include <unordered_map>

namespace hunt {

// Stored form: "pbkdf2-sha256$ITERATIONS$SALT_HEX$HASH_HEX".
std::string HashPassword(const std::string& password, int iterations);
bool VerifyPassword(const std::string& password, const std::string& stored);
// Spends the same work as a verification, so unknown accounts answer as slowly.
void BurnPasswordWork(const std::string& password, int iterations);

// A session's secret: 32 random bytes, hex. Only its hash is stored.
std::string NewSessionToken();
std::string TokenHash(const std::string& token);

// Wrong passwords per key in fixed windows. A check takes its slot before the
// key derivation and a failure keeps it, so checks that run at once cannot
// pass the limit together. Thread-safe.
class AttemptLimiter {
 public:
  AttemptLimiter(int maxFailures, double seconds) : limit(maxFailures), window(seconds) {}
  // Takes a slot; false when the key's failures and checks in flight fill the window.
  bool Begin(const std::string& key, double now);
  // Ends a check that Begin let through: a failure is counted, a success clears the key.
  void End(const std::string& key, bool ok);
  // Ends a check that Begin let through without counting it either way.
  void Cancel(const std::string& key);
  // Forgets the failures of every key that starts with `prefix`; returns how many keys had some.
  int Clear(const std::string& prefix);
  // True when a key that starts with `prefix` is refused now.
  bool Blocked(const std::string& prefix, double now);

 private:
  struct Slot {
    double start = 0;
    int failures = 0, inFlight = 0;
  };
  void Purge(double now);
  const int limit;
  const double window;
  std::mutex mutex;
  std::unordered_map<std::string, Slot> slots;
  double lastPurge = 0;
};

}  // namespace hunt
