#pragma once
// Reading a driver command's arguments with their types and ranges checked, for
// the driver's ops and a host's own (the window's). A bad argument is thrown as
// BadArgument and answered as {"ok":false,"error":"bad argument: ..."}; nothing a
// line holds makes the driver throw out of the line.
#include <functional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace app {

namespace automation {

using Json = nlohmann::ordered_json;

struct BadArgument : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The argument `key`, which must be there.
std::string Text(const Json& cmd, const char* key);
double Number(const Json& cmd, const char* key, double lowest, double highest);
bool Flag(const Json& cmd, const char* key);
// The argument `key`, or `fallback` when it is not there.
std::string Text(const Json& cmd, const char* key, const std::string& fallback);
double Number(const Json& cmd, const char* key, double lowest, double highest, double fallback);
bool Flag(const Json& cmd, const char* key, bool fallback);

// The reply line of a refused command.
std::string Failure(const std::string& why);
// `op`'s reply line, or a refusal for whatever it throws.
std::string Guarded(const std::function<std::string()>& op);

}  // namespace automation

}  // namespace app
