/*
 * Hashes and checks passwords, makes session tokens, and limits wrong attempts per key.
 * HashPassword writes the text that ReadStored takes apart for VerifyPassword and HashIterations,
 * so writer and parser must change together. Derive does the slow work for hashing, verifying and
 * BurnPasswordWork alike. The limiter keeps a slot per key under one mutex: whoever TryBegin or
 * Begin lets in must call End or Cancel once with the same key, or its place stays taken and
 * waiters are not woken.
 */
#include "store/Password.h"

#include "store/Text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

namespace server {

namespace {
constexpr int saltBytes = 16;
constexpr int hashBytes = 32;

std::string Hex(const unsigned char* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    // High half first: 0x4f gives 4 and 15, written "4f".
    s.push_back(digits[p[i] >> 4]);
    s.push_back(digits[p[i] & 15]);
  }
  return s;
}

// Takes lower-case digits only, as Hex writes them. On failure `out` may hold the bytes read so
// far, so the result must be tested first.
bool Unhex(const std::string& s, std::vector<unsigned char>& out) {
  if (s.size() % 2) return false;
  auto v = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    int a = v(s[i]), b = v(s[i + 1]);
    if (a < 0 || b < 0) return false;
    out.push_back(static_cast<unsigned char>(a * 16 + b));
  }
  return true;
}

// `out` needs room for hashBytes bytes.
void Derive(const std::string& password, const unsigned char* salt, size_t saltLen, int iterations,
            unsigned char* out) {
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltLen),
                        iterations, EVP_sha256(), hashBytes, out) != 1)
    throw std::runtime_error("key derivation failed");
}
}  // namespace

std::string HashPassword(const std::string& password, int iterations) {
  unsigned char salt[saltBytes];
  // A fresh salt makes two hashes of one password differ, so stored strings cannot be compared
  // with each other; VerifyPassword has to derive again.
  if (RAND_bytes(salt, saltBytes) != 1) throw std::runtime_error("no random bytes");
  unsigned char hash[hashBytes];
  Derive(password, salt, saltBytes, iterations, hash);
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + Hex(salt, saltBytes) + "$" +
         Hex(hash, hashBytes);
}

namespace {
struct StoredHash {
  int iterations = 0;
  std::vector<unsigned char> salt, hash;
};

std::optional<StoredHash> ReadStored(const std::string& stored) {
  const std::string tag = "pbkdf2-sha256$";
  if (stored.rfind(tag, 0) != 0) return std::nullopt;
  auto p1 = stored.find('$', tag.size());
  if (p1 == std::string::npos) return std::nullopt;
  auto p2 = stored.find('$', p1 + 1);
  if (p2 == std::string::npos) return std::nullopt;
  // The tag is 14 characters long, so in "pbkdf2-sha256$1000$..." p1 is 18 and the count is the 4
  // characters from 14.
  auto iterations = ParseInt(std::string_view(stored).substr(tag.size(), p1 - tag.size()));
  StoredHash h;
  // The upper bound keeps the cast to int in range and caps the work a stored string can ask for.
  // The size test lets VerifyPassword compare hashBytes bytes without reading past the end.
  if (!iterations || *iterations < 1 || *iterations > 10000000 ||
      !Unhex(stored.substr(p1 + 1, p2 - p1 - 1), h.salt) || !Unhex(stored.substr(p2 + 1), h.hash) ||
      h.hash.size() != hashBytes)
    return std::nullopt;
  h.iterations = static_cast<int>(*iterations);
  return h;
}
}  // namespace

bool VerifyPassword(const std::string& password, const std::string& stored) {
  auto h = ReadStored(stored);
  if (!h) return false;
  unsigned char hash[hashBytes];
  // Count and salt come from the stored string, so hashes made with another count still verify.
  Derive(password, h->salt.data(), h->salt.size(), h->iterations, hash);
  // The comparison takes the same time wherever the bytes differ, unlike memcmp.
  return CRYPTO_memcmp(hash, h->hash.data(), hashBytes) == 0;
}

int HashIterations(const std::string& stored) {
  auto h = ReadStored(stored);
  return h ? h->iterations : 0;
}

double DerivationSeconds(int iterations) {
  const auto start = std::chrono::steady_clock::now();
  BurnPasswordWork("a password of usual length", iterations);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string SignInCapacity(double seconds, int iterations, unsigned threads) {
  // 4 threads at 0.25 s each give 16 a second, 960 a minute.
  const double perSecond = seconds > 0 ? threads / seconds : 0;
  char line[320];
  std::snprintf(line, sizeof line,
                "a sign-in's key derivation (%d PBKDF2 iterations) takes %.0f ms here: %u core%s allow%s about "
                "%.0f sign-ins a second (%.0f a minute)%s",
                iterations, seconds * 1000, threads, threads == 1 ? "" : "s", threads == 1 ? "s" : "", perSecond,
                perSecond * 60, threads < 4 ? "; a city start wants 4 cores or more" : "");
  return line;
}

void BurnPasswordWork(const std::string& password, int iterations) {
  // The hash is dropped and only the time matters, so the salt need not be random.
  unsigned char salt[saltBytes] = {};
  unsigned char hash[hashBytes];
  Derive(password, salt, saltBytes, iterations, hash);
}

std::string NewSessionToken() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  return Hex(bytes, sizeof bytes);
}

// Unsalted and fast, so a token gives the same 64 hex digits each time and can be looked up by
// them.
std::string TokenHash(const std::string& token) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(token.data(), token.size(), digest, &n, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("digest failed");
  return Hex(digest, n);
}

// Call with the mutex held. Sweeps at most once per window, and only from 4096 slots on. Slots
// with checks in flight stay, because End must still find them.
void AttemptLimiter::Purge(double now) {
  if (slots.size() < 4096 || now - lastPurge < window) return;
  lastPurge = now;
  for (auto it = slots.begin(); it != slots.end();)
    it = it->second.inFlight == 0 && now - it->second.start >= window ? slots.erase(it) : std::next(it);
}

AttemptLimiter::Slot& AttemptLimiter::Current(const std::string& key, double now) {
  Purge(now);
  auto [it, fresh] = slots.try_emplace(key);
  Slot& s = it->second;
  if (fresh || now - s.start >= window) {
    // Only the failures start afresh. inFlight is kept, since those checks still hold their
    // places.
    s.start = now;
    s.failures = 0;
  }
  return s;
}

bool AttemptLimiter::Refuses(const std::string& key, double now) {
  if (limit <= 0) return false;
  std::lock_guard lock(mutex);
  // find, not Current, so that asking about a key creates no slot.
  auto it = slots.find(key);
  return it != slots.end() && now - it->second.start < window && it->second.failures >= limit;
}

AttemptLimiter::Admit AttemptLimiter::TryBegin(const std::string& key, double now) {
  if (limit <= 0) return Admit::yes;
  std::lock_guard lock(mutex);
  Slot& s = Current(key, now);
  // Failures alone are final, places in flight are not: with a limit of 5, 3 failures and 2 in
  // flight give `wait`, 5 failures give `no`.
  if (s.failures >= limit) return Admit::no;
  if (s.failures + s.inFlight >= limit) return Admit::wait;
  ++s.inFlight;
  return Admit::yes;
}

bool AttemptLimiter::Begin(const std::string& key, double now) {
  if (limit <= 0) return true;
  std::unique_lock lock(mutex);
  // Set once before the loop, so wake-ups meant for other keys do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxWait);
  for (;;) {
    // Looked up again each round: waiting releases the mutex, and a Purge meanwhile may have
    // erased the slot.
    Slot& s = Current(key, now);
    if (s.failures >= limit) return false;
    if (s.failures + s.inFlight < limit) {
      ++s.inFlight;
      return true;
    }
    if (ended.wait_until(lock, deadline) == std::cv_status::timeout) return false;
  }
}

void AttemptLimiter::End(const std::string& key, bool ok) {
  if (limit <= 0) return;
  {
    std::lock_guard lock(mutex);
    auto it = slots.find(key);
    if (it == slots.end()) return;
    if (it->second.inFlight > 0) --it->second.inFlight;
    if (ok)
      it->second.failures = 0;
    else
      ++it->second.failures;
  }
  // All keys share one condition variable, so every waiter must wake and look at its own slot.
  ended.notify_all();
}

void AttemptLimiter::Cancel(const std::string& key) {
  if (limit <= 0) return;
  {
    std::lock_guard lock(mutex);
    auto it = slots.find(key);
    if (it != slots.end() && it->second.inFlight > 0) --it->second.inFlight;
  }
  ended.notify_all();
}

// Leaves inFlight alone: checks still running report through End as usual. An empty prefix matches
// every key.
int AttemptLimiter::Clear(const std::string& prefix) {
  int cleared = 0;
  {
    std::lock_guard lock(mutex);
    for (auto& [key, s] : slots)
      if (key.compare(0, prefix.size(), prefix) == 0 && s.failures > 0) {
        s.failures = 0;
        ++cleared;
      }
  }
  ended.notify_all();
  return cleared;
}

bool AttemptLimiter::Blocked(const std::string& prefix, double now) {
  if (limit <= 0) return false;
  std::lock_guard lock(mutex);
  // The map has no order to search a prefix by, so this walks the slots under the lock.
  for (auto& [key, s] : slots)
    if (key.compare(0, prefix.size(), prefix) == 0 && now - s.start < window && s.failures >= limit)
      return true;
  return false;
}

}  // namespace server
