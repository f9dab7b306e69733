/*
 * Holds the endpoint names as shared compile-time constants, so a request address is the base URL
 * joined to one of them.
 */
#pragma once

namespace net {

// Endpoint literals of the web service; each URL is the base URL followed directly by one.
namespace Endpoints {
// No literal begins with a slash, so the base URL has to end with the separator. Letter case is
// part of a URL path and must stay as written.
inline constexpr const char* loginUnity = "loginUnity";
inline constexpr const char* getBuildVersion = "getBuildVersion";
inline constexpr const char* logOutUnity = "logOutUnity";
inline constexpr const char* loginUnityTest = "loginUnityTest";
// Team creation posts to this endpoint first and to createAppProfTeamUnity once the player
// confirms.
inline constexpr const char* ValidateTeamData = "ValidateTeamData";
inline constexpr const char* createAppProfTeamUnity = "createAppProfTeamUnity";
inline constexpr const char* ValidateNewTeamData = "ValidateNewTeamData";
inline constexpr const char* editAppProfTeamUnity = "editAppProfTeamUnity";
inline constexpr const char* editDelPlayerUnity = "editDelPlayerUnity";
inline constexpr const char* ValidateSPTestTeam = "ValidateSPTestTeam";
inline constexpr const char* CreateSPTestTeam = "CreateSPTestTeam";
inline constexpr const char* getTeamcurrentlevelUnity = "getTeamcurrentlevelUnity";
inline constexpr const char* sendRiddle = "sendRiddle";
inline constexpr const char* insertLevelData = "insertLevelData";
}  // namespace Endpoints

}  // namespace net
