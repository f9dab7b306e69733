#pragma once
// For the account tests: a scripted web service on loopback (each path answers
// with the status and body the test sets, every request recorded) and a harness
// that runs the real app on it with virtual time.
#include <httplib.h>

#include <memory>
#include <stdexcept>

#include "support/E2E.h"
#include "support/Drive.h"
#include "support/Loopback.h"
#include "support/TestRuntime.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace account_test {

struct Seen {
  std::string method;
  std::string path;                                       // with the query
  std::vector<std::pair<std::string, std::string>> form;  // in the order sent
  std::string Field(const std::string& name) const {
    for (const auto& [k, v] : form)
      if (k == name) return v;
    return {};
  }
};

struct Reply {
  int status = 200;
  std::string body;
};

class ScriptedPeer {
 public:
  using Script = std::function<Reply(const Seen&, int nth)>;

  ScriptedPeer() : server_([this](httplib::Server& srv) { Routes(srv); }) {}
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  // From here on, connections are refused.
  void Stop() { server_.Stop(); }
  std::string origin() const { return server_.origin(); }

  // Paths as the server sees them, without the query.
  void On(const std::string& path, Script s) {
    std::lock_guard lock(mutex_);
    scripts_[path] = std::move(s);
  }
  void On(const std::string& path, int status, std::string body) {
    On(path, [status, body = std::move(body)](const Seen&, int) { return Reply{status, body}; });
  }
  std::vector<Seen> Requests(const std::string& pathPrefix = "") const {
    std::lock_guard lock(mutex_);
    std::vector<Seen> out;
    for (const auto& s : seen_)
      if (s.path.rfind(pathPrefix, 0) == 0) out.push_back(s);
    return out;
  }

  // The account endpoints under the service's API path.
  static std::string Api(const std::string& endpoint) { return "/zindra2_0_Vivaza/public/api/" + endpoint; }
  static constexpr const char* kTimePath = "/zindra2_0_test/public/api/getCurrentTime";
  static constexpr const char* kPublicTimePath = "/api/Time/current/coordinate";

 private:
  void Routes(httplib::Server& server) {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      Seen seen{req.method, req.path, testing_support::DecodeForm(req.body)};
      if (!req.params.empty() && req.method == "GET") {
        std::string q;
        for (const auto& [k, v] : req.params) q += (q.empty() ? "?" : "&") + k + "=" + v;
        seen.path += q;
      }
      Script script;
      int nth = 0;
      {
        std::lock_guard lock(mutex_);
        seen_.push_back(seen);
        nth = ++counts_[req.path];
        auto it = scripts_.find(req.path);
        if (it != scripts_.end()) script = it->second;
      }
      Reply r = script ? script(seen, nth) : Reply{404, R"({"message":"no such endpoint"})"};
      res.status = r.status;
      res.set_content(r.body, "application/json");
      for (const auto& [name, value] : testing_support::WebPageCorsHeaders()) res.set_header(name, value);
    };
    server.Get(".*", handle);
    server.Post(".*", handle);
  }

  mutable std::mutex mutex_;
  std::map<std::string, Script> scripts_;
  std::map<std::string, int> counts_;
  std::vector<Seen> seen_;
  testing_support::LoopbackServer<> server_;  // last: it stops before the rest goes
};

// The real app on test facilities, every address pointing at `peer`.
class Harness {
 public:
  explicit Harness(bool trial = false) : dir("account") {
    settings.service = settings.timeService = settings.publicTimeService = settings.resetPage =
        settings.publisher = peer.origin();
    settings.trialLogin = trial;
    peer.On(ScriptedPeer::Api("getBuildVersion"), 200, R"({"build_version":"3"})");
  }
  void Launch() { app = testing_support::MakeTestApp(dir, settings); }
  engine::Runtime& rt() { return *app->rt; }
  core::UserDataSciptable& record() { return app->ctx.userSO; }
  engine::Prefs& prefs() { return app->rt->prefs(); }
  std::string scene() { return rt().activeScene() ? rt().activeScene()->name() : ""; }

  template <class T = engine::Element>
  T* Get(const std::string& path) {
    auto* e = dynamic_cast<T*>(rt().activeScene()->Find(path));
    if (!e) throw std::runtime_error("no element " + path);
    return e;
  }
  template <class T>
  T* Controller() {
    for (const auto& c : rt().activeScene()->controllers())
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    throw std::runtime_error("no such controller");
  }
  std::string Text(const std::string& path) { return Get<engine::Label>(path)->text(); }
  void Click(const std::string& path) { testing_support::drive::Click(*app, path); }
  void Type(const std::string& path, const std::string& text) {
    Get<engine::InputField>(path)->SetText(text);
  }

  void Step(int frames = 1, float dt = 1.0f / 60) { testing_support::drive::Step(*app, frames, dt); }
  void Settle() { testing_support::drive::Settle(*app); }
  void Advance(double seconds) { testing_support::drive::Advance(*app, seconds); }
  // Splash with a current build, the 3-second wait and the load of the login screen.
  void ToLogin() {
    Launch();
    Settle();
    Advance(3.05);
    Settle();
    if (scene() != "LoginScene") throw std::runtime_error("not on the login screen: " + scene());
  }

  ScriptedPeer peer;
  testing_support::TempDir dir;
  core::Settings settings;
  std::unique_ptr<app::App> app;
};

}  // namespace account_test
