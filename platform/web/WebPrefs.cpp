// The preference store in the page origin's local storage: every value in one JSON
// object under one key, so that a batch lands with one write or not at all.
#include <climits>
#include <cstdlib>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "platform/web/WebBridge.h"
#include "platform/web/WebFacilities.h"

namespace platform {
namespace {

using Doc = nlohmann::json;

class WebPrefs final : public Prefs {
 public:
  explicit WebPrefs(std::string storageKey) : key_(std::move(storageKey)) { Load(); }

  bool HasKey(const std::string& key) const override { return values_.count(key) || unknown_.count(key); }
  int GetInt(const std::string& key) const override {
    auto it = values_.find(key);
    const int* v = it == values_.end() ? nullptr : std::get_if<int>(&it->second);
    return v ? *v : 0;
  }
  std::string GetString(const std::string& key) const override {
    auto it = values_.find(key);
    const std::string* v = it == values_.end() ? nullptr : std::get_if<std::string>(&it->second);
    return v ? *v : std::string();
  }
  void SetInt(const std::string& key, int value) override { Put(key, value); }
  void SetString(const std::string& key, const std::string& value) override { Put(key, value); }

  std::map<std::string, Value> All() const override {
    std::map<std::string, Value> out = values_;
    for (const auto& key : unknown_) out.emplace(key, std::string());
    return out;
  }

  void BeginBatch() override { ++batchDepth_; }
  void EndBatch() override {
    if (batchDepth_ == 0 || --batchDepth_ > 0) return;
    if (dirty_) Store("batch");
  }

 private:
  // A value the user edited into something else than a whole number in range or a
  // text is a key of no known kind: it exists and reads as 0 and as "", as a
  // damaged row of the native store does.
  void Load() {
    char* raw = hunt_storage_get(key_.c_str());
    if (!raw) return;
    const Doc doc = Doc::parse(raw, nullptr, /*allow_exceptions=*/false);
    std::free(raw);
    if (!doc.is_object()) {
      Log("Prefs: stored values are unreadable; starting with none");
      return;
    }
    for (const auto& [key, v] : doc.items()) {
      if (v.is_number_integer() && v.get<std::int64_t>() >= INT_MIN && v.get<std::int64_t>() <= INT_MAX)
        values_[key] = static_cast<int>(v.get<std::int64_t>());
      else if (v.is_string())
        values_[key] = v.get<std::string>();
      else
        unknown_.insert(key);
    }
  }

  void Put(const std::string& key, Value value) {
    unknown_.erase(key);
    values_[key] = std::move(value);
    dirty_ = true;
    if (batchDepth_ == 0) Store(key);
  }

  void Store(const std::string& what) {
    Doc doc = Doc::object();
    for (const auto& [key, v] : values_) {
      if (const int* i = std::get_if<int>(&v))
        doc[key] = *i;
      else
        doc[key] = std::get<std::string>(v);
    }
    for (const auto& key : unknown_) doc[key] = nullptr;
    const std::string text = doc.dump(-1, ' ', false, Doc::error_handler_t::replace);
    if (char* why = hunt_storage_set(key_.c_str(), text.c_str())) {
      Log("Prefs: write of " + what + " failed: " + why);
      std::free(why);
      return;
    }
    dirty_ = false;
  }

  std::string key_;
  std::map<std::string, Value> values_;
  std::set<std::string> unknown_;
  int batchDepth_ = 0;
  bool dirty_ = false;
};

}  // namespace

std::unique_ptr<Prefs> OpenWebPrefs(const std::string& storageKey) {
  return std::make_unique<WebPrefs>(storageKey);
}

}  // namespace platform
