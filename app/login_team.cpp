#include "app/Scenes.h"

platform::Panel* AddLoginTeamCreation(Layout& ui) { return ui.Panel("CreateTeamScript._teamCreatePanel", nullptr, {0, 0, 390, 844}, "sheet", false); }
