#pragma once
// The active scene's element tree as the page's script reads it (page.js render): a JSON
// array of one object per element sent, parents before their children, siblings in drawing
// order. Written straight out, members in the order of their names, as an object of
// nlohmann's JSON (a std::map) writes them: a new screen's frame on a slow phone wrote
// dozens of map-based documents.
#include <functional>
#include <string>

#include "engine/Scene.h"

namespace page {

// `picture`: the page's id of the picture a button or an image shows (0: none); asked
// in the order the elements are written.
std::string SceneJson(const engine::Scene& scene, const std::function<int(const engine::Element&)>& picture);

// The style hint the table has for the element: its own, or its kind's plain one
// (the page also keeps the element's own hint, for what it draws beyond the table).
std::string KnownStyle(const engine::Element& e);

}  // namespace page
