// The window build on a virtual X display: its web view on a real browser
// engine, seen on the display itself, keys that act, a quiet standard error, and a
// picture of its login screen. Driven through the window's automation channel,
// the same line protocol as the headless driver.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>

#include "engine/Picture.h"
#include "support/Console.h"
#include "support/E2E.h"
#include "support/Loopback.h"

namespace {

using testing_support::Child;
using testing_support::E2EClient;
using testing_support::E2EServer;
using testing_support::Json;
using testing_support::TempDir;

std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string WindowBinary() {
  const std::string client = HUNT_CLIENT_BIN;
  return client.substr(0, client.rfind('/') + 1) + "huntwindow";
}

// Why the window cannot be tested on this machine, or empty when it can.
std::string MissingForWindow() {
  if (OnPath("Xvfb").empty()) return "Xvfb is not installed (package xvfb)";
  if (access(WindowBinary().c_str(), X_OK) != 0) return "this build has no window (Qt 6 was not found)";
  return {};
}

// An X server of its own, on the first free display number, which it reports itself.
class VirtualDisplay {
 public:
  VirtualDisplay()
      : server_({OnPath("Xvfb"), "-displayfd", "1", "-screen", "0", "1024x900x24", "-nolisten", "tcp"},
                true) {
    const std::string line = server_.ReadLine(nullptr, 30000);
    if (line.empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + line;
  }
  const std::string& name() const { return name_; }

 private:
  Child server_;
  std::string name_;
};

// The whole X screen, as a person in front of it would see it (ImageMagick's import).
engine::PicturePtr CaptureDisplay(const VirtualDisplay& display, const std::string& path) {
  Child capture({"/usr/bin/env", "DISPLAY=" + display.name(), OnPath("import"), "-window", "root", path},
                true);
  capture.CloseInput();
  if (capture.Wait() != 0) return nullptr;
  return engine::LoadPictureFile(path);
}

std::uint32_t Pixel(const engine::Picture& pic, int x, int y) {
  const auto* p = &pic.rgba[(static_cast<size_t>(y) * pic.width + x) * 4];
  return (static_cast<uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
}

// huntclient without --headless (so the window) with the automation channel, on the given display.
// Its standard error goes to `stderrFile` when one is given; otherwise it is dropped
// (HUNT_WINDOW_TEST_STDERR=1 lets it through).
class WindowClient {
 public:
  WindowClient(const VirtualDisplay& display, const std::string& origin, const std::string& stderrFile = {},
               const std::vector<std::string>& environment = {})
      : dir_("window") {
    const std::string settings = dir_.path() + "/settings.json";
    std::ofstream(settings) << E2EClient::SettingsFor(origin).dump();
    mkdir((dir_.path() + "/runtime").c_str(), 0700);
    std::vector<std::string> argv = {"/usr/bin/env", "DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    // A run without XDG_RUNTIME_DIR is a normal one too: the toolkit's complaint about it stays quiet.
    if (stderrFile.empty()) argv.push_back("XDG_RUNTIME_DIR=" + dir_.path() + "/runtime");
    argv.insert(argv.end(),
                {HUNT_CLIENT_BIN, "--automation", "--settings", settings, "--data-dir", dir_.path() + "/data"});
    if (!stderrFile.empty()) {
      std::vector<std::string> sh = {"/bin/sh",      "-c", "exec \"$@\" 2>\"$0\"", stderrFile,
                                     "/usr/bin/env", "-u", "XDG_RUNTIME_DIR"};
      sh.insert(sh.end(), argv.begin() + 1, argv.end());
      argv = sh;
    }
    child_ = std::make_unique<Child>(argv,
                                     stderrFile.empty() && std::getenv("HUNT_WINDOW_TEST_STDERR") == nullptr);
  }
  ~WindowClient() {
    child_->CloseInput();
    if (!ended_) child_->Wait();
  }

  Json Op(const std::string& op, Json args = Json::object()) {
    args["op"] = op;
    child_->WriteLine(args.dump());
    bool eof = false;
    const std::string line = child_->ReadLine(&eof);
    if (eof) throw std::runtime_error("the window ended during " + args.dump());
    Json reply = Json::parse(line);
    EXPECT_TRUE(reply.value("ok", false)) << args.dump() << " -> " << line;
    return reply;
  }
  // A line the window must refuse, and still answer the next.
  Json Refused(const std::string& command) {
    child_->WriteLine(command);
    bool eof = false;
    const std::string line = child_->ReadLine(&eof);
    if (eof) throw std::runtime_error("the window ended during " + command);
    Json reply = Json::parse(line);
    EXPECT_FALSE(reply.value("ok", true)) << command << " -> " << line;
    EXPECT_TRUE(reply["error"].is_string()) << command << " -> " << line;
    return reply;
  }
  void Steps(int frames) { Op("step", {{"frames", frames}}); }
  void Settle() { EXPECT_TRUE(Op("settle", {{"timeout", 60}}).value("settled", false)); }
  std::string Scene() { return Op("state")["scene"]; }
  std::vector<std::string> Log() {
    auto lines = Op("log")["lines"].get<std::vector<std::string>>();
    allLog_.insert(allLog_.end(), lines.begin(), lines.end());
    return lines;
  }
  // Every diagnostic log line so far.
  const std::vector<std::string>& AllLog() {
    Log();
    return allLog_;
  }
  // Ends the window as a player closing it would, and waits for it.
  int Quit() {
    child_->WriteLine(Json{{"op", "quit"}}.dump());
    child_->ReadLine();
    child_->CloseInput();
    ended_ = true;
    return child_->Wait();
  }

  // Splash, build check, the 3-second wait, the login screen's time request.
  void ToLogin() {
    Steps(1);
    Settle();
    Op("advance", {{"seconds", 3.05}});
    Settle();
    Steps(2);
    Settle();
    Steps(2);
    ASSERT_EQ(Scene(), "LoginScene");
  }
  void SignInAsCaptain() {
    ToLogin();
    Op("type", {{"path", "LoginScript.logMobNoTxt"}, {"text", "9000000101"}});
    Op("type", {{"path", "LoginScript.logPasswordTxt"}, {"text", "hunt2022"}});
    Op("click", {{"path", "LoginScript.LoginBtn"}});
    Steps(1);
    Settle();
    Steps(2);
    Settle();
    Steps(2);
    ASSERT_EQ(Scene(), "HomeScene");
  }
  // Opens the leaderboard and waits until the page has loaded and its script has answered.
  std::vector<std::string> OpenLeaderboard() {
    Log();
    Op("click", {{"path", "WebViewScript.LeaderBoard"}});
    Steps(1);
    Settle();
    Steps(1);
    return Log();
  }

 private:
  TempDir dir_;
  std::unique_ptr<Child> child_;
  std::vector<std::string> allLog_;
  bool ended_ = false;
};

std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& head) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind(head, 0) == 0) out.push_back(l);
  return out;
}

// The reference service behind a front that answers the leaderboard page itself
// with 404, noting the user agent the engine sent with that request.
class LeaderboardGone {
 public:
  explicit LeaderboardGone(const E2EServer& service)
      : upstream_(service.port()), server_([this](httplib::Server& srv) { Routes(srv); }) {}
  std::string origin() const { return server_.origin(); }
  std::vector<std::string> agents() {
    std::lock_guard lock(mutex_);
    return agents_;
  }

 private:
  void Routes(httplib::Server& srv) {
    srv.Get("/zindra2_0_Vivaza/public/admin/leaderboardview",
            [this](const httplib::Request& req, httplib::Response& res) {
              {
                std::lock_guard lock(mutex_);
                agents_.push_back(req.get_header_value("User-Agent"));
              }
              res.status = 404;
              res.set_content("<html><body><h1>Not here</h1></body></html>", "text/html");
            });
    auto forward = [this](const httplib::Request& req, httplib::Response& res) {
      testing_support::Forward(upstream_, req, res);
    };
    srv.Get(".*", forward);
    srv.Post(".*", forward);
  }

  int upstream_;
  std::mutex mutex_;
  std::vector<std::string> agents_;
  testing_support::LoopbackServer<> server_;  // last: it stops before the rest goes
};

// The reference service behind a front that notes what the leaderboard page's ask for
// its team's message carried and what the service answered.
class TeamMessageWatch {
 public:
  struct Ask {
    bool session = false;
    int status = 0;
    std::string body;
  };
  explicit TeamMessageWatch(const E2EServer& service)
      : upstream_(service.port()), server_([this](httplib::Server& srv) { Routes(srv); }) {}
  std::string origin() const { return server_.origin(); }
  // The first ask, once it has come (waiting up to 60 s for it).
  std::optional<Ask> First() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60), [this] { return !asks_.empty(); });
    if (asks_.empty()) return std::nullopt;
    return asks_.front();
  }

 private:
  void Routes(httplib::Server& srv) {
    auto forward = [this](const httplib::Request& req, httplib::Response& res) {
      testing_support::Forward(upstream_, req, res);
      if (req.path != "/zindra2_0_Vivaza/public/admin/teammessage.json") return;
      std::lock_guard lock(mutex_);
      asks_.push_back({req.get_header_value("Cookie").find("hunt_session=") != std::string::npos, res.status,
                       res.body});
      changed_.notify_all();
    };
    srv.Get(".*", forward);
    srv.Post(".*", forward);
  }

  int upstream_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Ask> asks_;
  testing_support::LoopbackServer<> server_;  // last: it stops before the rest goes
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = MissingForWindow(); !why.empty()) GTEST_SKIP() << why;
    display_ = std::make_unique<VirtualDisplay>();
  }
  std::unique_ptr<VirtualDisplay> display_;
};

TEST_F(WindowTest, LeaderboardPageAnswersWithTheEnginesUserAgent) {
  E2EServer service;
  WindowClient window(*display_, service.origin());
  window.SignInAsCaptain();
  const auto lines = window.OpenLeaderboard();
  const std::string page = service.origin() + "/zindra2_0_Vivaza/public/admin/leaderboardview";
  EXPECT_EQ(Starting(lines, "CallOnStarted["), std::vector<std::string>{"CallOnStarted[" + page + "]"});
  EXPECT_EQ(Starting(lines, "CallOnLoaded["), std::vector<std::string>{"CallOnLoaded[" + page + "]"});
  const auto messages = Starting(lines, "CB CallFromJS[ua=");
  ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(lines);
  // The engine's own user agent, not an empty or made-up one.
  EXPECT_NE(messages[0].find("QtWebEngine/"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[0].back(), ']');
  EXPECT_TRUE(Starting(lines, "httpErr").empty());
  EXPECT_TRUE(Starting(lines, "Err ").empty());

  // Closing and opening again makes a fresh view that loads and answers again.
  window.Op("click", {{"path", "WebViewScript.CloseWebview"}});
  window.Steps(1);
  EXPECT_EQ(Starting(window.OpenLeaderboard(), "CB CallFromJS[ua="), messages);
  const auto views = window.Op("webviews")["webviews"];
  ASSERT_EQ(views.size(), 2u);
  EXPECT_FALSE(views[0]["open"].get<bool>());
  EXPECT_TRUE(views[1]["open"].get<bool>());
  EXPECT_EQ(views[1]["margins"], Json::array({5, 50, 5, 200}));
}

TEST_F(WindowTest, MissingLeaderboardPageGivesTheHttpErrorStatus) {
  E2EServer service;
  LeaderboardGone front(service);
  WindowClient window(*display_, front.origin());
  window.SignInAsCaptain();
  const auto lines = window.OpenLeaderboard();
  EXPECT_EQ(Starting(lines, "httpErr "), std::vector<std::string>{"httpErr CallOnHttpError[404]"})
      << ::testing::PrintToString(lines);
  // The user agent the page reports is the one the engine sent with its request.
  const auto agents = front.agents();
  ASSERT_EQ(agents.size(), 1u);
  ASSERT_FALSE(agents[0].empty());
  EXPECT_EQ(Starting(lines, "CB CallFromJS[ua="),
            std::vector<std::string>{"CB CallFromJS[ua=" + agents[0] + "]"});
}

// The window's web view keeps its own cookies; the app's sign-in is handed to it for the
// service's origin, so the leaderboard page gets the message an organiser sent the team.
TEST_F(WindowTest, LeaderboardPageCarriesTheAppsSessionAndGetsTheTeamsMessage) {
  E2EServer service("2022-12-18 12:30:00", {"--console-port", "0"});
  ASSERT_EQ(testing_support::AddOrganiser(service, "Meera Iyer"), 0);
  testing_support::ConsoleSession console(service.consolePort());
  ASSERT_TRUE(console.SignIn("Meera Iyer"));
  ASSERT_EQ(console.Send("/console/teams/1", nullptr), 200);
  const httplib::Params form = {{"message", "Red Foxes: meet at the clock tower"}};
  ASSERT_EQ(console.Send("/console/teams/1/message", &form), 303) << console.body;

  TeamMessageWatch front(service);
  WindowClient window(*display_, front.origin());
  window.SignInAsCaptain();
  const auto lines = window.OpenLeaderboard();
  EXPECT_EQ(Starting(lines, "CallOnLoaded[").size(), 1u) << ::testing::PrintToString(lines);
  const auto ask = front.First();
  ASSERT_TRUE(ask) << "the page never asked for its team's message";
  EXPECT_TRUE(ask->session);
  EXPECT_EQ(ask->status, 200) << ask->body;
  const Json reply = Json::parse(ask->body, nullptr, false);
  EXPECT_EQ(reply.value("team", ""), "Red Foxes") << ask->body;
  EXPECT_EQ(reply.value("message", ""), "Red Foxes: meet at the clock tower") << ask->body;
  // The session itself is never written to the log.
  for (const auto& line : window.AllLog()) EXPECT_EQ(line.find("hunt_session"), std::string::npos) << line;
}

// Desktop input events through the window's own hit testing and editor, to the engine.
TEST_F(WindowTest, ClicksTypingAndEscapeReachTheScreen) {
  E2EServer service;
  WindowClient window(*display_, service.origin());
  window.ToLogin();
  auto field = [&](const std::string& path) { return window.Op("get", {{"path", path}})["element"]; };

  window.Op("tap", {{"path", "LoginScript.logMobNoTxt"}});
  window.Op("keys", {{"text", "9000000101"}});
  EXPECT_EQ(field("LoginScript.logMobNoTxt")["text"], "9000000101");
  window.Op("keys", {{"key", "Tab"}});  // on to the password
  window.Op("keys", {{"text", "hunt2022"}});
  EXPECT_EQ(field("LoginScript.logPasswordTxt")["text"], "hunt2022");
  EXPECT_TRUE(field("LoginScript.logPasswordTxt")["masked"].get<bool>());

  // A click runs its operation in the next frame, not before.
  window.Op("tap", {{"path", "ShowPasswordScript.ShowUserPassword"}});
  EXPECT_TRUE(field("LoginScript.logPasswordTxt")["masked"].get<bool>());
  window.Steps(1);
  EXPECT_FALSE(field("LoginScript.logPasswordTxt")["masked"].get<bool>());
  EXPECT_EQ(field("ShowPasswordScript.button")["picture"], "ui/eye_hide");

  // A greyed button is dead: registration has ended, so no new account.
  ASSERT_FALSE(field("LoginScript.newAccBtn")["interactable"].get<bool>());
  window.Op("tap", {{"path", "LoginScript.newAccBtn"}});
  window.Steps(2);
  EXPECT_FALSE(field("CreateTeamScript._teamCreatePanel")["visible"].get<bool>());

  window.Op("keys", {{"key", "Escape"}});
  EXPECT_FALSE(field("ApplicationQuitScript.quitobject")["visible"].get<bool>());
  window.Steps(1);
  EXPECT_TRUE(field("ApplicationQuitScript.quitobject")["visible"].get<bool>());

  window.Op("tap", {{"path", "LoginScript.LoginBtn"}});
  window.Steps(1);
  window.Settle();
  window.Steps(2);
  window.Settle();
  window.Steps(2);
  EXPECT_EQ(window.Scene(), "HomeScene");
}

// The window's own ops read their arguments as the driver's do: a wrong type is
// refused, nothing escapes into the toolkit, and the next line is answered.
TEST_F(WindowTest, WindowOpsRefuseWrongArgumentsAndKeepAnswering) {
  WindowClient window(*display_, "http://127.0.0.1:9");
  const TempDir shots("window-shot");
  const std::string shot = shots.path() + "/shot.png";
  for (const std::string& line :
       {std::string(R"({"op":"screenshot","path":5})"),
        R"({"op":"screenshot","path":")" + shot + R"(","elements":"LoginScript"})",
        R"({"op":"screenshot","path":")" + shot + R"(","elements":[1]})",
        std::string(R"({"op":"tap","x":"left"})"), std::string(R"({"op":"tap","y":1e300})"),
        std::string(R"({"op":"tap","path":3})"), std::string(R"({"op":"keys","key":5})"),
        std::string(R"({"op":"keys","text":[1]})"), std::string(R"({"op":"key","key":5})")})
    window.Refused(line);
  EXPECT_EQ(window.Scene(), "splash");
}

TEST_F(WindowTest, LoginScreenIsDrawnWithItsFields) {
  E2EServer service;
  WindowClient window(*display_, service.origin());
  window.ToLogin();
  window.Op("type", {{"path", "LoginScript.logMobNoTxt"}, {"text", "9000000101"}});
  window.Steps(1);

  std::string dir = std::filesystem::path(HUNT_CLIENT_BIN).parent_path() / "test-artifacts";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/login.png";
  const std::vector<std::string> fields = {"LoginScript.logMobNoTxt", "LoginScript.logPasswordTxt",
                                           "LoginScript.LoginBtn", "ShowPasswordScript.ShowUserPassword"};
  const Json shot = window.Op("screenshot", {{"path", path}, {"elements", fields}});
  std::cout << "login screen picture: " << path << "\n";

  const engine::PicturePtr pic = engine::LoadPictureFile(path);
  ASSERT_TRUE(pic && !pic->Empty()) << path;
  EXPECT_EQ(pic->width, shot["width"].get<int>());
  EXPECT_GT(pic->height, pic->width);  // a phone held upright

  auto pixel = [&](int x, int y) {
    const auto* p = &pic->rgba[(static_cast<size_t>(y) * pic->width + x) * 4];
    return (static_cast<uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
  };
  auto coloursIn = [&](int x0, int y0, int w, int h) {
    std::set<uint32_t> seen;
    for (int y = std::max(0, y0); y < std::min(pic->height, y0 + h); ++y)
      for (int x = std::max(0, x0); x < std::min(pic->width, x0 + w); ++x) seen.insert(pixel(x, y));
    return seen;
  };
  EXPECT_GE(coloursIn(0, 0, pic->width, pic->height).size(), 16u);
  const uint32_t background = pixel(2, 2);
  for (const auto& name : fields) {
    SCOPED_TRACE(name);
    const auto r = shot["rects"][name];
    ASSERT_EQ(r.size(), 4u);
    const int x = r[0], y = r[1], w = r[2], h = r[3];
    ASSERT_GT(w, 8);
    ASSERT_GT(h, 8);
    // Drawn (not the bare screen) and not one flat colour: a border, a caption, an icon or text.
    const auto inside = coloursIn(x + 2, y + 2, w - 4, h - 4);
    EXPECT_GE(inside.size(), 3u);
    EXPECT_FALSE(inside.size() == 1 && *inside.begin() == background);
  }
  // The typed number is drawn in its field: its middle is not the field's plain fill.
  const auto number = shot["rects"]["LoginScript.logMobNoTxt"];
  const auto ink = coloursIn(number[0].get<int>() + 8, number[1].get<int>() + number[3].get<int>() / 4,
                             number[2].get<int>() / 2, number[3].get<int>() / 2);
  EXPECT_GE(ink.size(), 4u);
}

}  // namespace

namespace {

std::string ArtifactDir() {
  std::string dir = std::filesystem::path(HUNT_CLIENT_BIN).parent_path() / "test-artifacts";
  std::filesystem::create_directories(dir);
  return dir;
}

// The captain from sign-in to the level map with its riddle loaded.
void EnterHunt(WindowClient& window) {
  window.SignInAsCaptain();
  window.Op("click", {{"path", "EventManagerScript.EnterEvent"}});
  auto visible = [&](const std::string& path) {
    return window.Op("get", {{"path", path}})["element"]["visible"].get<bool>();
  };
  for (int i = 0; i < 20; ++i) {
    window.Steps(2);
    window.Settle();
    if (window.Scene() == "LevelMapScene" && !visible("LevelManagerScript._riddleDownloadPanel") &&
        visible("LevelManagerScript._codeBtn"))
      return;
  }
  FAIL() << "the level map did not load its riddle";
}

// The X display shows what the window's own picture shows, the leaderboard page included:
// the page is drawn on the screen a person looks at, over the home screen's controls.
TEST_F(WindowTest, LeaderboardPageIsOnTheDisplayItself) {
  if (OnPath("import").empty()) GTEST_SKIP() << "ImageMagick's import is not installed (package imagemagick)";
  E2EServer service;
  WindowClient window(*display_, service.origin());
  window.SignInAsCaptain();
  window.OpenLeaderboard();

  const std::string dir = ArtifactDir();
  const std::string ownPath = dir + "/leaderboard-window.png", displayPath = dir + "/leaderboard-display.png";
  // The engine draws a loaded page within a few of its frames, and the display follows:
  // both pictures are taken again until the page is in them (or the attempts run out).
  std::size_t ownColours = 0, displayColours = 0;
  double meanDifference = 255;
  for (int attempt = 0; attempt < 60 && (ownColours < 16 || displayColours < 16 || meanDifference > 3);
       ++attempt) {
    window.Steps(1);
    const Json shot = window.Op("screenshot", {{"path", ownPath}, {"elements", {"WebViewScript.wvBgPanel"}}});
    const engine::PicturePtr own = engine::LoadPictureFile(ownPath);
    const engine::PicturePtr x = CaptureDisplay(*display_, displayPath);
    ASSERT_TRUE(own && !own->Empty());
    ASSERT_TRUE(x && !x->Empty()) << "import could not capture the display";
    const int ox = shot["origin"][0], oy = shot["origin"][1];
    ASSERT_GE(x->width, ox + own->width);
    ASSERT_GE(x->height, oy + own->height);
    // The web view's place: 5 px in from the sides, 50 from the top, 200 from the bottom.
    const auto screen = shot["rects"]["WebViewScript.wvBgPanel"];
    const double s = screen[2].get<double>() / 390.0;
    const int left = screen[0], top = screen[1], width = screen[2], height = screen[3];
    const int px0 = left + static_cast<int>(5 * s), px1 = left + width - static_cast<int>(5 * s);
    const int py0 = top + static_cast<int>(50 * s), py1 = top + height - static_cast<int>(200 * s);
    std::set<uint32_t> ownPage, displayPage;
    double sum = 0;
    long count = 0;
    for (int y = 0; y < own->height; ++y)
      for (int xx = 0; xx < own->width; ++xx) {
        const uint32_t a = Pixel(*own, xx, y), b = Pixel(*x, ox + xx, oy + y);
        for (int shift : {0, 8, 16})
          sum += std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff));
        count += 3;
        if (xx >= px0 && xx < px1 && y >= py0 && y < py1 && xx % 2 == 0 && y % 2 == 0) {
          ownPage.insert(a);
          displayPage.insert(b);
        }
      }
    meanDifference = sum / static_cast<double>(count);
    ownColours = ownPage.size();
    displayColours = displayPage.size();
  }
  std::cout << "leaderboard pictures: " << ownPath << ", " << displayPath << "\n";
  EXPECT_GE(ownColours, 16u) << "the window's own picture has no page in it";
  EXPECT_GE(displayColours, 16u) << "no page where the web view lies on the display";
  EXPECT_LE(meanDifference, 3) << "the display differs from the window's own picture";
}

// Enter in a field acts as a phone keyboard's action key: on to the next field, and in the
// last one the form's button; the code sheet opens with its field ready to type in.
TEST_F(WindowTest, EnterActsAsTheKeyboardsActionKey) {
  E2EServer service;
  WindowClient window(*display_, service.origin());
  window.ToLogin();
  auto element = [&](const std::string& path) { return window.Op("get", {{"path", path}})["element"]; };
  window.Op("tap", {{"path", "LoginScript.logMobNoTxt"}});
  window.Op("keys", {{"text", "9000000101"}});
  window.Op("keys", {{"key", "Enter"}});
  window.Op("keys", {{"text", "hunt2022"}});
  EXPECT_EQ(element("LoginScript.logPasswordTxt")["text"], "hunt2022");
  EXPECT_EQ(element("LoginScript.logMobNoTxt")["text"], "9000000101");
  window.Op("keys", {{"key", "Enter"}});
  window.Steps(1);
  window.Settle();
  window.Steps(2);
  window.Settle();
  window.Steps(2);
  ASSERT_EQ(window.Scene(), "HomeScene");
}

TEST_F(WindowTest, CodeSheetOpensOnItsFieldAndEnterSubmits) {
  E2EServer service;
  WindowClient window(*display_, service.origin());
  EnterHunt(window);
  if (HasFatalFailure()) return;
  auto element = [&](const std::string& path) { return window.Op("get", {{"path", path}})["element"]; };
  window.Op("tap", {{"path", "LevelManagerScript._codeBtn"}});
  window.Steps(1);
  // No tap on the field: the sheet put the cursor there. Capitals are a hint: the text is as typed.
  window.Op("keys", {{"text", "2awj7x92"}});
  EXPECT_EQ(element("InputCodeScript._inputCodeText")["text"], "2awj7x92");
  EXPECT_EQ(element("InputCodeScript._inputCodeText")["keyboard"], "capitals");
  window.Op("screenshot", {{"path", ArtifactDir() + "/code-entry.png"}});
  window.Op("keys", {{"key", "Enter"}});
  window.Steps(1);
  const Json message = element("InputCodeScript._errorText");
  EXPECT_EQ(message["text"], "Wrong code! Try Again.");
  EXPECT_EQ(message["style"], "message.error");
}

// A normal run writes the diagnostic log to standard error and nothing of the toolkit's
// or the browser engine's own chatter.
TEST_F(WindowTest, NormalRunKeepsStandardErrorToTheLog) {
  E2EServer service;
  const TempDir errDir("window-stderr");
  const std::string errFile = errDir.path() + "/stderr.txt";
  std::vector<std::string> log;
  {
    WindowClient window(*display_, service.origin(), errFile);
    window.SignInAsCaptain();
    window.OpenLeaderboard();
    log = window.AllLog();
    EXPECT_EQ(window.Quit(), 0);
  }
  const std::set<std::string> logLines(log.begin(), log.end());
  std::ifstream in(errFile);
  std::vector<std::string> other;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && !logLines.count(line)) other.push_back(line);
  EXPECT_TRUE(other.empty()) << ::testing::PrintToString(other);
  EXPECT_TRUE(logLines.count("**************InsideWebviewMethod"));
}

// An opener that cannot open the page (here the desktop has no browser): the window says so
// with the address to open by hand, which its button copies; the log keeps its line.
TEST_F(WindowTest, AnAddressNoBrowserCouldOpenIsShownToCopy) {
  E2EServer service;
  WindowClient window(*display_, service.origin(), {}, {"HUNT_BROWSER_OPENER=/bin/false"});
  window.ToLogin();
  window.Log();
  window.Op("tap", {{"path", "ProcessDeepLinkScript.ForgotPassword"}});
  window.Steps(1);
  Json note = window.Op("browser_note");
  // The opener runs on its own; its end reaches the window a few events later.
  for (int i = 0; i < 5000 && !note["visible"].get<bool>(); ++i) note = window.Op("browser_note");
  ASSERT_TRUE(note["visible"].get<bool>());
  const std::string page = service.origin() + "/ZindraPassReset/";
  EXPECT_EQ(note["address"], page);
  EXPECT_EQ(window.Op("browser")["opened"], Json::array({page}));
  const auto lines = window.Log();
  EXPECT_EQ(Starting(lines, "Browser: "),
            std::vector<std::string>{"Browser: the desktop could not open the address"});
  window.Op("screenshot", {{"path", ArtifactDir() + "/browser-note.png"}});

  auto middle = [](const Json& r) {
    return Json{{"x", r[0].get<double>() + r[2].get<double>() / 2},
                {"y", r[1].get<double>() + r[3].get<double>() / 2}};
  };
  window.Op("tap", middle(note["copy"]));
  EXPECT_EQ(window.Op("browser_note")["clipboard"], page);
  window.Op("tap", middle(note["close"]));
  EXPECT_FALSE(window.Op("browser_note")["visible"].get<bool>());
}

}  // namespace
