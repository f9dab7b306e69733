#include "app/Scenes.h"

void AddHomeTeamManager(Layout&) {}
