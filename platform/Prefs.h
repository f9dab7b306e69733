#pragma once
// The persistent key-value store: integer and text keys, each write durable at once.
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace platform {

class Prefs {
 public:
  using Value = std::variant<int, std::string>;
  virtual ~Prefs() = default;
  virtual bool HasKey(const std::string& key) const = 0;
  virtual int GetInt(const std::string& key) const = 0;
  virtual std::string GetString(const std::string& key) const = 0;
  virtual void SetInt(const std::string& key, int value) = 0;
  virtual void SetString(const std::string& key, const std::string& value) = 0;
  virtual std::map<std::string, Value> All() const = 0;
  // Writes between the outermost BeginBatch and its EndBatch are committed
  // together at the EndBatch, with one sync instead of one each. Each is
  // readable at once; after a kill inside the batch none of them is stored.
  virtual void BeginBatch() {}
  virtual void EndBatch() {}
};

// A batch for the lifetime of a scope.
class PrefsBatch {
 public:
  explicit PrefsBatch(Prefs& prefs) : prefs_(prefs) { prefs_.BeginBatch(); }
  ~PrefsBatch() { prefs_.EndBatch(); }
  PrefsBatch(const PrefsBatch&) = delete;
  PrefsBatch& operator=(const PrefsBatch&) = delete;

 private:
  Prefs& prefs_;
};

}  // namespace platform
