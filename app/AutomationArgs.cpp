/*
 * Checks a command's arguments in two layers: finding the key, then testing its type and range.
 * The required and the fallback overloads share the same As... checks, which throw BadArgument
 * naming the key, and Guarded turns whatever is thrown into a reply line.
 */
#include "app/AutomationArgs.h"

#include <cmath>
#include <cstdio>

namespace app {

namespace automation {
namespace {

// The pointer leads into `cmd`, so it is good only while `cmd` lives unchanged.
const Json* Find(const Json& cmd, const char* key) {
  if (!cmd.is_object()) return nullptr;
  auto it = cmd.find(key);
  return it == cmd.end() ? nullptr : &*it;
}

const Json& Required(const Json& cmd, const char* key) {
  const Json* v = Find(cmd, key);
  if (!v) throw BadArgument(std::string(key) + " is missing");
  return *v;
}

std::string AsText(const Json& v, const char* key) {
  if (!v.is_string()) throw BadArgument(std::string(key) + " must be a string");
  return v.get<std::string>();
}

// Ten digits write 1e7 as 10000000, where plain %g would give 1e+07.
std::string Figure(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", x);
  return text;
}

double AsNumber(const Json& v, const char* key, double lowest, double highest) {
  // A value that is not a number becomes NAN, so the isfinite test below refuses it along with
  // infinities. Both bounds are allowed values.
  const double x = v.is_number() ? v.get<double>() : NAN;
  if (!std::isfinite(x) || x < lowest || x > highest)
    throw BadArgument(std::string(key) + " must be a number from " + Figure(lowest) + " to " +
                      Figure(highest));
  return x;
}

bool AsFlag(const Json& v, const char* key) {
  if (!v.is_boolean()) throw BadArgument(std::string(key) + " must be true or false");
  return v.get<bool>();
}

}  // namespace

std::string Text(const Json& cmd, const char* key) { return AsText(Required(cmd, key), key); }
double Number(const Json& cmd, const char* key, double lowest, double highest) {
  return AsNumber(Required(cmd, key), key, lowest, highest);
}
bool Flag(const Json& cmd, const char* key) { return AsFlag(Required(cmd, key), key); }

// The fallback stands in for an absent key only; a key that is present with the wrong type, null
// included, is still refused.
std::string Text(const Json& cmd, const char* key, const std::string& fallback) {
  const Json* v = Find(cmd, key);
  return v ? AsText(*v, key) : fallback;
}
double Number(const Json& cmd, const char* key, double lowest, double highest, double fallback) {
  const Json* v = Find(cmd, key);
  return v ? AsNumber(*v, key, lowest, highest) : fallback;
}
bool Flag(const Json& cmd, const char* key, bool fallback) {
  const Json* v = Find(cmd, key);
  return v ? AsFlag(*v, key) : fallback;
}

std::string Failure(const std::string& why) {
  return Json{{"ok", false}, {"error", why}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Guarded(const std::function<std::string()>& op) {
  try {
    // BadArgument derives from std::exception, so its handler has to come first to keep its own
    // prefix.
    return op();
  } catch (const BadArgument& e) {
    return Failure(std::string("bad argument: ") + e.what());
  } catch (const std::exception& e) {
    return Failure(std::string("failed: ") + e.what());
  } catch (...) {
    return Failure("failed");
  }
}

}  // namespace automation

}  // namespace app
