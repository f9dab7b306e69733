#pragma once
// End-to-end helpers: the real huntserver on a free loopback port with its own
// database, and the real client spoken to through the automation driver: the
// native huntclient, or with HUNT_E2E_CLIENT=web the WebAssembly page in headless
// Chromium through scripts/web-client.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/Child.h"
#include "support/TestRuntime.h"

namespace testing_support {

using Json = nlohmann::ordered_json;

inline bool WebClient() {
  const char* v = std::getenv("HUNT_E2E_CLIENT");
  return v && std::string(v) == "web";
}

// Why the chosen client cannot run on this machine (no Chromium, no web build);
// empty when it can.
inline const std::string& ClientMissing() {
  static const std::string why = [] {
    if (!WebClient()) return std::string();
    Child check({HUNT_WEB_CLIENT_BIN, "--check"}, true);
    std::string text;
    for (bool eof = false; !eof;) text += check.ReadLine(&eof, 60000);
    if (check.Wait() == 0) return std::string();
    return text.empty() ? std::string("scripts/web-client --check failed (is node installed?)")
                        : "web client: " + text;
  }();
  return why;
}

// The origin the web client's page is served from: one for the whole test
// program, started before any service, so that a service can be told to allow
// it and two launches of the page share its storage.
inline const std::string& WebPageOrigin() {
  static std::unique_ptr<Child> server;
  static const std::string origin = [] {
    server = std::make_unique<Child>(std::vector<std::string>{HUNT_WEB_CLIENT_BIN, "--serve"}, true);
    const std::string line = server->ReadLine(nullptr, 60000);
    if (line.rfind("origin ", 0) != 0) throw std::runtime_error("web-client --serve did not start: " + line);
    return line.substr(7);
  }();
  return origin;
}

// The headers a scripted peer of a test answers with so that the web client's
// page, on its own origin, may read its replies; none for the native client.
inline std::vector<std::pair<std::string, std::string>> WebPageCorsHeaders() {
  if (!WebClient()) return {};
  return {{"Access-Control-Allow-Origin", WebPageOrigin()}, {"Access-Control-Allow-Credentials", "true"}};
}

// The reference service on 127.0.0.1 and a free port, demo data seeded.
class E2EServer {
 public:
  explicit E2EServer(const std::string& clock = "2022-12-18 12:30:00", std::vector<std::string> extra = {},
                     bool demo = true)
      : dir_("server") {
    std::vector<std::string> argv = {HUNT_SERVER_BIN,   "--port",           "0",   "--db",
                                     dir_.path() + "/hunt.db", "--kdf-iterations", "1000"};
    if (!clock.empty()) argv.insert(argv.end(), {"--clock", clock});
    if (demo) argv.push_back("--demo");
    if (WebClient()) argv.insert(argv.end(), {"--allow-origin", WebPageOrigin()});
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv_ = std::move(argv);
    Start();
  }
  int port() const { return port_; }
  // The organiser's console's port, when started with --console-port.
  int consolePort() const { return consolePort_; }
  // The service goes away: from here on its port refuses connections.
  void Stop() { child_->Stop(); }
  // The service comes back on the same port with the same database.
  void Restart() {
    Stop();
    argv_[2] = std::to_string(port_);
    Start();
  }
  // The same, its clock started at another time.
  void RestartAt(const std::string& clock) {
    auto at = std::find(argv_.begin(), argv_.end(), "--clock");
    if (at == argv_.end()) argv_.insert(argv_.end(), {"--clock", clock});
    else *(at + 1) = clock;
    Restart();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& dir() const { return dir_; }

 private:
  // The first start takes a free port below the kernel's range for outgoing
  // connections: once stopped, the port cannot be taken by another test's
  // outgoing connection before Restart binds it again.
  void Start() {
    const bool fresh = port_ == 0;
    std::string line;
    for (int attempt = 0; attempt < (fresh ? 32 : 1); ++attempt) {
      if (fresh) argv_[2] = std::to_string(FixedPortCandidate());
      child_ = std::make_unique<Child>(argv_, true);
      line = child_->ReadLine();
      // With --console-port the console's port is told first.
      if (line.rfind("console port ", 0) == 0) {
        consolePort_ = std::stoi(line.substr(13));
        line = child_->ReadLine();
      }
      if (line.rfind("port ", 0) == 0) {
        port_ = std::stoi(line.substr(5));
        return;
      }
    }
    throw std::runtime_error("huntserver did not start: " + line);
  }

  // A port in [10000, the ephemeral range's start), or 0 (any free one) when
  // that range is empty.
  static int FixedPortCandidate() {
    int low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    if (low <= 10001) return 0;
    static std::mt19937 pick{std::random_device{}()};
    return std::uniform_int_distribution<int>(10000, low - 1)(pick);
  }

  TempDir dir_;
  std::vector<std::string> argv_;
  std::unique_ptr<Child> child_;
  int port_ = 0;
  int consolePort_ = 0;
};

// Signs the player in `times` more times from other devices, straight to the
// service; returns how many it accepted.
inline int SignInElsewhere(const E2EServer& server, const std::string& phone, const std::string& password,
                           int times) {
  int accepted = 0;
  for (int i = 0; i < times; ++i) {
    httplib::Client http("127.0.0.1", server.port());
    auto r = http.Post("/zindra2_0_Vivaza/public/api/loginUnity",
                       httplib::Params{{"Phone", phone}, {"Password", password},
                                       {"DeviceID", "elsewhere-" + std::to_string(i)}});
    if (r && r->status == 200) ++accepted;
  }
  return accepted;
}

// huntclient --headless --automation (or the web client) with a settings file and a data folder.
class E2EClient {
 public:
  // `settings` keys override the defaults. Without a data folder the client has
  // one of its own; one the test keeps may be shared by two launches.
  explicit E2EClient(const Json& settings) : ownDir_(std::in_place, "client") { Launch(settings, *ownDir_); }
  E2EClient(const Json& settings, const std::string& dataDir) { Launch(settings, dataDir); }
  // All addresses pointing at one origin.
  static Json SettingsFor(const std::string& origin) {
    return Json{{"service", origin},
                {"timeService", origin},
                {"publicTimeService", origin},
                {"resetPage", origin},
                {"publisher", origin}};
  }

  Json Send(const Json& cmd) { return SendLine(cmd.dump()); }
  // A command line as it is (one that is not JSON, too).
  Json SendLine(const std::string& command) {
    child_->WriteLine(command);
    bool eof = false;
    std::string line = child_->ReadLine(&eof);
    if (eof) throw std::runtime_error("the client ended during " + command);
    return Json::parse(line);
  }
  Json Op(const std::string& op, Json args = Json::object()) {
    args["op"] = op;
    return Send(args);
  }
  Json Get(const std::string& path) { return Op("get", {{"path", path}})["element"]; }
  std::string Text(const std::string& path) { return Get(path).value("text", std::string()); }
  bool Visible(const std::string& path) { return Get(path).value("visible", false); }
  Json Click(const std::string& path) { return Op("click", {{"path", path}}); }
  Json Type(const std::string& path, const std::string& text) {
    return Op("type", {{"path", path}, {"text", text}});
  }
  Json Step(int frames = 1) { return Op("step", {{"frames", frames}}); }
  Json Advance(double seconds) { return Op("advance", {{"seconds", seconds}}); }
  Json Settle(double timeout = 20) { return Op("settle", {{"timeout", timeout}}); }
  // From launch through the splash, the build check, its 3-second wait and the
  // login screen's time request.
  void ToLogin() {
    Step();
    Settle();
    Step();
    Advance(3.05);
    Settle();
    Step(2);
    Settle();
    Step(2);
  }
  std::string Scene() { return Op("state")["scene"]; }
  Json Record() { return Op("record")["record"]; }
  Json Prefs() { return Op("prefs")["prefs"]; }
  std::vector<std::string> Log() { return Op("log")["lines"].get<std::vector<std::string>>(); }
  // Ends the app normally (as the end of input does) and returns its exit status.
  int Quit() {
    child_->CloseInput();
    return child_->Wait();
  }
  const std::string& dataDir() const { return dataDir_; }

 private:
  void Launch(const Json& settings, const std::string& dataDir) {
    dataDir_ = dataDir;
    settingsPath_ = dataDir_ + "/settings.json";
    std::ofstream(settingsPath_) << settings.dump();
    std::vector<std::string> argv{WebClient() ? HUNT_WEB_CLIENT_BIN : HUNT_CLIENT_BIN,
                                  "--headless",
                                  "--automation",
                                  "--settings",
                                  settingsPath_,
                                  "--data-dir",
                                  dataDir_};
    if (WebClient()) argv.insert(argv.end(), {"--page-url", WebPageOrigin() + "/"});
    child_ = std::make_unique<Child>(argv, true);
  }

  std::optional<TempDir> ownDir_;  // first, so that it goes after the client has ended
  std::string dataDir_;
  std::string settingsPath_;
  std::unique_ptr<Child> child_;
};

}  // namespace testing_support
