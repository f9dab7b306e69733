#pragma once
// The hunt screens on the real runtime (SQLite store in a temp folder, the curl
// client) against a small scripted service on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "screens/core/SceneLoaderScript.h"
#include "engine/Log.h"
#include "native/ZxingQr.h"
#include "engine/Random.h"
#include "support/Drive.h"
#include "support/Loopback.h"
#include "support/TestRuntime.h"

namespace hunt_test {

std::string PngBytes(const engine::Picture& picture);
std::string WritePng(const engine::Picture& picture, const std::string& path);

// A camera frame: `code` (when given) drawn at (x, y) on a grey, slightly uneven background.
inline engine::Picture Frame(int width, int height, const std::string& code = {}, int scale = 6, int x = 40,
                               int y = 40) {
  engine::Picture f;
  f.width = width;
  f.height = height;
  f.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 255);
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px) {
      auto* p = &f.rgba[(static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)) * 4];
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(120 + (px + py) % 40);
    }
  if (code.empty()) return f;
  const engine::Picture qr = native::EncodeQr(code, scale);
  for (int qy = 0; qy < qr.height && y + qy < height; ++qy)
    for (int qx = 0; qx < qr.width && x + qx < width; ++qx)
      for (int c = 0; c < 4; ++c)
        f.rgba[(static_cast<size_t>(y + qy) * static_cast<size_t>(width) + static_cast<size_t>(x + qx)) * 4 +
               static_cast<size_t>(c)] =
            qr.rgba[(static_cast<size_t>(qy) * static_cast<size_t>(qr.width) + static_cast<size_t>(qx)) * 4 +
                    static_cast<size_t>(c)];
  return f;
}

// Answers every path with a reply set by the test and records each request.
class ScriptedService {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string type = "application/json";
  };
  struct Request {
    std::string method, path;
    std::vector<std::pair<std::string, std::string>> fields;  // form fields in their order
  };

  ScriptedService() : server_([this](httplib::Server& srv) { Routes(srv); }) {}

  std::string origin() const { return server_.origin(); }
  static constexpr const char* kApi = "/zindra2_0_Vivaza/public/api/";
  static constexpr const char* kTime = "/zindra2_0_test/public/api/getCurrentTime";

  void Set(const std::string& path, Reply reply) {
    std::lock_guard lock(m_);
    replies_[path] = std::move(reply);
  }
  void SetApi(const std::string& endpoint, int status, std::string body) {
    Set(kApi + endpoint, {status, std::move(body)});
  }
  void SetTime(const std::string& time, int status = 200) {
    Set(kTime, {status, time.empty() ? "{}" : "{\"time\":\"" + time + "\"}"});
  }
  std::vector<Request> Requests() {
    std::lock_guard lock(m_);
    return requests_;
  }
  std::vector<Request> RequestsTo(const std::string& endpoint) {
    std::vector<Request> out;
    for (auto& r : Requests())
      if (r.path == kApi + endpoint || r.path == endpoint) out.push_back(r);
    return out;
  }
  void Clear() {
    std::lock_guard lock(m_);
    requests_.clear();
  }
  // Requests to `path` get no reply until Release() (or the service goes): a
  // case sees the screen while its request is in flight, whatever the timing.
  void Hold(const std::string& path) {
    std::lock_guard lock(m_);
    held_ = path;
  }
  void Release() {
    {
      std::lock_guard lock(m_);
      held_.clear();
    }
    released_.notify_all();
  }
  ~ScriptedService() { Release(); }

 private:
  void Routes(httplib::Server& server) {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(m_);
      Request r{req.method, req.path, {}};
      if (req.method == "POST") r.fields = testing_support::DecodeForm(req.body);
      requests_.push_back(std::move(r));
      released_.wait_for(lock, std::chrono::seconds(30), [&] { return held_ != req.path; });
      auto it = replies_.find(req.path);
      if (it == replies_.end()) {
        res.status = 404;
        res.set_content("{}", "application/json");
        return;
      }
      res.status = it->second.status;
      res.set_content(it->second.body, it->second.type.c_str());
    };
    server.Get(".*", handle);
    server.Post(".*", handle);
  }
  std::mutex m_;
  std::condition_variable released_;
  std::string held_;
  std::map<std::string, Reply> replies_;
  std::vector<Request> requests_;
  testing_support::LoopbackServer<> server_;  // last: it stops before the rest goes
};

// The app on a scripted service, with helpers to reach a scene and run frames.
class HuntFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Launch();
  }
  void TearDown() override { engine::SetRandomSource(nullptr); }

  core::Settings MakeSettings() const {
    core::Settings s;
    s.service = s.timeService = s.publicTimeService = s.resetPage = s.publisher = service.origin();
    s.organiserPhone = "+919999900000";
    return s;
  }
  // A fresh launch on the same data folder, as the same phone started again.
  void Launch() {
    app.reset();
    app = testing_support::MakeTestApp(dataDir, MakeSettings());
    auto& r = app->ctx.userSO;
    r.baseUrl = app->ctx.settings.BaseUrl();
    r.pNameSO = "Asha Rao";
    r.pPhoneSO = "+919000000101";
    r.pTeamName = "Red Foxes";
    r.pTeamPosition = "Team_player1";
    r.teamIdSO = "1";
    r.captainIdSO = "101";
    r.event_ST_SO = "2022-12-18 12:00:00";
    r.event_ET_SO = "2022-12-19 23:59:00";
    engine::TakeLogLines();
  }

  core::UserDataSciptable& record() { return app->ctx.userSO; }
  engine::Prefs& prefs() { return app->rt->prefs(); }
  engine::PictureCameras& cameras() { return static_cast<engine::PictureCameras&>(app->rt->cameras()); }
  std::string SceneName() const { return app->rt->activeScene()->name(); }

  // Replaces the active scene at once, then runs the new screen's first frame.
  void Open(const std::string& scene) {
    app->rt->LoadSceneNow(app->rt->BuildIndexOf(scene));
    app->rt->Frame(0);
    ASSERT_EQ(SceneName(), scene);
    app->rt->Frame(0);
  }
  void Frames(int n = 1, float dt = 1.0f / 60.0f) { testing_support::drive::Step(*app, n, dt); }
  void Advance(double seconds) { testing_support::drive::Advance(*app, seconds); }
  void Settle() { testing_support::drive::Settle(*app); }

  template <class T>
  T* Get(const std::string& path) {
    engine::Element* e = app->rt->activeScene()->Find(path);
    EXPECT_NE(e, nullptr) << path;
    return dynamic_cast<T*>(e);
  }
  std::string Text(const std::string& path) { return Get<engine::Label>(path)->text(); }
  bool Visible(const std::string& path) { return Get<engine::Element>(path)->Visible(); }
  void Click(const std::string& path) { testing_support::drive::Click(*app, path); }
  template <class T>
  T* Controller() {
    for (const auto& c : app->rt->activeScene()->controllers())
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  bool Logged(const std::string& line) {
    for (const auto& l : log)
      if (l == line) return true;
    return false;
  }
  void CollectLog() {
    for (auto& l : engine::TakeLogLines()) log.push_back(std::move(l));
  }

  ScriptedService service;
  testing_support::TempDir dataDir{"hunt"};
  std::unique_ptr<app::App> app;
  std::vector<std::string> log;
};

}  // namespace hunt_test
