// Team registration, the team profile with its roster edit, the single-player
// changes and the trial registration: the real controllers in their real layouts,
// on the real runtime, against a scripted web service on loopback.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "app/Scenes.h"
#include "engine/Log.h"
#include "support/Drive.h"
#include "support/Loopback.h"
#include "support/TestRuntime.h"
#include "screens/team/CreateTeamScript.h"
#include "screens/team/CreateTeamTestScript.h"
#include "screens/team/TeamManagerScript.h"

using namespace engine;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A web service on loopback whose replies the test sets per endpoint; every form is kept.
class ScriptedService {
 public:
  // The server member is built last, so the lock and both maps already exist when its routes are
  // set up and requests can arrive.
  ScriptedService() : srv_([this](httplib::Server& srv) { Routes(srv); }) {}
  std::string origin() const { return srv_.origin(); }
  // The reply stays in force for later posts to the endpoint until another call replaces it.
  void Reply(const std::string& endpoint, int status, const std::string& body) {
    std::lock_guard lock(mu_);
    replies_[endpoint] = {status, body};
  }
  // Returns a copy made under the lock, so the caller can inspect it while the server goes on. An
  // endpoint that was never posted to gives an empty list.
  std::vector<Fields> Forms(const std::string& endpoint) {
    std::lock_guard lock(mu_);
    return forms_[endpoint];
  }

 private:
  void Routes(httplib::Server& srv) {
    srv.Post(".*", [this](const httplib::Request& q, httplib::Response& r) {
      // The last path segment is the key, whatever base path comes before it:
      // "/x/ValidateTeamData" is filed under "ValidateTeamData".
      const std::string endpoint = q.path.substr(q.path.rfind('/') + 1);
      // Handlers run on the server's threads while the test thread calls Reply and Forms, so all
      // of them share this lock.
      std::lock_guard lock(mu_);
      // Kept before the reply is looked up, so a form is recorded even when its endpoint has no
      // scripted reply and gets the 404 with an empty object.
      forms_[endpoint].push_back(testing_support::DecodeForm(q.body));
      auto it = replies_.find(endpoint);
      const auto reply = it == replies_.end() ? std::make_pair(404, std::string("{}")) : it->second;
      r.status = reply.first;
      r.set_content(reply.second, "application/json");
    });
    srv.Get(".*", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("{}", "application/json");
    });
  }

  std::mutex mu_;
  std::map<std::string, std::pair<int, std::string>> replies_;
  std::map<std::string, std::vector<Fields>> forms_;
  testing_support::LoopbackServer<> srv_;  // last: it stops before the rest goes
};

// The real app with one extra scene holding only the piece under test.
class TeamScreen {
 public:
  TeamScreen(const std::function<void(app::Layout&)>& piece, bool trial = false,
             const std::function<void(core::UserDataSciptable&)>& record = {}) {
    core::Settings settings;
    // All three service addresses lead to the scripted server, where a GET is answered with 404.
    settings.service = settings.timeService = settings.publicTimeService = service.origin();
    settings.trialLogin = trial;
    app = testing_support::MakeTestApp(dir, settings);
    // Set before the scene is built, because the controller takes its own baseUrl from this record
    // during layout.
    app->ctx.userSO.baseUrl = settings.BaseUrl();
    // The hook runs once the app exists but before the piece is laid out, so the layout sees the
    // record as the test filled it.
    if (record) record(app->ctx.userSO);
    // The builder runs when the scene loads, after app has been assigned. It holds its own copy of
    // piece but reaches the app through this.
    app->rt->AddScene("TeamUnderTest", [this, piece](Scene& s) {
      app::Layout ui(s, app->ctx);
      piece(ui);
    });
    app->rt->LoadSceneNow(app->rt->BuildIndexOf("TeamUnderTest"));
    app->rt->Frame(0);  // the swap
    app->rt->Frame(0);  // first activation
    // Throws away what start-up logged, so tests that compare the whole log see just the lines
    // they caused.
    TakeLogLines();
  }

  Scene& scene() { return *app->rt->activeScene(); }
  // A wrong path or type records a failure and still returns null; it does not end the test.
  template <class T>
  T* Get(const std::string& path) {
    auto* e = dynamic_cast<T*>(scene().Find(path));
    EXPECT_NE(e, nullptr) << path;
    return e;
  }
  // Returns the first controller of the type, or null without a failure, since some tests use null
  // to show that a controller was not created.
  template <class C>
  C* Controller() {
    for (auto& c : scene().controllers())
      if (auto* found = dynamic_cast<C*>(c.get())) return found;
    return nullptr;
  }
  // Reads labels and input fields alike. Any other element, or a missing one, is a test failure
  // and reads as empty text.
  std::string Text(const std::string& path) {
    Element* e = scene().Find(path);
    if (auto* l = dynamic_cast<Label*>(e)) return l->text();
    if (auto* f = dynamic_cast<InputField*>(e)) return f->text();
    ADD_FAILURE() << "no text element " << path;
    return {};
  }
  // A path that finds nothing counts as not visible and records no failure.
  bool Visible(const std::string& path) { return scene().Find(path) && scene().Find(path)->Visible(); }
  void Type(const std::string& path, const std::string& text) { Get<InputField>(path)->SetText(text); }
  void Click(const std::string& path) { testing_support::drive::Click(*app, path); }
  void Advance(double seconds) { testing_support::drive::Advance(*app, seconds); }
  void Settle() { testing_support::drive::Settle(*app); }
  // Frames until `done` holds, for tests that act in the very frame a reply shows.
  void FramesUntil(const std::function<bool()>& done) {
    // The limit is in real time because the reply comes over a real socket. The frames below
    // advance by 0, so timers such as the three-second message clear do not move meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      app->rt->http().Wait(5);
      app->rt->Frame(0);
    }
    // A fatal assertion in a helper returns from the helper alone; the calling test carries on.
    ASSERT_TRUE(done());
  }

  // Declared first, so it is listening before the app is made with its address and stops after the
  // app is gone.
  ScriptedService service;
  testing_support::TempDir dir{"team"};
  std::unique_ptr<app::App> app;
};

// ======================================================================== registration

const std::string C = "CreateTeamScript.";

// Index 0 belongs to player 1. Short initialisers leave the rest empty: {"T", {"A"}, {}} is a team
// name, one player name and nine empty texts.
struct Entries {
  std::string team;
  std::array<std::string, 5> names;
  std::array<std::string, 5> phones;
};

class CreateTeamTest : public ::testing::Test {
 protected:
  // The layout leaves the creation panel hidden, so it is switched on here before the first frames
  // run.
  CreateTeamTest() : screen([](app::Layout& ui) { app::AddLoginTeamCreation(ui)->SetActive(true); }) {}

  // Writes all eleven fields, empty ones included, so nothing typed by an earlier case is left
  // over.
  void Enter(const Entries& e) {
    screen.Type(C + "teamNameTxt", e.team);
    for (int k = 1; k <= 5; ++k) {
      screen.Type(C + "p" + std::to_string(k) + "NameTxt", e.names[static_cast<size_t>(k - 1)]);
      screen.Type(C + "p" + std::to_string(k) + "PhoneTxt", e.phones[static_cast<size_t>(k - 1)]);
    }
  }
  team::CreateTeamScript* script() { return screen.Controller<team::CreateTeamScript>(); }
  std::string Message() { return screen.Text(C + "validationTxt"); }

  TeamScreen screen;
};

// The order pinned here is team name, then the slots from 1 up, then equal phones. At least two
// players are needed, and a filled slot makes the ones below it required: with slots 1, 2 and 5 in
// use, player 3 is reported first.
TEST_F(CreateTeamTest, DeviceChecksFirstFailingWins) {
  const std::string a = "9000000001", b = "9000000002", c = "9000000003", d = "9000000004", e = "9000000005";
  struct Case {
    const char* what;
    Entries entries;
    std::string message;
  };
  // Phone length is counted in UTF-16 units, and fewer than ten are refused. Nine accented letters
  // are nine units although they take 18 bytes; four emoji at two units each plus a digit also
  // make nine. Blanks are not trimmed, so " " counts as a name or as a phone of length one.
  const Case cases[] = {
      {"no team name, nothing else", {"", {}, {}}, "Team Name Cannot be Empty"},
      {"no team name beats player errors", {"", {"A"}, {"1"}}, "Team Name Cannot be Empty"},
      {"all players empty", {"T", {}, {}}, "Player 1 Details required!"},
      {"captain's name only", {"T", {"A"}, {}}, "Player 1 Phone required!"},
      {"captain's phone only", {"T", {}, {a}}, "Player 1 Name required!"},
      {"captain's phone of 9", {"T", {"A"}, {"900000000"}}, "Player 1 Phone Invalid!"},
      {"a lone player", {"T", {"A"}, {a}}, "Player 2 Details required!"},
      {"slot 2 name only", {"T", {"A", "B"}, {a}}, "Player 2 Phone required!"},
      {"slot 2 phone only", {"T", {"A"}, {a, b}}, "Player 2 Name required!"},
      {"slot 2 phone of 9", {"T", {"A", "B"}, {a, "123456789"}}, "Player 2 Phone Invalid!"},
      {"slot 5 name with slots 3, 4 empty",
       {"T", {"A", "B", "", "", "E"}, {a, b}},
       "Player 3 Details required!"},
      {"slot 4 phone only", {"T", {"A", "B", "C", ""}, {a, b, c, d}}, "Player 4 Name required!"},
      {"slot checks before pairs",
       {"T", {"A", "B", "C", "D", "E"}, {a, a, c, d, ""}},
       "Player 5 Phone required!"},
      {"slot 5 phone of 9",
       {"T", {"A", "B", "C", "D", "E"}, {a, b, c, d, "900000000"}},
       "Player 5 Phone Invalid!"},
      {"nine accented letters are nine units",
       {"T", {"A", "B"}, {a, "ééééééééé"}},
       "Player 2 Phone Invalid!"},
      {"four emoji and a digit are nine units", {"T", {"A", "B"}, {a, "😀😀😀😀1"}}, "Player 2 Phone Invalid!"},
      {"same phones in slots 1 and 4",
       {"T", {"A", "B", "C", "D"}, {a, b, c, a}},
       "Phone Numbers Cannot be same!"},
      {"blank name is a name", {"T", {"A", " "}, {a, " "}}, "Player 2 Phone Invalid!"},
      {"blank team name passes", {" ", {"A", "B"}, {a, a}}, "Phone Numbers Cannot be same!"},
  };
  (void)e;
  for (const auto& t : cases) {
    Enter(t.entries);
    script()->CheckEntries();
    EXPECT_EQ(Message(), t.message) << t.what;
    EXPECT_FALSE(screen.Visible(C + "_validatingPanel")) << t.what;
    // Lets the three-second clear run now; left pending, it would wipe the message of a later
    // case.
    screen.Advance(3);
    EXPECT_EQ(Message(), "") << t.what;
  }
  // Gives any request time to reach the server, so that the empty list means none was sent.
  screen.Settle();
  EXPECT_TRUE(screen.service.Forms("ValidateTeamData").empty());
}

// Covers 1, 3, 6 and 10 pairs for two to five players, 20 rosters in all, so leaving out any
// single comparison makes a case fail.
TEST_F(CreateTeamTest, EveryPairIsComparedInEachRosterSize) {
  for (int n = 2; n <= 5; ++n) {
    for (int x = 1; x < n; ++x) {
      for (int y = x + 1; y <= n; ++y) {
        Entries e{"T", {}, {}};
        for (int k = 1; k <= n; ++k) {
          e.names[static_cast<size_t>(k - 1)] = "P" + std::to_string(k);
          e.phones[static_cast<size_t>(k - 1)] = "900000000" + std::to_string(k);
        }
        // The later slot takes the earlier one's phone. With four players and pair 2-4 the last
        // digits become 1, 2, 3, 2, so no other pair is equal.
        e.phones[static_cast<size_t>(y - 1)] = e.phones[static_cast<size_t>(x - 1)];
        Enter(e);
        script()->CheckEntries();
        EXPECT_EQ(Message(), "Phone Numbers Cannot be same!") << n << " players, pair " << x << "-" << y;
      }
    }
  }
  screen.Settle();
  EXPECT_TRUE(screen.service.Forms("ValidateTeamData").empty());
}

// Phones are compared exactly as typed: a trailing blank, another case or a country prefix makes
// them different, and all three pairs go on to the service.
TEST_F(CreateTeamTest, PhonesDifferingOnlyInBlanksOrCaseAreDifferent) {
  const std::pair<std::string, std::string> pairs[] = {
      {"9000000001", "9000000001 "}, {"abcdefghij", "ABCDEFGHIJ"}, {"+919000000001", "9000000001"}};
  for (const auto& [p, q] : pairs) {
    Enter({"T", {"A", "B"}, {p, q}});
    script()->CheckEntries();
    // Nothing was refused on the device, and the reply has not been handled yet, so the validating
    // panel is still up on the next line.
    EXPECT_EQ(Message(), "") << p << " / " << q;
    EXPECT_TRUE(screen.Visible(C + "_validatingPanel"));
    screen.Settle();
  }
  EXPECT_EQ(screen.service.Forms("ValidateTeamData").size(), 3u);
}

TEST_F(CreateTeamTest, TwoPlayerTeamSendsNaAboveTheCountAndShowsMissing) {
  screen.service.Reply("ValidateTeamData", 200, R"({"message":"ok"})");
  screen.service.Reply("createAppProfTeamUnity", 200, R"({"teamSuccess":"Team registered."})");
  Enter({"Owls", {"Asha", "Ravi", "", "", ""}, {"9000000001", "9000000002", "", "", ""}});
  screen.Click(C + "CheckEntries");
  // The panel and its starting percentage appear within the click itself, before any reply.
  EXPECT_TRUE(screen.Visible(C + "_validatingPanel"));
  EXPECT_EQ(screen.Text(C + "_teamDetailsProgressText"), "00.0%");
  // Entry 0 is the team; player k has the name at 2k-1 and the phone at 2k, so player 3 sits at 5
  // and 6. Unused slots read MISSING on screen but go out as NA in the forms.
  const std::vector<std::string> summary = {"Owls",       "Asha",    "9000000001", "Ravi",
                                            "9000000002", "MISSING", "MISSING",    "MISSING",
                                            "MISSING",    "MISSING", "MISSING"};
  for (size_t i = 0; i < summary.size(); ++i)
    EXPECT_EQ(screen.Text(C + "_teamDetailsText[" + std::to_string(i) + "]"), summary[i]) << i;
  screen.Settle();
  EXPECT_FALSE(screen.Visible(C + "_validatingPanel"));
  EXPECT_TRUE(screen.Visible(C + "_teamDetailsPanel"));
  EXPECT_EQ(script()->_pCount, 2);
  ASSERT_EQ(screen.service.Forms("ValidateTeamData").size(), 1u);
  // Fields is an ordered list, so this pins the order of the form as well as its values.
  // Validation sends phones without names; the creation form below carries both.
  EXPECT_EQ(screen.service.Forms("ValidateTeamData")[0], (Fields{{"TeamName", "Owls"},
                                                                 {"pCount", "2"},
                                                                 {"p1Phone", "9000000001"},
                                                                 {"p2Phone", "9000000002"},
                                                                 {"p3Phone", "NA"},
                                                                 {"p4Phone", "NA"},
                                                                 {"p5Phone", "NA"}}));

  screen.Click(C + "ConfirmTeamCreate");
  EXPECT_TRUE(screen.Visible(C + "_creatingTeamPanel"));
  screen.Settle();
  ASSERT_EQ(screen.service.Forms("createAppProfTeamUnity").size(), 1u);
  EXPECT_EQ(screen.service.Forms("createAppProfTeamUnity")[0], (Fields{{"TeamName", "Owls"},
                                                                       {"pCount", "2"},
                                                                       {"p1Name", "Asha"},
                                                                       {"p1Phone", "9000000001"},
                                                                       {"p2Name", "Ravi"},
                                                                       {"p2Phone", "9000000002"},
                                                                       {"p3Name", "NA"},
                                                                       {"p3Phone", "NA"},
                                                                       {"p4Name", "NA"},
                                                                       {"p4Phone", "NA"},
                                                                       {"p5Name", "NA"},
                                                                       {"p5Phone", "NA"}}));
  // The service's own success text takes the place of the percentage.
  EXPECT_EQ(screen.Text(C + "_creatingTeamProgressText"), "Team registered.");
  EXPECT_TRUE(screen.Visible(C + "_infoPanel"));
  EXPECT_TRUE(screen.Visible(C + "_loginPageBtn"));

  screen.Click(C + "LoginPage");
  // Looks at each panel's own flag, because a panel under a hidden parent would not be visible
  // whatever its flag says.
  for (const char* panel : {"_creatingTeamPanel", "_teamDetailsPanel", "_teamCreatePanel", "_infoPanel"})
    EXPECT_FALSE(screen.Get<Element>(C + panel)->activeSelf()) << panel;
}

// The texts hold characters with a meaning in form encoding (&, =, %), quotes, a leading blank,
// emoji and a 300-character name. They must arrive unchanged after decoding, which shows that
// nothing is trimmed, cut or sent unencoded. Five emoji are ten units, just enough for a phone.
TEST_F(CreateTeamTest, FivePlayerTeamSendsEveryEntryAsTyped) {
  screen.service.Reply("ValidateTeamData", 200, "{}");
  screen.service.Reply("createAppProfTeamUnity", 200, "{}");
  const Entries e{"Robert'); DROP TABLE teams;-- 🦊",
                  {"Ünïcødé", "\"Quoted\"", "a&b=c", " lead", std::string(300, 'x')},
                  {"+919000000001", "9000 000002", "90000000%3", "😀😀😀😀😀", "9000000005"}};
  Enter(e);
  script()->CheckEntries();
  screen.Settle();
  ASSERT_TRUE(screen.Visible(C + "_teamDetailsPanel"));
  screen.Click(C + "ConfirmTeamCreate");
  screen.Settle();
  Fields validate{{"TeamName", e.team}, {"pCount", "5"}};
  Fields create{{"TeamName", e.team}, {"pCount", "5"}};
  for (int k = 1; k <= 5; ++k) {
    const std::string n = std::to_string(k);
    validate.emplace_back("p" + n + "Phone", e.phones[static_cast<size_t>(k - 1)]);
    create.emplace_back("p" + n + "Name", e.names[static_cast<size_t>(k - 1)]);
    create.emplace_back("p" + n + "Phone", e.phones[static_cast<size_t>(k - 1)]);
    // The summary shows the same untouched texts, in the slots 2k-1 and 2k.
    EXPECT_EQ(screen.Text(C + "_teamDetailsText[" + std::to_string(2 * k - 1) + "]"), e.names[size_t(k - 1)]);
    EXPECT_EQ(screen.Text(C + "_teamDetailsText[" + std::to_string(2 * k) + "]"), e.phones[size_t(k - 1)]);
  }
  EXPECT_EQ(screen.service.Forms("ValidateTeamData").at(0), validate);
  EXPECT_EQ(screen.service.Forms("createAppProfTeamUnity").at(0), create);
}

TEST_F(CreateTeamTest, ValidationErrorKeysShowInReplyOrderAndTheCountIsStored) {
  struct Case {
    int status;
    std::string body;
    std::string shown;
  };
  // TE and the player keys are read, other keys are ignored, and the last one in reply order is
  // what stays: p2 then TE shows the TE text, TE then p5 shows the p5 text. A number is shown as
  // its digits. An array or a body that is not JSON gives no message.
  const Case cases[] = {
      {409, R"({"p2":"Player 2 taken","other":"x","TE":"Name taken","message":"m"})", "Name taken"},
      {400, R"({"TE":"Name taken","p5":"Player 5 bad"})", "Player 5 bad"},
      {409, R"({"message":"only a message"})", ""},
      {409, R"(["TE","p1"])", ""},
      {409, R"({"p1":3})", "3"},
      {500, "not json", ""},
      {200, R"({"TE":"ignored on success"})", ""},
  };
  for (const auto& t : cases) {
    screen.service.Reply("ValidateTeamData", t.status, t.body);
    Enter({"T", {"A", "B", "C"}, {"9000000001", "9000000002", "9000000003"}});
    script()->CheckEntries();
    screen.Settle();
    EXPECT_EQ(Message(), t.shown) << t.body;
    EXPECT_FALSE(screen.Visible(C + "_validatingPanel")) << t.body;
    // The status alone decides whether the summary opens; on 200 even a TE key in the body is
    // ignored.
    EXPECT_EQ(screen.Visible(C + "_teamDetailsPanel"), t.status == 200) << t.body;
    EXPECT_TRUE(screen.Visible(C + "_teamCreatePanel")) << t.body;
    // The count is stored after refusals and unreadable replies too, not just after a success.
    EXPECT_EQ(script()->_pCount, 3) << t.body;
    // Closed by hand, since a 200 case leaves it open and the next case must start without it.
    screen.Get<Panel>(C + "_teamDetailsPanel")->SetActive(false);
    screen.Advance(3);
  }
}

TEST_F(CreateTeamTest, AConfirmInTheFrameTheSummaryShowsUsesTheCountJustValidated) {
  // A three-player attempt refused by the service, then the same team as two players.
  screen.service.Reply("ValidateTeamData", 409, R"({"p3":"Player 3 is in a team"})");
  // Leaves a stored count of 3 behind, which the two-player attempt has to replace.
  Enter({"T", {"A", "B", "C"}, {"9000000001", "9000000002", "9000000003"}});
  script()->CheckEntries();
  screen.Settle();
  ASSERT_EQ(script()->_pCount, 3);

  screen.service.Reply("ValidateTeamData", 200, "{}");
  screen.service.Reply("createAppProfTeamUnity", 200, R"({"teamSuccess":"ok"})");
  Enter({"T", {"A", "B"}, {"9000000001", "9000000002"}});
  script()->CheckEntries();
  // Settle would run past the moment of interest. Stopping at the first frame that shows the
  // summary puts the click right there, so the count must already be stored when the panel opens.
  screen.FramesUntil([&] { return screen.Visible(C + "_teamDetailsPanel"); });
  screen.Click(C + "ConfirmTeamCreate");
  screen.Settle();
  const auto form = screen.service.Forms("createAppProfTeamUnity").at(0);
  // The form starts with TeamName and pCount, then player k has the name at 2k and the phone at
  // 2k+1, so player 3 is at 6 and 7. The old count would show up here as 3.
  EXPECT_EQ(form[1], (std::pair<std::string, std::string>{"pCount", "2"}));
  EXPECT_EQ(form[6], (std::pair<std::string, std::string>{"p3Name", "NA"}));
  EXPECT_EQ(form[7], (std::pair<std::string, std::string>{"p3Phone", "NA"}));
}

TEST_F(CreateTeamTest, CreationReplyKeysAreReadWhateverTheStatus) {
  struct Case {
    int status;
    std::string body;
    bool summary, info;
    std::string message, progress;
  };
  // The two keys act independently of each other and of the status. teamError closes the summary
  // and shows its text; teamSuccess opens the info panel with the login button and sets the
  // progress text. With both, both happen; with neither, or inside an array, the summary just
  // stays open.
  const Case cases[] = {
      {200, R"({"teamError":"Name taken"})", false, false, "Name taken", ""},
      {409, R"({"teamError":"Name taken"})", false, false, "Name taken", ""},
      {409, R"({"teamSuccess":"odd but read"})", true, true, "", "odd but read"},
      {200, R"({"teamSuccess":"Done","teamError":"Also this"})", false, true, "Also this", "Done"},
      {200, R"({"message":"neither key"})", true, false, "", ""},
      {200, R"([{"teamSuccess":"in an array"}])", true, false, "", ""},
  };
  screen.service.Reply("ValidateTeamData", 200, "{}");
  for (const auto& t : cases) {
    screen.service.Reply("createAppProfTeamUnity", t.status, t.body);
    Enter({"T", {"A", "B"}, {"9000000001", "9000000002"}});
    script()->CheckEntries();
    screen.Settle();
    ASSERT_TRUE(screen.Visible(C + "_teamDetailsPanel"));
    script()->ConfirmTeamCreate();
    screen.Settle();
    // Own flags are compared, so the result does not depend on whether a parent panel is showing.
    EXPECT_EQ(screen.Get<Element>(C + "_teamDetailsPanel")->activeSelf(), t.summary) << t.body;
    EXPECT_EQ(screen.Get<Element>(C + "_infoPanel")->activeSelf(), t.info) << t.body;
    EXPECT_EQ(screen.Get<Element>(C + "_loginPageBtn")->activeSelf(), t.info) << t.body;
    EXPECT_TRUE(screen.Get<Element>(C + "_creatingTeamPanel")->activeSelf()) << t.body;
    EXPECT_EQ(Message(), t.message) << t.body;
    // Without a success the label keeps the last transfer percentage.
    const std::string progress = screen.Text(C + "_creatingTeamProgressText");
    if (t.progress.empty())
      EXPECT_EQ(progress.back(), '%') << t.body;
    else
      EXPECT_EQ(progress, t.progress) << t.body;
    // LoginPage closes the panels, the creation panel among them, so that one is reopened for the
    // next case. The login button has its own flag and is switched off separately.
    script()->LoginPage();
    screen.Get<Panel>(C + "_teamCreatePanel")->SetActive(true);
    screen.Get<Element>(C + "_loginPageBtn")->SetActive(false);
    screen.Advance(3);
  }
}

// Each refused check starts its own three-second clear, and a clear empties whatever text is
// showing. Messages set at 0, 2 and 3 seconds are due to clear at 3, 5 and 6, so the second stays
// for one second and the third for two.
TEST_F(CreateTeamTest, ANewerMessageDoesNotCancelTheOlderClear) {
  Enter({"", {}, {}});
  script()->CheckEntries();  // t = 0
  screen.Advance(2);
  Enter({"T", {}, {}});
  script()->CheckEntries();  // t = 2
  EXPECT_EQ(Message(), "Player 1 Details required!");
  screen.Advance(0.5f);
  EXPECT_EQ(Message(), "Player 1 Details required!");
  screen.Advance(0.5f);  // t = 3: the first clear falls due
  EXPECT_EQ(Message(), "");
  Enter({"T", {"A"}, {}});
  script()->CheckEntries();  // t = 3, its own clear at 6
  screen.Advance(1.5f);      // t = 4.5
  EXPECT_EQ(Message(), "Player 1 Phone required!");
  screen.Advance(0.5f);  // t = 5: the second message's clear
  EXPECT_EQ(Message(), "");
}

TEST_F(CreateTeamTest, NoInternetShowsThePanelAndStillSends) {
  screen.service.Reply("ValidateTeamData", 200, "{}");
  // Changes just what the device reports; the loopback server can still be reached. The panel is
  // thus a notice that does not hold the request back.
  screen.app->rt->device().SetReachableOverride(false);
  Enter({"T", {"A", "B"}, {"9000000001", "9000000002"}});
  script()->CheckEntries();
  EXPECT_TRUE(screen.Visible(C + "_noIntPanel"));
  screen.Settle();
  EXPECT_EQ(screen.service.Forms("ValidateTeamData").size(), 1u);
  // A successful reply does not close the notice, so it is active together with the summary.
  EXPECT_TRUE(screen.Visible(C + "_noIntPanel"));
  EXPECT_TRUE(screen.Visible(C + "_teamDetailsPanel"));
}

TEST_F(CreateTeamTest, NetworkErrorsShowNothingAndStoreTheCount) {
  Enter({"T", {"A", "B", "C", "D"}, {"9000000001", "9000000002", "9000000003", "9000000004"}});
  // Refused at the send (a scheme the client never speaks): the validating panel stays.
  script()->baseUrl = "ftp://127.0.0.1:1/";
  script()->CheckEntries();
  screen.Settle();
  EXPECT_TRUE(screen.Visible(C + "_validatingPanel"));
  EXPECT_EQ(Message(), "");
  // The count is stored even though no request went out.
  EXPECT_EQ(script()->_pCount, 4);
  // With no reply to close the panel, its own Cancel button is the way out.
  screen.Click(C + "_validatingPanel.Cancel");
  EXPECT_FALSE(screen.Visible(C + "_validatingPanel"));

  // Refused later (nobody listening): read as an empty reply, the panel closes.
  Enter({"T", {"A", "B", "C"}, {"9000000001", "9000000002", "9000000003"}});
  // Here the scheme is one the client speaks, so the transfer starts and fails later, in contrast
  // to the case above.
  script()->baseUrl = "http://127.0.0.1:1/";
  script()->CheckEntries();
  screen.Settle();
  EXPECT_FALSE(screen.Visible(C + "_validatingPanel"));
  EXPECT_FALSE(screen.Visible(C + "_teamDetailsPanel"));
  EXPECT_EQ(Message(), "");
  // Three instead of the earlier four, so this run stored its own count.
  EXPECT_EQ(script()->_pCount, 3);
}

TEST(CreateTeamLayout, EveryFieldIsBoundUnderTheControllersName) {
  // Not activated here, unlike in the fixture, so the last check sees the panel as the layout
  // leaves it.
  TeamScreen screen([](app::Layout& ui) { app::AddLoginTeamCreation(ui); });
  const char* paths[] = {"teamNameTxt",
                         "p1NameTxt",
                         "p5PhoneTxt",
                         "validationTxt",
                         "_teamDetailsText[0]",
                         "_teamDetailsText[10]",
                         "_teamCreatePanel",
                         "_teamDetailsPanel",
                         "_validatingPanel",
                         "_teamDetailsProgressText",
                         "_creatingTeamPanel",
                         "_infoPanel",
                         "_creatingTeamProgressText",
                         "_loginPageBtn",
                         "_noIntPanel",
                         "CheckEntries",
                         "ConfirmTeamCreate",
                         "LoginPage"};
  // Find also returns hidden elements. The last three paths carry method names; they are the
  // buttons the other tests click.
  for (const char* p : paths) EXPECT_NE(screen.scene().Find(C + p), nullptr) << p;
  // Without the trial setting the same layout function adds the regular controller and not the
  // trial one.
  EXPECT_EQ(screen.Controller<team::CreateTeamTestScript>(), nullptr);
  auto* c = screen.Controller<team::CreateTeamScript>();
  ASSERT_NE(c, nullptr);
  // These must equal the endpoint names given to Reply and Forms, or the scripted replies would
  // never be matched.
  EXPECT_EQ(c->_createTeam_url, "createAppProfTeamUnity");
  EXPECT_EQ(c->_validate_url, "ValidateTeamData");
  EXPECT_EQ(c->baseUrl, screen.app->ctx.userSO.baseUrl);
  EXPECT_FALSE(screen.Visible(C + "_teamCreatePanel"));
}

// ======================================================================== trial registration

const std::string T = "CreateTeamTestScript.";

// The trial form has one player and no player name. The team name is checked first, so it wins
// even when a phone is given, and the phone needs ten units here too.
TEST(CreateTeamTrial, ChecksInOrderWithTheirDebugLines) {
  TeamScreen screen([](app::Layout& ui) { app::AddLoginTeamCreation(ui)->SetActive(true); }, /*trial=*/true);
  auto* c = screen.Controller<team::CreateTeamTestScript>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(screen.Controller<team::CreateTeamScript>(), nullptr);
  struct Case {
    std::string team, phone, message;
  };
  const Case cases[] = {{"", "", "Name Cannot be Empty"},
                        {"", "9000000001", "Name Cannot be Empty"},
                        {"T", "", "Phone required!"},
                        {"T", "900000000", "Player Phone Invalid!"},
                        {"T", "😀😀😀😀1", "Player Phone Invalid!"}};
  for (const auto& t : cases) {
    screen.Type(T + "teamNameTxt", t.team);
    screen.Type(T + "p1PhoneTxt", t.phone);
    c->CheckEntries();
    EXPECT_EQ(screen.Text(T + "validationTxt"), t.message);
    // Taking the lines also empties the log, so each round sees exactly one. The trailing blank
    // belongs to the line.
    EXPECT_EQ(TakeLogLines(), std::vector<std::string>{"Validation ERR!!!!!!!!!!!! "});
    screen.Advance(3);
    EXPECT_EQ(screen.Text(T + "validationTxt"), "");
  }
  screen.Settle();
  // The refused entries were never posted to the trial's validation endpoint.
  EXPECT_TRUE(screen.service.Forms("ValidateSPTestTeam").empty());
}

TEST(CreateTeamTrial, OnePlayerTeamThroughTheTestEndpoints) {
  TeamScreen screen([](app::Layout& ui) { app::AddLoginTeamCreation(ui)->SetActive(true); }, /*trial=*/true);
  auto* c = screen.Controller<team::CreateTeamTestScript>();
  screen.service.Reply("ValidateSPTestTeam", 409, R"({"TE":"Name taken","x":"y"})");
  screen.Type(T + "teamNameTxt", "Solo");
  screen.Type(T + "p1PhoneTxt", "9000000001");
  screen.Click(T + "CheckEntries");
  screen.Settle();
  EXPECT_EQ(screen.Text(T + "validationTxt"), "Name taken");
  // A refused validation logs the reply body twice, first behind a prefix and then bare.
  EXPECT_EQ(TakeLogLines(), (std::vector<std::string>{"Validation Done*********** ",
                                                      R"(Validation Error : {"TE":"Name taken","x":"y"})",
                                                      R"({"TE":"Name taken","x":"y"})"}));
  // A refusal leaves the typed name in place, which lets the second attempt below go ahead without
  // typing again.
  EXPECT_EQ(screen.Text(T + "teamNameTxt"), "Solo");

  screen.service.Reply("ValidateSPTestTeam", 200, R"({"message":"ok"})");
  screen.service.Reply("CreateSPTestTeam", 200, R"({"teamSuccess":"Team Solo is registered."})");
  c->CheckEntries();
  screen.Settle();
  EXPECT_TRUE(screen.Visible(T + "_teamDetailsPanel"));
  EXPECT_EQ(screen.Text(T + "_teamDetailsText[0]"), "Solo");
  EXPECT_EQ(screen.Text(T + "_teamDetailsText[1]"), "9000000001");
  screen.Click(T + "ConfirmTeamCreate");
  screen.Settle();
  // A fixed text is shown here, not the service's teamSuccess text as in the regular registration.
  EXPECT_EQ(screen.Text(T + "_creatingTeamProgressText"), "Success!");
  EXPECT_TRUE(screen.Visible(T + "_infoPanel"));
  EXPECT_TRUE(screen.Visible(T + "_loginPageBtn"));
  // Both trial endpoints get the same two fields, without a player count. The accepted validation
  // is at index 1 because the refused one was recorded first.
  const Fields form{{"TeamName", "Solo"}, {"p1Phone", "9000000001"}};
  EXPECT_EQ(screen.service.Forms("ValidateSPTestTeam").at(1), form);
  EXPECT_EQ(screen.service.Forms("CreateSPTestTeam").at(0), form);
  // Covers the lines since the previous take, in order, from the second validation to the creation
  // reply, whose body is again logged with a prefix and then bare.
  EXPECT_EQ(TakeLogLines(),
            (std::vector<std::string>{"Validation Done*********** ", R"(Validation Done : {"message":"ok"})",
                                      "Clicked create", "Inside create", "Inside create IENum",
                                      R"(creation Done : {"teamSuccess":"Team Solo is registered."})",
                                      R"({"teamSuccess":"Team Solo is registered."})"}));
}

TEST(CreateTeamTrial, ARefusedConnectionIsOnlyADebugLine) {
  TeamScreen screen([](app::Layout& ui) { app::AddLoginTeamCreation(ui)->SetActive(true); }, /*trial=*/true);
  auto* c = screen.Controller<team::CreateTeamTestScript>();
  // A scheme the client does not speak fails at the send, so no reply ever comes to close the
  // validating panel.
  c->baseUrl = "ftp://127.0.0.1:1/";
  screen.app->rt->device().SetReachableOverride(false);
  screen.Type(T + "teamNameTxt", "Solo");
  screen.Type(T + "p1PhoneTxt", "9000000001");
  c->CheckEntries();
  screen.Settle();
  screen.Advance(0.2f);
  const auto lines = TakeLogLines();
  ASSERT_EQ(lines.size(), 2u);
  // Just the prefix is compared, which leaves the wording of the error itself free to differ.
  EXPECT_EQ(lines[1].rfind("Error : ", 0), 0u) << lines[1];
  EXPECT_TRUE(screen.Visible(T + "_validatingPanel"));
  // The trial layout has no such panel at all, so being offline leaves no notice on screen.
  EXPECT_EQ(screen.scene().Find(T + "_noIntPanel"), nullptr);
}

}  // namespace
