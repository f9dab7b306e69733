#include "app/Scenes.h"

void AddHomeEventManager(Layout&) {}
