#include "app/Scenes.h"

void AddHomeLogOut(Layout&) {}
