/*
 * Reads the whole settings file, parses it and copies known keys over the values already in the
 * given Settings. Problems are collected as lines of text, so one bad key does not stop the others
 * from being applied.
 */
#include "screens/core/Settings.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace core {

std::vector<std::string> LoadSettingsFile(const std::string& path, Settings& out) {
  std::vector<std::string> problems;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    problems.push_back("cannot read settings file " + path + "; built-in settings used");
    return problems;
  }
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
  std::fclose(in);
  // The false turns exceptions off: bad syntax gives a discarded value, which the next test
  // catches along with valid JSON that is not an object, such as a list.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    problems.push_back("settings file " + path + " is not a JSON object; built-in settings used");
    return problems;
  }
  // Ties each key to the field it fills. A new text setting needs an entry here, or its key is
  // reported as unknown.
  std::pair<const char*, std::string*> texts[] = {
      {"service", &out.service},
      {"timeService", &out.timeService},
      {"publicTimeService", &out.publicTimeService},
      {"resetPage", &out.resetPage},
      {"publisher", &out.publisher},
      {"organiserPhone", &out.organiserPhone},
      {"caBundle", &out.caBundle},
      {"deviceIdKey", &out.deviceIdKey},
  };
  for (const auto& [key, value] : j.items()) {
    bool known = false;
    for (auto& [name, field] : texts) {
      if (key != name) continue;
      known = true;
      if (value.is_string())
        *field = value.get<std::string>();
      else
        problems.push_back("setting " + key + " must be a text; built-in value kept");
    }
    // Handled outside the table, whose entries point at strings, because this field is a bool.
    if (key == "trialLogin") {
      known = true;
      if (value.is_boolean())
        out.trialLogin = value.get<bool>();
      else
        problems.push_back("setting trialLogin must be true or false; built-in value kept");
    }
    if (!known) problems.push_back("unknown setting " + key + " ignored");
  }
  return problems;
}

}  // namespace core
