#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

// Stored form: "pbkdf2-sha256$ITERATIONS$SALT_HEX$HASH_HEX".
std::string HashPassword(const std::string& password, int iterations);
bool VerifyPassword(const std::string& password, const std::string& stored);
// The iterations a stored hash was derived with; 0 when it is not one of ours.
int HashIterations(const std::string& stored);
// Seconds one derivation of `iterations` takes on this machine now (one is made).
double DerivationSeconds(int iterations);
// What the sign-ins' pool allows, as the service says at start: a derivation of `seconds` on each
// of `threads` threads (one per core).
std::string SignInCapacity(double seconds, int iterations, unsigned threads);
// Spends the same work as a verification, so unknown accounts answer as slowly.
void BurnPasswordWork(const std::string& password, int iterations);

// A session's secret: 32 random bytes, hex. Only its hash is stored.
std::string NewSessionToken();
std::string TokenHash(const std::string& token);

// Wrong passwords per key in fixed windows. A check takes its place before
// the key derivation, so checks that run at once cannot pass the limit
// together; a check still running is no failure, though: while the failures
// and the checks in flight fill the window, a new check waits for one of them
// to end instead of being refused. Thread-safe.
class AttemptLimiter {
 public:
  enum class Admit { yes, no, wait };

  AttemptLimiter(int maxFailures, double seconds, double maxWaitSeconds = 30)
      : limit(maxFailures), window(seconds), maxWait(maxWaitSeconds) {}
  // True when the failures of exactly this key fill its window; takes no place.
  bool Refuses(const std::string& key, double now);
  // Takes a place when there is one; `wait` while checks in flight fill the window.
  Admit TryBegin(const std::string& key, double now);
  // TryBegin, waiting (up to maxWait seconds of real time) while it says `wait`.
  // False when the failures fill the window.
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
  Slot& Current(const std::string& key, double now);
  const int limit;
  const double window, maxWait;
  std::mutex mutex;
  std::condition_variable ended;
  std::unordered_map<std::string, Slot> slots;
  double lastPurge = 0;
};

}  // namespace server
