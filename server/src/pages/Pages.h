#pragma once
#include <nlohmann/json.hpp>

#include <string>

namespace server {

// Self-contained pages: inline style and script, no outside resources.
std::string LeaderboardPage(const nlohmann::ordered_json& board, const std::string& eventName);
std::string PasswordResetPage(const std::string& organiserContact);
std::string UpdatePage(int buildVersion);
std::string LivePage(const std::string& eventName);

}  // namespace server
