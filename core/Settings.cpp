/*
 * Reads a JSON settings file over the values already in a Settings. It returns false with a
 * message in error when the file can't be read, isn't an object or holds a value of the wrong
 * type.
 */
#include "core/Settings.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

bool LoadSettingsFile(const std::string& path, Settings& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read settings file " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  // With exceptions off, malformed text yields a discarded value, tested next.
  auto j = nlohmann::json::parse(ss.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = "settings file is not a JSON object";
    return false;
  }
  // A missing key counts as success and leaves the field at its former value.
  auto text = [&](const char* key, std::string& field) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_string()) {
      error = std::string("setting ") + key + " must be a string";
      return false;
    }
    field = it->get<std::string>();
    return true;
  };
  // Stops at the first bad key, with earlier fields already written: a numeric publisher fails
  // after service to resetPage are set.
  if (!text("service", out.service) || !text("timeService", out.timeService) ||
      !text("publicTimeService", out.publicTimeService) || !text("resetPage", out.resetPage) ||
      !text("publisher", out.publisher) || !text("organiserPhone", out.organiserPhone) ||
      !text("caBundle", out.caBundle) || !text("deviceIdKey", out.deviceIdKey))
    return false;
  if (auto it = j.find("trialLogin"); it != j.end()) {
    if (!it->is_boolean()) {
      error = "setting trialLogin must be true or false";
      return false;
    }
    out.trialLogin = it->get<bool>();
  }
  return true;
}
