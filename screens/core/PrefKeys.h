#pragma once

namespace core {

// The keys of the preference store. Values stored by one version of the app are
// found by the next only under these exact keys.
namespace PrefKeys {
inline constexpr const char* loginStatus = "loginStatus";            // int
inline constexpr const char* RegEnded = "RegEnded";                  // int
inline constexpr const char* teamName = "teamName";                  // text
inline constexpr const char* teamPos = "teamPos";                    // text
inline constexpr const char* prefCurrentLevel = "prefCurrentLevel";  // text
inline constexpr const char* fetchCL = "fetchCL";                    // int
inline constexpr const char* l3u0GeneratedImg = "l3u0GeneratedImg";  // text
inline constexpr const char* prefrImageUrl = "prefrImageUrl";        // text
inline constexpr const char* prefrAnswer = "prefrAnswer";            // text
inline constexpr const char* prefrQRdata = "prefrQRdata";            // text
inline constexpr const char* prefPname = "prefPname";                // text
inline constexpr const char* prefPphone = "prefPphone";              // text
inline constexpr const char* prefTeamPos = "prefTeamPos";            // text
inline constexpr const char* prefTeamName = "prefTeamName";          // text
inline constexpr const char* prefCapId = "prefCapId";                // text
inline constexpr const char* prefP1p = "prefP1p";                    // text, slots 1 to 5
inline constexpr const char* prefP2p = "prefP2p";
inline constexpr const char* prefP3p = "prefP3p";
inline constexpr const char* prefP4p = "prefP4p";
inline constexpr const char* prefP5p = "prefP5p";
inline constexpr const char* prefP1n = "prefP1n";
inline constexpr const char* prefP2n = "prefP2n";
inline constexpr const char* prefP3n = "prefP3n";
inline constexpr const char* prefP4n = "prefP4n";
inline constexpr const char* prefP5n = "prefP5n";
inline constexpr const char* prefYTLink = "prefYTLink";  // text
}  // namespace PrefKeys

}  // namespace core
