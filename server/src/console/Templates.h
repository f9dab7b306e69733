#pragma once
// The console's pages: mustache templates (libmstch) filled from JSON values. Every value is
// escaped for HTML when it is put into a page; only `body`, a page already rendered, is not.
#include <nlohmann/json.hpp>

#include <string>

namespace server {

// The page `name` with `context`, inside the console's frame (nav, organiser, flash).
std::string RenderPage(const std::string& name, const nlohmann::ordered_json& context);
// One template alone (for pages outside the frame).
std::string RenderTemplate(const std::string& name, const nlohmann::ordered_json& context);
const std::string& ConsoleCss();
const std::string& BoardScript();

}  // namespace server
