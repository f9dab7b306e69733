#include "app/Scenes.h"

void AddLoginTeamCreation(Layout&) {}
