#pragma once
#include "HuntStore.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace hunt {

// True when args[0] names an organiser's command.
bool IsAdminCommand(const std::string& name);
// Runs one organiser's command on the store; returns the exit status.
int RunAdminCommand(HuntStore& store, const std::vector<std::string>& args, std::istream& in,
                    std::ostream& out, std::ostream& err);

}  // namespace hunt
