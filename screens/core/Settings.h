#pragma once
// Addresses and event settings, read from the settings file; a missing key keeps its default.
#include <string>
#include <vector>

namespace core {

struct Settings {
  std::string service = "http://127.0.0.1:8080";
  std::string timeService = "http://127.0.0.1:8080";
  std::string publicTimeService = "http://127.0.0.1:8080";
  std::string resetPage = "http://127.0.0.1:8080";
  std::string publisher = "http://127.0.0.1:8080";
  std::string organiserPhone = "+919999999999";
  std::string caBundle;
  // The key the app-specific device id is derived with.
  std::string deviceIdKey = "hunt-client-device-id-v1";
  bool trialLogin = false;

  std::string BaseUrl() const { return service + "/zindra2_0_Vivaza/public/api/"; }
  std::string LeaderboardUrl() const { return service + "/zindra2_0_Vivaza/public/admin/leaderboardview"; }
  std::string CurrentTimeUrl() const { return timeService + "/zindra2_0_test/public/api/getCurrentTime"; }
  std::string PublicTimeUrl() const {
    return publicTimeService + "/api/Time/current/coordinate?latitude=22.5726&longitude=88.3639";
  }
  std::string ResetPageUrl() const { return resetPage + "/ZindraPassReset/"; }
  std::string ResetPageUrlTest() const { return resetPage + "/ZindraPassReset"; }
  std::string UpdatePageUrl() const { return publisher + "/home"; }
};

// Reads a JSON object of settings into `out` and returns a readable line for each
// problem. A file that cannot be read or is not a JSON object changes nothing; a
// value of the wrong type leaves its key at the default; unknown keys are named.
std::vector<std::string> LoadSettingsFile(const std::string& path, Settings& out);

}  // namespace core
