#pragma once
// The persistent key-value store: integer and text keys, each write durable at once.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

namespace engine {

// A value the store could not write (a full disk, a file it may not change).
// The request cycle turns it into the failure of the screen's exchange.
class PrefsWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Prefs {
 public:
  using Value = std::variant<int, std::string>;
  virtual ~Prefs() = default;
  virtual bool HasKey(const std::string& key) const = 0;
  virtual int GetInt(const std::string& key) const = 0;
  virtual std::string GetString(const std::string& key) const = 0;
  // Each value is durable when the setter returns; one that cannot be stored
  // throws PrefsWriteError and leaves the key as it was.
  virtual void SetInt(const std::string& key, int value) = 0;
  virtual void SetString(const std::string& key, const std::string& value) = 0;
  virtual std::map<std::string, Value> All() const = 0;
  // Writes between the outermost BeginBatch and its EndBatch are committed
  // together at the EndBatch, with one sync instead of one each. Each is
  // readable at once; after a kill inside the batch none of them is stored.
  // EndBatch throws PrefsWriteError when the batch could not be stored (its
  // commit failed, or a write in it or an inner batch did); CancelBatch ends a
  // batch like EndBatch but stores none of it. Either way, nothing of a failed
  // batch is stored.
  virtual void BeginBatch() {}
  virtual void EndBatch() {}
  virtual void CancelBatch() {}
};

// A typed read of stored values: 0 or "" for a key that is missing or holds the other kind.
template <typename T>
T ValueOf(const std::map<std::string, Prefs::Value>& values, const std::string& key) {
  const auto it = values.find(key);
  const T* v = it == values.end() ? nullptr : std::get_if<T>(&it->second);
  return v ? *v : T();
}

// A batch for the lifetime of a scope: Commit stores it (or throws
// PrefsWriteError); a scope left without Commit, by an exception or an early
// return, stores none of it.
class PrefsBatch {
 public:
  explicit PrefsBatch(Prefs& prefs) : prefs_(prefs) { prefs_.BeginBatch(); }
  ~PrefsBatch() {
    if (open_) prefs_.CancelBatch();
  }
  PrefsBatch(const PrefsBatch&) = delete;
  PrefsBatch& operator=(const PrefsBatch&) = delete;
  void Commit() {
    if (!open_) return;
    open_ = false;
    prefs_.EndBatch();
  }

 private:
  Prefs& prefs_;
  bool open_ = true;
};

}  // namespace engine
