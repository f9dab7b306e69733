#include "app/Scenes.h"

void AddHomeWebView(Layout&) {}
