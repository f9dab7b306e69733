#pragma once
#include "store/HuntStore.h"

#include <string>

namespace server {

// Demo accounts, teams and riddles for levels 4 to 10 (see the README).
void SeedDemo(HuntStore& store, const std::string& password);

}  // namespace server
