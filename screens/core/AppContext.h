#pragma once
// What lives outside every scene for the whole run: the record, the settings,
// and the runtime with the preference store and the other facilities.
#include "screens/core/Settings.h"
#include "screens/core/UserDataSciptable.h"
#include "engine/Runtime.h"

namespace core {

struct AppContext {
  engine::Runtime* rt = nullptr;
  Settings settings;
  UserDataSciptable userSO;
};

}  // namespace core
