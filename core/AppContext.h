#pragma once
// What lives outside every scene for the whole run: the record, the settings,
// and the runtime with the preference store and the other facilities.
#include "core/Settings.h"
#include "core/UserDataSciptable.h"
#include "platform/Runtime.h"

struct AppContext {
  platform::Runtime* rt = nullptr;
  Settings settings;
  UserDataSciptable userSO;
};
