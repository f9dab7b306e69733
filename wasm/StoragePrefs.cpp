// The preference store in the page origin's local storage: every value in one JSON
// object under one key, so that a batch lands with one write or not at all.
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "wasm/WebBridge.h"
#include "wasm/Facilities.h"

namespace wasm {
using namespace engine;
namespace {

using Doc = nlohmann::json;

class WebPrefs final : public Prefs {
 public:
  explicit WebPrefs(std::string storageKey) : key_(std::move(storageKey)) { Load(); }

  bool HasKey(const std::string& key) const override { return values_.count(key) || unknown_.count(key); }
  int GetInt(const std::string& key) const override { return ValueOf<int>(values_, key); }
  std::string GetString(const std::string& key) const override { return ValueOf<std::string>(values_, key); }
  void SetInt(const std::string& key, int value) override { Put(key, value); }
  void SetString(const std::string& key, const std::string& value) override { Put(key, value); }

  std::map<std::string, Value> All() const override {
    std::map<std::string, Value> out = values_;
    for (const auto& key : unknown_) out.emplace(key, std::string());
    return out;
  }

  void BeginBatch() override {
    if (batchDepth_++ > 0) return;
    failed_.clear();
    before_ = {values_, unknown_};
  }
  void EndBatch() override { CloseBatch(false); }
  void CancelBatch() override { CloseBatch(true); }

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

  struct State {
    std::map<std::string, Value> values;
    std::set<std::string> unknown;
  };

  // Inside a batch the write waits for the batch's end; outside, a write the
  // page's storage refuses leaves the key as it was.
  void Put(const std::string& key, Value value) {
    if (batchDepth_ > 0) {
      unknown_.erase(key);
      values_[key] = std::move(value);
      return;
    }
    State before{values_, unknown_};
    unknown_.erase(key);
    values_[key] = std::move(value);
    if (std::string why = Store(); !why.empty()) {
      values_ = std::move(before.values);
      unknown_ = std::move(before.unknown);
      Fail("cannot store " + key + ": " + why);
    }
  }

  void CloseBatch(bool cancel) {
    if (batchDepth_ == 0) return;
    if (cancel && failed_.empty()) failed_ = "the batch was abandoned";
    if (--batchDepth_ > 0) return;
    std::string error = std::exchange(failed_, std::string());
    if (error.empty())
      if (std::string why = Store(); !why.empty()) error = "batch not stored: " + why;
    if (error.empty()) return;
    // Nothing of a failed batch is stored, nor kept.
    values_ = std::move(before_.values);
    unknown_ = std::move(before_.unknown);
    if (!cancel) Fail(error);
  }

  [[noreturn]] static void Fail(const std::string& error) {
    Log("Prefs: " + error);
    throw PrefsWriteError("preference store: " + error);
  }

  // Writes every value with one setItem; returns the browser's reason when it refuses.
  std::string Store() const {
    Doc doc = Doc::object();
    for (const auto& [key, v] : values_) {
      if (const int* i = std::get_if<int>(&v))
        doc[key] = *i;
      else
        doc[key] = std::get<std::string>(v);
    }
    for (const auto& key : unknown_) doc[key] = nullptr;
    const std::string text = doc.dump(-1, ' ', false, Doc::error_handler_t::replace);
    char* why = hunt_storage_set(key_.c_str(), text.c_str());
    if (!why) return {};
    std::string reason = why;
    std::free(why);
    return reason.empty() ? std::string("refused") : reason;
  }

  std::string key_;
  std::map<std::string, Value> values_;
  std::set<std::string> unknown_;
  int batchDepth_ = 0;
  std::string failed_;  // why the open batch cannot be stored
  State before_;        // the values when the outermost batch began
};

}  // namespace

std::unique_ptr<Prefs> OpenWebPrefs(const std::string& storageKey) {
  return std::make_unique<WebPrefs>(storageKey);
}

}  // namespace wasm
