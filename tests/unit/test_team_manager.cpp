// The home screen's team: profile, roster edit and its whole-roster check, the
// single-player change and removal. The real controller in its real layout on the
// real runtime, against a scripted web service on loopback; virtual time only.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "screens/team/TeamManagerScript.h"
#include "support/AccountHarness.h"

using account_test::Reply;
using account_test::ScriptedPeer;
using account_test::Seen;
using engine::Button;
using engine::Element;
using engine::InputField;
using engine::Label;
using Json = nlohmann::ordered_json;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;
// Every element path in these tests hangs below this prefix. TeamHome's Get and Click add it
// themselves, while the relaunch test, which drives the whole app, adds it by hand.
const std::string M = "TeamManagerScript.";
// The same three paths script the peer's replies and look up what was sent, so a test that expects
// no request must ask for the path the controller would have used.
const std::string kCheckPath = ScriptedPeer::Api("ValidateNewTeamData");
const std::string kChangePath = ScriptedPeer::Api("editAppProfTeamUnity");
const std::string kRemovePath = ScriptedPeer::Api("editDelPlayerUnity");

// The phone carries the "+91" prefix here. The screens drop those three characters, so
// "+919000000003" is shown and typed as "9000000003".
struct Player {
  std::string name, phone;  // as the record holds them
};
using Roster = std::array<Player, 5>;

// Slot 1 is the captain. The numbers differ only in their last digit, so a mixed-up slot shows at
// once in a failed comparison.
const Roster kFive = {{{"Asha", "+919000000001"},
                       {"Ravi", "+919000000002"},
                       {"Mira", "+919000000003"},
                       {"Dev", "+919000000004"},
                       {"Lia", "+919000000005"}}};

// Takes the roster by value and returns the changed copy, so calls can be nested and kFive stays
// as it is. Slots count from 1 and must lie in 1 to 5, as the index is not range-checked.
Roster With(Roster r, int slot, Player p) {
  r[static_cast<size_t>(slot - 1)] = std::move(p);
  return r;
}
// An empty slot holds "NA" as both name and phone. The other slots keep their places: emptying 3
// of five leaves Dev in slot 4 and does not move him up.
Roster Empty(Roster r, std::initializer_list<int> slots) {
  for (int k : slots) r[static_cast<size_t>(k - 1)] = {"NA", "NA"};
  return r;
}

// Reads the record back into the form of the expected rosters, so that one comparison covers all
// five slots and also catches a change to a slot the test did not mean to touch.
Roster RecordRoster(const core::UserDataSciptable& u) {
  Roster r;
  for (int k = 1; k <= 5; ++k) r[static_cast<size_t>(k - 1)] = {u.Player(k).name, u.Player(k).phone};
  return r;
}
// std::array compares element by element, so this operator is what makes whole rosters comparable;
// the one below lets a failed check print readable names and phones.
bool operator==(const Player& a, const Player& b) { return a.name == b.name && a.phone == b.phone; }
std::ostream& operator<<(std::ostream& os, const Player& p) { return os << p.name << "/" << p.phone; }

// The team manager alone in a scene of the real app, the record set before it starts.
class TeamHome {
 public:
  // The defaults describe the captain of a full team with registration open. A player without a
  // team is described by "NA" for both team and position.
  explicit TeamHome(const Roster& roster = kFive, const std::string& team = "Owls",
                    const std::string& position = "Team_player1", bool regOpen = true) {
    // All three service addresses point at the scripted peer, so time requests stay on loopback
    // along with the API calls.
    core::Settings settings;
    settings.service = settings.timeService = settings.publicTimeService = peer.origin();
    app = testing_support::MakeTestApp(dir, settings);
    // The record has to be complete before the scene loads, because the controller keeps its own
    // copies of the roster and base address; what a test changes in the record later is not what
    // those copies were made from.
    auto& u = app->ctx.userSO;
    u.baseUrl = settings.BaseUrl();
    u.pTeamName = team;
    u.pTeamPosition = position;
    u.reg_status_SO = regOpen;
    SetRoster(roster);
    // The lambda keeps a pointer to this fixture and runs when the scene is built, so a TeamHome
    // must stay where it was constructed.
    app->rt->AddScene("TeamUnderTest", [this](engine::Scene& s) {
      app::Layout ui(s, app->ctx);
      app::AddHomeTeamManager(ui);
    });
    app->rt->LoadSceneNow(app->rt->BuildIndexOf("TeamUnderTest"));
    // Frames of zero length let the scene start without moving virtual time, so the seconds a test
    // counts begin at its own first action.
    app->rt->Frame(0);
    app->rt->Frame(0);
  }
  void SetRoster(const Roster& r) {
    auto& u = app->ctx.userSO;
    // The record's place lists phone before name, the reverse of Player. Both are strings, so
    // swapping them would still compile and would silently exchange the two.
    for (int k = 1; k <= 5; ++k) u.Player(k) = {r[static_cast<size_t>(k - 1)].phone, r[static_cast<size_t>(k - 1)].name};
  }

  core::UserDataSciptable& record() { return app->ctx.userSO; }
  // Searches the active scene on each call. Keep the reference only while that scene is loaded.
  team::TeamManagerScript& m() {
    for (auto& c : app->rt->activeScene()->controllers())
      if (auto* t = dynamic_cast<team::TeamManagerScript*>(c.get())) return *t;
    throw std::runtime_error("no team manager");
  }
  template <class T = Element>
  T* Get(const std::string& path) {
    // A missing element and one of the wrong type both end as null here, so a single check turns a
    // misspelt path or a wrong T into an exception that names the path.
    auto* e = dynamic_cast<T*>(app->rt->activeScene()->Find(M + path));
    if (!e) throw std::runtime_error("no element " + path);
    return e;
  }
  // Reads labels and input fields alike, since the profile shows the roster in the first and the
  // edit panels hold it in the second. The path must name one of these two kinds.
  std::string Text(const std::string& path) {
    Element* e = Get(path);
    if (auto* l = dynamic_cast<Label*>(e)) return l->text();
    return dynamic_cast<InputField*>(e)->text();
  }
  bool Visible(const std::string& path) { return Get(path)->Visible(); }
  void Type(const std::string& path, const std::string& text) { Get<InputField>(path)->SetText(text); }
  void Click(const std::string& path) { testing_support::drive::Click(*app, M + path); }
  void Advance(double seconds) { testing_support::drive::Advance(*app, seconds); }
  void Settle() { testing_support::drive::Settle(*app); }
  // The captain's way to the edit panel.
  void OpenEditPanel() {
    // The edit button lives on the profile panel, so the profile has to be opened first; this also
    // fills the profile's labels, which later checks read.
    Click("TeamProfilePanel");
    Click("EditTeamPanel");
  }
  // Slot k's fields of the edit panel.
  void EditSlot(int k, const std::string& name, const std::string& phone) {
    Type("_p" + std::to_string(k) + "NameEditTxt", name);
    Type("_p" + std::to_string(k) + "PhoneEditTxt", phone);
  }
  // Slot k's single-player editor, opened as the scene's controls would open it.
  void ChangeSlot(int k, const std::string& name, const std::string& phone) {
    const std::string n = std::to_string(k);
    // Opening the editor fills its two fields, so the typing must come after it or the typed text
    // would be overwritten. The editor is opened by a direct call because the confirmation panel
    // offers its control only for changes that a checked roster holds.
    m().PlayerEditor(Get<engine::Panel>("_p" + n + "EditPanel"));
    Type("_p" + n + "NewName", name);
    Type("_p" + n + "NewPhone", phone);
    Click("PlayerValidate(" + n + ")");
  }
  std::vector<Seen> Sent(const std::string& path) { return peer.Requests(path); }

  // Members are built in this order and destroyed in reverse: the app goes first, while the peer
  // it talks to and the directory it works in still exist.
  ScriptedPeer peer;
  testing_support::TempDir dir{"team-home"};
  std::unique_ptr<app::App> app;
};

// ======================================================================== profile

// The record holds the five places as one array; each keeps the names the rest of the system
// knows: its setters and getters, and the record's fields as the automation lists them.
TEST(TeamRecord, EachPlaceKeepsItsNamesAndAccessors) {
  using R = core::UserDataSciptable;
  // Pointers to members tie the test to the numbered names at compile time: renaming or removing
  // one of the twenty accessors breaks the build, not just an expectation.
  struct Accessors {
    void (R::*setPhone)(const std::string&);
    void (R::*setName)(const std::string&);
    const std::string& (R::*phone)() const;
    const std::string& (R::*name)() const;
  };
  const Accessors places[] = {
      {&R::SetTP1SOData, &R::SetTP1NameSOData, &R::StringTP1SOData, &R::StringTP1NameSOData},
      {&R::SetTP2SOData, &R::SetTP2NameSOData, &R::StringTP2SOData, &R::StringTP2NameSOData},
      {&R::SetTP3SOData, &R::SetTP3NameSOData, &R::StringTP3SOData, &R::StringTP3NameSOData},
      {&R::SetTP4SOData, &R::SetTP4NameSOData, &R::StringTP4SOData, &R::StringTP4NameSOData},
      {&R::SetTP5SOData, &R::SetTP5NameSOData, &R::StringTP5SOData, &R::StringTP5NameSOData},
  };
  R record;
  // Writes through the numbered setters only. The values are then read back by index and through
  // the numbered getters, so a setter wired to the wrong place fails in both readings.
  for (int k = 1; k <= 5; ++k) {
    const Accessors& a = places[k - 1];
    (record.*a.setPhone)("+91900000000" + std::to_string(k));
    (record.*a.setName)("Player " + std::to_string(k));
  }
  std::vector<std::pair<std::string, std::string>> listed;
  // Walks the record's fields and keeps those whose name starts with "team_player"; rfind with
  // position 0 is a prefix test. std::get throws if such a field stops being a string.
  record.ForEachField([&](const char* name, const R::Value& v) {
    if (std::string(name).rfind("team_player", 0) == 0) listed.emplace_back(name, std::get<std::string>(v));
  });
  std::vector<std::pair<std::string, std::string>> expected;
  for (int k = 1; k <= 5; ++k) {
    const std::string n = std::to_string(k);
    const Accessors& a = places[k - 1];
    EXPECT_EQ(record.Player(k).phone, "+91900000000" + n);
    EXPECT_EQ(record.Player(k).name, "Player " + n);
    EXPECT_EQ((record.*a.phone)(), record.Player(k).phone);
    EXPECT_EQ((record.*a.name)(), record.Player(k).name);
    // Each place is listed as a pair, for example "team_player3" for the phone and then
    // "team_player3_Name". The comparison of vectors below checks order and count as well as
    // content.
    expected.emplace_back("team_player" + n, "+91900000000" + n);
    expected.emplace_back("team_player" + n + "_Name", "Player " + n);
  }
  EXPECT_EQ(listed, expected) << "number, then name, place by place";
}

// For the captain the button follows registration both ways: it is shown when open and hidden when
// closed. For other players the controller leaves the button in whatever state it finds it.
TEST(TeamProfile, ShowsTheRecordsRosterAndTheEditButtonToTheCaptainWhileRegistrationIsOpen) {
  struct Case {
    const char* what;
    std::string position;
    bool regOpen;
    // Left empty, the button keeps the state the scene gives it. The closed-registration case sets
    // it shown first, so the test proves that the controller hides it and does not merely find it
    // hidden.
    std::optional<bool> editBtnBefore;  // set by the scene before the press
    bool editBtn;
  };
  const Case cases[] = {
      {"captain, registration open", "Team_player1", true, {}, true},
      {"captain, registration closed", "Team_player1", false, true, false},
      {"player, button as the scene has it (hidden)", "Team_player3", true, {}, false},
      {"player, button as the scene has it (shown)", "Team_player2", false, true, true},
  };
  // Slot 2 checks that quotes and an emoji survive the cutting of the prefix: "+91900000000😀" must
  // show as "900000000😀". Slot 4 checks that "NA" is shown whole, although it is shorter than the
  // three characters cut from a real phone.
  const Roster roster = Empty(With(kFive, 2, {"Ravi \"R\" 😀", "+91900000000😀"}), {4});
  for (const auto& t : cases) {
    TeamHome h(roster, "Owls'; DROP TABLE teams;--", t.position, t.regOpen);
    if (t.editBtnBefore) h.Get("_teamEditBtn")->SetActive(*t.editBtnBefore);
    h.Click("TeamProfilePanel");
    EXPECT_TRUE(h.Visible("_teamManagePanel")) << t.what;
    EXPECT_EQ(h.Visible("_teamEditBtn"), t.editBtn) << t.what;
    EXPECT_EQ(h.Text("_teamNameTxt"), "Owls'; DROP TABLE teams;--");
    const std::pair<std::string, std::string> shown[] = {{"Asha", "9000000001"},
                                                         {"Ravi \"R\" 😀", "900000000😀"},
                                                         {"Mira", "9000000003"},
                                                         {"NA", "NA"},
                                                         {"Lia", "9000000005"}};
    for (int k = 1; k <= 5; ++k) {
      const std::string n = std::to_string(k);
      EXPECT_EQ(h.Text("_p" + n + "NameTxt"), shown[k - 1].first) << k;
      EXPECT_EQ(h.Text("_p" + n + "PhoneTxt"), shown[k - 1].second) << k;
    }
  }
}

// Without a team the press opens no panel. The notice is still there after 2.9 seconds and gone at
// exactly 3.0, so the end of the interval belongs to the clear.
TEST(TeamProfile, APlayerWithoutATeamGetsTheNoticeForThreeSeconds) {
  TeamHome h(Empty(kFive, {1, 2, 3, 4, 5}), "NA", "NA");
  h.Click("TeamProfilePanel");
  EXPECT_FALSE(h.Visible("_teamManagePanel"));
  EXPECT_EQ(h.Text("_eventInfoText"), "You do not have a Team.");
  h.Advance(2.9);
  EXPECT_EQ(h.Text("_eventInfoText"), "You do not have a Team.");
  h.Advance(0.1);
  EXPECT_EQ(h.Text("_eventInfoText"), "");
}

TEST(TeamEditPanel, FillsFromTheCopiesAndTheClearButtonsEmptyTheirSlot) {
  TeamHome h(Empty(kFive, {4}));
  // Shown beforehand so that the check below proves that opening the edit panel hides it.
  h.Get("_confirmEditPanel")->SetActive(true);
  h.OpenEditPanel();
  EXPECT_TRUE(h.Visible("_teamEditPanel"));
  EXPECT_FALSE(h.Get("_confirmEditPanel")->activeSelf());
  const std::pair<std::string, std::string> fields[] = {{"Asha", "9000000001"},
                                                        {"Ravi", "9000000002"},
                                                        {"Mira", "9000000003"},
                                                        {"NA", "NA"},
                                                        {"Lia", "9000000005"}};
  EXPECT_EQ(h.Text("_teamNameEditTxt"), "Owls");
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(h.Text("_p" + std::to_string(k) + "NameEditTxt"), fields[k - 1].first) << k;
    EXPECT_EQ(h.Text("_p" + std::to_string(k) + "PhoneEditTxt"), fields[k - 1].second) << k;
  }
  EXPECT_TRUE(h.Visible("_p2EditBtn"));
  EXPECT_TRUE(h.Visible("_p3RemoveBtn"));
  // Slot 4 is "NA", so it has nobody to remove. Its fields still hold the text "NA", which the
  // roster check counts as an entry.
  EXPECT_FALSE(h.Visible("_p4RemoveBtn"));
  EXPECT_TRUE(h.Visible("_p5RemoveBtn"));

  // Both buttons blank the two fields of their own slot and hide themselves. Slot 3 is looked at
  // afterwards to show that its neighbours keep theirs.
  h.Click("ChangePlayer2");
  h.Click("RemovePlayer5");
  for (const char* f : {"_p2NameEditTxt", "_p2PhoneEditTxt", "_p5NameEditTxt", "_p5PhoneEditTxt"})
    EXPECT_EQ(h.Text(f), "") << f;
  EXPECT_FALSE(h.Visible("_p2EditBtn"));
  EXPECT_FALSE(h.Visible("_p5RemoveBtn"));
  EXPECT_TRUE(h.Visible("_p3RemoveBtn"));
  EXPECT_TRUE(h.Sent("/").empty());  // nothing is sent by clearing
}

// ======================================================================== whole-roster check

struct Entry {
  // As typed, without the "+91" that Player carries. A pair of empty strings stands for a cleared
  // slot, which is not the same as the record's "NA".
  std::string name, phone;
};

// The highest slot with any entry sets the roster size, and slots 2 up to it are checked in rising
// order: both fields empty gives "Details required", one empty names the missing one, and a phone
// under 10 units is invalid. Equal phones are looked for only once every slot passes.
TEST(RosterCheck, DeviceRulesFirstFailingWins) {
  struct Case {
    const char* what;
    Roster roster;
    std::vector<std::pair<int, Entry>> typed;  // edit fields changed after the panel was filled
    std::string message;
  };
  // These rosters leave "NA" in the upper edit fields, so a case about equal phones must clear
  // those slots first; otherwise the "NA" phone, 2 units long, is reported as invalid before any
  // pair is compared.
  const Roster three = Empty(kFive, {4, 5});
  const Roster two = Empty(kFive, {3, 4, 5});
  // The length is counted in UTF-16 units: four emoji at 2 units each plus one digit make 9, which
  // is too short, though the same text is 17 bytes in UTF-8. A single blank is an entry too, so "
  // " fails for its length and not as missing.
  const Case cases[] = {
      {"slot 2 emptied, whatever 3 to 5 hold", kFive, {{2, {"", ""}}}, "Player 2 Details required!"},
      {"slot 2 emptied beats an invalid slot 3",
       kFive,
       {{2, {"", ""}}, {3, {"x", "1"}}},
       "Player 2 Details required!"},
      {"slot 2 name only", two, {{2, {"New", ""}}}, "Player 2 Phone required!"},
      {"slot 2 phone only", two, {{2, {"", "9000000099"}}}, "Player 2 Name required!"},
      {"slot 2 phone of 9", two, {{2, {"New", "900000009"}}}, "Player 2 Phone Invalid!"},
      {"slot 2 of four emoji and a digit (9 units)", two, {{2, {"New", "😀😀😀😀1"}}}, "Player 2 Phone Invalid!"},
      {"an empty slot shows NA: too short", Empty(kFive, {3}), {}, "Player 3 Phone Invalid!"},
      {"NA in slot 5 makes N 5",
       Empty(kFive, {3, 4, 5}),
       {{3, {"", ""}}, {4, {"", ""}}},
       "Player 3 Details required!"},
      {"slot 4 emptied under a filled slot 5", kFive, {{4, {"", ""}}}, "Player 4 Details required!"},
      {"slot 4 name only", kFive, {{4, {"New", ""}}}, "Player 4 Phone required!"},
      {"slot 5 phone only", kFive, {{5, {"", "9000000099"}}}, "Player 5 Name required!"},
      {"slot 5 phone of 9", kFive, {{5, {"New", "900000009"}}}, "Player 5 Phone Invalid!"},
      {"blank name and blank phone are entries", two, {{2, {" ", " "}}}, "Player 2 Phone Invalid!"},
      {"slot checks before pairs",
       kFive,
       {{3, {"C", "9000000001"}}, {5, {"E", ""}}},
       "Player 5 Phone required!"},
      {"player 3 given the captain's number",
       three,
       {{4, {"", ""}}, {5, {"", ""}}, {3, {"C", "9000000001"}}},
       "Phone Numbers Cannot be same!"},
      {"slot 2 given the captain's number",
       two,
       {{3, {"", ""}}, {4, {"", ""}}, {5, {"", ""}}, {2, {"C", "9000000001"}}},
       "Phone Numbers Cannot be same!"},
  };
  for (const auto& t : cases) {
    // Each case gets its own app, so neither a message nor its pending clear can leak into the
    // next one.
    TeamHome h(t.roster);
    h.OpenEditPanel();
    for (const auto& [k, e] : t.typed) h.EditSlot(k, e.name, e.phone);
    h.Click("ValidateNewTeam");
    EXPECT_EQ(h.Text("validationTxt"), t.message) << t.what;
    EXPECT_FALSE(h.Visible("_validatingPanel")) << t.what;
    h.Advance(2.9);
    EXPECT_EQ(h.Text("validationTxt"), t.message) << t.what;
    h.Advance(0.1);
    EXPECT_EQ(h.Text("validationTxt"), "") << t.what;
    // Lets a request that may be under way arrive before the peer is asked, so the empty list
    // means that nothing was sent.
    h.Settle();
    EXPECT_TRUE(h.Sent(kCheckPath).empty()) << t.what;
  }
}

// Goes through all pairs among slots 1 to n, not just those with the captain: 1, 3, 6 and 10 pairs
// for two to five players.
TEST(RosterCheck, EveryPairWithTheCaptainInEachRosterSize) {
  for (int n = 2; n <= 5; ++n) {
    Roster r = kFive;
    for (int k = n + 1; k <= 5; ++k) r = Empty(r, {k});
    TeamHome h(r);
    h.OpenEditPanel();
    // Slots above n show "NA" after the panel is filled. Uncleared, they would count as entries,
    // and the size under test would be 5 each time.
    for (int k = n + 1; k <= 5; ++k) h.EditSlot(k, "", "");
    for (int x = 1; x < n; ++x) {
      for (int y = x + 1; y <= n; ++y) {
        // Gives slots 2 to n distinct numbers again before each pair, so the clash set for the
        // previous pair is gone and x and y are the only equal ones.
        for (int k = 2; k <= n; ++k) h.EditSlot(k, "P" + std::to_string(k), "900000009" + std::to_string(k));
        // The captain's field is left as filled, so x = 1 uses his number. For x = 2 and y = 4,
        // slot 4 gets "9000000092", the number slot 2 was just given.
        const std::string same = x == 1 ? "9000000001" : "900000009" + std::to_string(x);
        h.EditSlot(y, "P", same);
        h.Click("ValidateNewTeam");
        EXPECT_EQ(h.Text("validationTxt"), "Phone Numbers Cannot be same!")
            << n << " players, pair " << x << "-" << y;
      }
    }
    h.Settle();
    EXPECT_TRUE(h.Sent(kCheckPath).empty()) << n;
  }
}

// The request puts "+91" before the old phone as well, although the record's value already has it:
// "+919000000002" goes out as "+91+919000000002", and an empty slot as "+91NA". Slots 2 up to
// pCount are sent; the captain's own phone is not.
TEST(RosterCheck, PassingEntriesAreSentWithTheDoubledOldPrefix) {
  struct Case {
    const char* what;
    Roster roster;
    std::vector<std::pair<int, Entry>> typed;
    Fields form;
    std::array<std::string, 11> summary;
  };
  // Ten units is a minimum and nothing more: letters and 11 digits both pass. In the second case
  // "9000000001 " is not the captain's number, because the comparison is exact and the trailing
  // blank makes it differ.
  const Case cases[] = {
      {"two players, slot 2 changed to a 10-letter phone",
       Empty(kFive, {3, 4, 5}),
       {{3, {"", ""}}, {4, {"", ""}}, {5, {"", ""}}, {2, {"Neha", "abcdefghij"}}},
       {{"TeamName", "Owls"},
        {"pCount", "2"},
        {"oldP2Phone", "+91+919000000002"},
        {"newP2Phone", "+91abcdefghij"}},
       {"Owls", "Asha", "9000000001", "Neha", "abcdefghij", "MISSING", "MISSING", "MISSING", "MISSING",
        "MISSING", "MISSING"}},
      {"five players, empty slot 4 filled, trailing blank and 11 characters pass",
       Empty(kFive, {4}),
       {{4, {"Kai 🦊", "9000000001 "}}, {5, {"Lia", "90000000055"}}},
       {{"TeamName", "Owls"},
        {"pCount", "5"},
        {"oldP2Phone", "+91+919000000002"},
        {"newP2Phone", "+919000000002"},
        {"oldP3Phone", "+91+919000000003"},
        {"newP3Phone", "+919000000003"},
        {"oldP4Phone", "+91NA"},
        {"newP4Phone", "+919000000001 "},
        {"oldP5Phone", "+91+919000000005"},
        {"newP5Phone", "+9190000000055"}},
       {"Owls", "Asha", "9000000001", "Ravi", "9000000002", "Mira", "9000000003", "Kai 🦊", "9000000001 ",
        "Lia", "90000000055"}},
  };
  for (const auto& t : cases) {
    TeamHome h(t.roster);
    // Scripted before the press, so that the answer is ready when the request arrives.
    h.peer.On(kCheckPath, 200, "{}");
    h.OpenEditPanel();
    for (const auto& [k, e] : t.typed) h.EditSlot(k, e.name, e.phone);
    h.Click("ValidateNewTeam");
    EXPECT_EQ(h.Text("validationTxt"), "") << t.what;
    // Looked at before Settle, while the reply is still outstanding; once it is handled, the
    // validating panel has given way to the confirmation panel.
    EXPECT_TRUE(h.Visible("_validatingPanel")) << t.what;
    EXPECT_EQ(h.Text("_teamDetailsProgressText"), "00.0%") << t.what;
    // Index 0 is the team name, then slot k has its name at 2k - 1 and its phone at 2k, so slot 4
    // fills 7 and 8. Slots that were left empty read "MISSING".
    for (size_t i = 0; i < 11; ++i)
      EXPECT_EQ(h.Text("_teamDetailsText[" + std::to_string(i) + "]"), t.summary[i]) << t.what << " " << i;
    h.Settle();
    const auto sent = h.Sent(kCheckPath);
    ASSERT_EQ(sent.size(), 1u) << t.what;
    EXPECT_EQ(sent[0].form, t.form) << t.what;
    EXPECT_FALSE(h.Visible("_validatingPanel")) << t.what;
    EXPECT_TRUE(h.Visible("_confirmTeamEditDetailsPanel")) << t.what;
    // Checking changes neither the record nor the controller's copies.
    EXPECT_EQ(RecordRoster(h.record()), t.roster) << t.what;
    // The copies matter as well as the record: the next request takes its old phones from the
    // roster as it stood, not from what was only typed and checked.
    EXPECT_EQ(h.m().PlaceOf(2).phone, t.roster[1].phone) << t.what;
    EXPECT_EQ(h.m().PlaceOf(4).name, t.roster[3].name) << t.what;
  }
}

// Status 200 opens the confirmation panel whatever the body holds. A slot's outcome depends on
// which key is present inside that slot's object; the key's value is ignored, so 7 works as well
// as a text. Keys at the top level, in arrays or in plain texts count for nothing.
TEST(RosterCheck, ReplyKeysSetOutcomesOrOneMessagePerTakenSlot) {
  struct Case {
    int status;
    std::string body;
    bool confirm;
    std::string pCount, p2, p3, p4, p5;  // outcome fields after the reply
    std::string message, err2, err4;
  };
  // In the first body slot 3 has two known keys and ends with "Exists No Team". In the 409 body
  // slot 4 stands before slot 2, yet the shared line shows player 4: slots are handled in rising
  // order and the last message written stays, while each slot keeps its own error.
  const Case cases[] = {
      {200,
       R"({"pCount":{"pCount":"5"},"p2":{"p2ExistNsame":"x"},"p3":{"p3NonPlayer":"x","p3existNnoteam":"y"},)"
       R"("p4":{"p4NonPlayer":"x"},"p5":{"p5existNnoteam":"x","other":"y"}})",
       true, "5", "no changes made", "Exists No Team", "No Player Found", "Exists No Team", "", "", ""},
      {200, R"({"message":"none of the keys"})", true, "", "", "", "", "", "", "", ""},
      // Wrong shapes: a slot's keys at the top, arrays and texts where objects belong.
      {200, R"({"pCount":"5","p2ExistNsame":"x","p3":["p3NonPlayer"],"p4":"p4NonPlayer"})", true, "", "", "",
       "", "", "", "", ""},
      {200, R"({"pCount":{"pCount":4},"p2":{"p2NonPlayer":7}})", true, "4", "No Player Found", "", "", "", "",
       "", ""},
      {200, R"(["pCount","p2"])", true, "", "", "", "", "", "", "", ""},
      {409, R"({"p4":{"p4ExistNtaken":"x"},"p2":{"p2ExistNtaken":"x"}})", false, "", "", "", "", "",
       "Player 4 Exists in another team.", "Player 2 Exists in another team.",
       "Player 4 Exists in another team."},
      {409, R"({"p2ExistNtaken":"x","p3":{"p3ExistNsame":"x"},"p5":[{"p5ExistNtaken":"x"}]})", false, "", "",
       "", "", "", "", "", ""},
      {400, R"({"p2":{"p2Invalid":"x"}})", false, "", "", "", "", "", "", "", ""},
      {500, "not json", false, "", "", "", "", "", "", "", ""},
  };
  for (const auto& t : cases) {
    TeamHome h;
    h.peer.On(kCheckPath, t.status, t.body);
    h.OpenEditPanel();
    h.Click("ValidateNewTeam");
    h.Settle();
    auto& m = h.m();
    EXPECT_FALSE(h.Visible("_validatingPanel")) << t.body;
    EXPECT_EQ(h.Visible("_confirmTeamEditDetailsPanel"), t.confirm) << t.body;
    EXPECT_EQ(m.pCountVal, t.pCount) << t.body;
    EXPECT_EQ(m.PlaceOf(2).val, t.p2) << t.body;
    EXPECT_EQ(m.PlaceOf(3).val, t.p3) << t.body;
    EXPECT_EQ(m.PlaceOf(4).val, t.p4) << t.body;
    EXPECT_EQ(m.PlaceOf(5).val, t.p5) << t.body;
    EXPECT_EQ(m.PlaceOf(2).valErr, t.err2) << t.body;
    EXPECT_EQ(m.PlaceOf(4).valErr, t.err4) << t.body;
    // The two errors are joined so that one check shows both to be empty.
    EXPECT_EQ(m.PlaceOf(3).valErr + m.PlaceOf(5).valErr, "") << t.body;
    EXPECT_EQ(h.Text("validationTxt"), t.message) << t.body;
    EXPECT_EQ(h.Text("_tooManyText"), "") << t.body;
    // Time passes in the cases without a message too, which shows that the line stays empty there
    // and that a taken-slot message lasts no longer than the device's own messages.
    h.Advance(3);
    EXPECT_EQ(h.Text("validationTxt"), "") << t.body;
    EXPECT_EQ(RecordRoster(h.record()), kFive) << t.body;
  }
}

// A new check does not reset the outcomes. The second reply names only slot 3, so the count and
// slot 2 still read as the first reply left them, and only slot 3 changes from "no changes made"
// to "Exists No Team".
TEST(RosterCheck, OutcomesStayUntilALaterReplySetsThem) {
  TeamHome h;
  h.OpenEditPanel();
  h.peer.On(kCheckPath, 200, R"({"pCount":{"pCount":"5"},"p2":{"p2NonPlayer":""},"p3":{"p3ExistNsame":""}})");
  h.Click("ValidateNewTeam");
  h.Settle();
  h.peer.On(kCheckPath, 200, R"({"p3":{"p3existNnoteam":""}})");
  h.Click("ValidateNewTeam");
  h.Settle();
  EXPECT_EQ(h.m().pCountVal, "5");
  EXPECT_EQ(h.m().PlaceOf(2).val, "No Player Found");
  EXPECT_EQ(h.m().PlaceOf(3).val, "Exists No Team");
}

// The connectivity test only warns. The request goes out regardless, and the reply opens the
// confirmation panel without taking the warning away, so both end up visible.
TEST(RosterCheck, NoInternetShowsThePanelAndStillSends) {
  TeamHome h;
  h.peer.On(kCheckPath, 200, "{}");
  h.app->rt->device().SetReachableOverride(false);
  h.OpenEditPanel();
  h.Click("ValidateNewTeam");
  EXPECT_TRUE(h.Visible("_noIntPanel"));
  h.Settle();
  EXPECT_EQ(h.Sent(kCheckPath).size(), 1u);
  EXPECT_TRUE(h.Visible("_noIntPanel"));
  EXPECT_TRUE(h.Visible("_confirmTeamEditDetailsPanel"));
}

TEST(RosterCheck, ANetworkErrorAtTheSendLeavesTheValidatingPanel) {
  TeamHome h;
  h.OpenEditPanel();
  // Set on the controller, not the record, because requests are built from the controller's copy
  // of the address.
  h.m().baseUrl = "ftp://127.0.0.1:1/";  // refused at the send
  h.Click("ValidateNewTeam");
  h.Settle();
  EXPECT_TRUE(h.Visible("_validatingPanel"));
  EXPECT_EQ(h.Text("validationTxt"), "");
  // With no HTTP reply there is nothing that closes the panel, so Cancel is the way out.
  h.Click("_validatingPanel.Cancel");
  EXPECT_FALSE(h.Visible("_validatingPanel"));
}

// The record has slot 5 empty. The edit replaces player 2, removes player 4 and keeps player 3,
// which makes a checked roster of three players with one change and one removal.
TEST(RosterCheck, TheConfirmationPanelLeadsBackOrToEachSlotsChange) {
  TeamHome h(Empty(kFive, {5}));
  h.peer.On(kCheckPath, 200, R"({"p2":{"p2NonPlayer":"x"}})");
  h.peer.On(kRemovePath, 200, R"({"pDeleted":"x"})");
  h.OpenEditPanel();
  h.Click("ChangePlayer2");
  h.EditSlot(2, "Neha 🦊", "9000000099");
  h.Click("RemovePlayer4");
  // Slot 5 shows "NA", which would make the roster size 5 and have the check stop at the emptied
  // slot 4 with "Player 4 Details required!".
  h.EditSlot(5, "", "");
  h.Click("ValidateNewTeam");
  h.Settle();
  ASSERT_TRUE(h.Visible("_confirmTeamEditDetailsPanel"));
  // The way back keeps what was typed.
  h.Click("_confirmTeamEditDetailsPanel.Back");
  EXPECT_FALSE(h.Visible("_confirmTeamEditDetailsPanel"));
  EXPECT_TRUE(h.Visible("_teamEditPanel"));
  EXPECT_EQ(h.Text("_p2NameEditTxt"), "Neha 🦊");
  h.Click("ValidateNewTeam");
  h.Settle();
  // Only the changes the checked roster holds are offered: player 2's change, player 4's removal.
  const std::pair<const char*, bool> offered[] = {{"PlayerEditor(_p2EditPanel)", true},
                                                  {"PlayerEditor(_p3EditPanel)", false},
                                                  {"PlayerEditor(_p4EditPanel)", false},
                                                  {"PlayerEditor(_p5EditPanel)", false},
                                                  {"DeletePlayer(3)", false},
                                                  {"DeletePlayer(4)", true},
                                                  {"DeletePlayer(5)", false}};
  // Slot 3 is offered neither control because it did not change, and slot 5 has no removal because
  // the record already holds "NA" there.
  for (const auto& [control, shown] : offered) EXPECT_EQ(h.Visible(control), shown) << control;
  // The change opens its editor with the checked entries.
  h.Click("PlayerEditor(_p2EditPanel)");
  EXPECT_TRUE(h.Visible("_p2EditPanel"));
  EXPECT_EQ(h.Text("_p2NewName"), "Neha 🦊");
  EXPECT_EQ(h.Text("_p2NewPhone"), "9000000099");
  h.Click("_p2EditPanel.Close");
  // Opening and closing the editor sends nothing; a change goes out only when the slot is
  // validated.
  EXPECT_TRUE(h.Sent(kChangePath).empty());
  h.Click("DeletePlayer(4)");
  h.Settle();
  // Slot 2 still holds Ravi. Each offered change is applied by itself, so the removal does not
  // bring along the new player that was checked with it.
  EXPECT_EQ(RecordRoster(h.record()), Empty(kFive, {4, 5}));
}

// ======================================================================== cooldown

TEST(TeamCooldown, A429StartsTheCountdownOnceAndIsWaitingStaysSet) {
  // The three requests are started in different ways but share one countdown, so each case
  // supplies its own action and the same timings are checked for all.
  struct Case {
    const char* what;
    std::function<void(TeamHome&)> act;
  };
  const Case cases[] = {
      {"roster check",
       [](TeamHome& h) {
         h.peer.On(kCheckPath, 429, R"({"message":"slow down"})");
         h.Click("ValidateNewTeam");
       }},
      {"change",
       [](TeamHome& h) {
         h.peer.On(kChangePath, 429, "{}");
         h.ChangeSlot(3, "New", "9000000099");
       }},
      {"removal",
       [](TeamHome& h) {
         // An empty body is enough, since the status alone starts the countdown.
         h.peer.On(kRemovePath, 429, "");
         h.m().DeletePlayer(4);
       }},
  };
  for (const auto& t : cases) {
    TeamHome h;
    h.OpenEditPanel();
    t.act(h);
    h.Settle();
    auto& m = h.m();
    EXPECT_EQ(h.Text("_tooManyText"), "Too Many Tries, Try Again after 60 Seconds.") << t.what;
    // The flag is set by the first tick, one second after the message, and not by the refusal.
    // Until then a second refusal can start another countdown, as the next test shows.
    EXPECT_FALSE(m.isWaiting) << t.what;
    h.Advance(1);
    EXPECT_EQ(h.Text("_tooManyText"), "Too Many Tries, Try Again after 59 Seconds.") << t.what;
    EXPECT_TRUE(m.isWaiting) << t.what;
    h.Advance(58);
    EXPECT_EQ(h.Text("_tooManyText"), "Too Many Tries, Try Again after 1 Seconds.") << t.what;
    h.Advance(1);
    EXPECT_EQ(h.Text("_tooManyText"), "") << t.what;
    // The counter returns to its start value at the end, but the flag stays set, and it is the
    // flag that keeps a later refusal from starting again.
    EXPECT_EQ(m.waitTime, 60) << t.what;
    EXPECT_TRUE(m.isWaiting) << t.what;
    // A later 429 on this screen shows nothing and starts no countdown.
    t.act(h);
    h.Settle();
    h.Advance(2);
    EXPECT_EQ(h.Text("_tooManyText"), "") << t.what;
    EXPECT_EQ(m.waitTime, 60) << t.what;
  }
}

// Both countdowns lower the same counter, so it falls by 2 each second: 60 to 58 after one second,
// 2 after 29, and 0 after 30. There it is reset to 60, and the two further seconds show that
// neither countdown still runs.
TEST(TeamCooldown, TwoRefusalsWithinTheFirstSecondTickTwiceAndStopTogether) {
  TeamHome h;
  h.peer.On(kCheckPath, 429, "{}");
  h.OpenEditPanel();
  h.Click("ValidateNewTeam");
  h.Click("ValidateNewTeam");
  h.Settle();
  ASSERT_EQ(h.Sent(kCheckPath).size(), 2u);
  h.Advance(1);
  EXPECT_EQ(h.Text("_tooManyText"), "Too Many Tries, Try Again after 58 Seconds.");
  h.Advance(28);
  EXPECT_EQ(h.Text("_tooManyText"), "Too Many Tries, Try Again after 2 Seconds.");
  h.Advance(1);
  EXPECT_EQ(h.Text("_tooManyText"), "");
  EXPECT_EQ(h.m().waitTime, 60);
  h.Advance(2);
  EXPECT_EQ(h.m().waitTime, 60);
}

// ======================================================================== one player at a time

TEST(PlayerChange, DeviceChecksShowInTheSlotsLabelAndSendNothing) {
  struct Case {
    int slot;
    Entry typed;
    std::string message;
  };
  // Missing entries are tested before length, and one message covers either field. The emoji phone
  // counts as 9 units here too, so this check measures length as the roster check does.
  const Case cases[] = {
      {2, {"", ""}, "Name and Phone cannot be empty!"},
      {3, {"New", ""}, "Name and Phone cannot be empty!"},
      {4, {"", "9000000099"}, "Name and Phone cannot be empty!"},
      {5, {"New", "900000009"}, "Invalid Number!"},
      {2, {"New", "😀😀😀😀1"}, "Invalid Number!"},
  };
  // One app serves all cases, which works because each message is waited out before the next slot
  // is tried. The editor stays open after a refusal, so the captain can correct the entry.
  TeamHome h;
  h.OpenEditPanel();
  for (const auto& t : cases) {
    const std::string label = "_p" + std::to_string(t.slot) + "validationTxt";
    h.ChangeSlot(t.slot, t.typed.name, t.typed.phone);
    EXPECT_EQ(h.Text(label), t.message) << t.slot << " " << t.typed.phone;
    h.Advance(2.9);
    EXPECT_EQ(h.Text(label), t.message);
    h.Advance(0.1);
    EXPECT_EQ(h.Text(label), "");
    EXPECT_TRUE(h.Visible("_p" + std::to_string(t.slot) + "EditPanel"));
  }
  // Single-player changes exist for slots 2 to 5. The captain's slot and a number past the end are
  // ignored without a message or a request.
  h.m().PlayerValidate(1);
  h.m().PlayerValidate(6);
  h.Settle();
  EXPECT_TRUE(h.Sent(kChangePath).empty());
  EXPECT_FALSE(h.Visible("_validatingPanel"));
}

// Unlike the roster check, this request adds no prefix: the old phone goes as the record holds it
// and the new one as typed. The prefix is added when the accepted player is stored, so a typed
// "+919000000099" becomes "+91+919000000099" in the record.
TEST(PlayerChange, SendsTheEntriesAsTypedAndUpdatesOnlyThatSlot) {
  struct Case {
    const char* what;
    Roster roster;
    int slot;
    Entry typed;
    std::string oldPhone;
  };
  const Case cases[] = {
      {"slot 2 of a full team", kFive, 2, {"Neha", "9000000099"}, "+919000000002"},
      {"an empty slot sends NA", Empty(kFive, {5}), 5, {"Neha", "9000000099"}, "NA"},
      {"slot 3 of a two-player team", Empty(kFive, {3, 4, 5}), 3, {"Neha", "9000000099"}, "NA"},
      {"typed with the prefix: stored with it twice", kFive, 3, {"Neha", "+919000000099"}, "+919000000003"},
      {"quotes, SQL and emoji as typed",
       kFive,
       4,
       {"O'Brien \"🦊\"; DROP TABLE players;--", "9000000099 🦊"},
       "+919000000004"},
      {"a very long entry", kFive, 5, {std::string(3000, 'n'), std::string(2000, '9')}, "+919000000005"},
  };
  for (const auto& t : cases) {
    TeamHome h(t.roster);
    h.peer.On(kChangePath, 200, R"({"pNonPlayer":"Player added to the team."})");
    h.OpenEditPanel();
    h.ChangeSlot(t.slot, t.typed.name, t.typed.phone);
    const std::string n = std::to_string(t.slot);
    // Progress shows in the slot's own label, and the panel that the roster check uses stays
    // hidden.
    EXPECT_EQ(h.Text("_p" + n + "validationTxt"), "Validating...") << t.what;
    EXPECT_FALSE(h.Visible("_validatingPanel")) << t.what;
    h.Settle();
    const auto sent = h.Sent(kChangePath);
    ASSERT_EQ(sent.size(), 1u) << t.what;
    EXPECT_EQ(sent[0].form, (Fields{{"TeamName", "Owls"},
                                    {"TeamPosition", "Team_player" + n},
                                    {"oldPhone", t.oldPhone},
                                    {"newPhone", t.typed.phone},
                                    {"pName", t.typed.name},
                                    {"DelPlayer", "N"}}))
        << t.what;
    const Roster expected = With(t.roster, t.slot, {t.typed.name, "+91" + t.typed.phone});
    EXPECT_EQ(RecordRoster(h.record()), expected) << t.what;
    EXPECT_EQ(h.m()._setUserSO, false) << t.what;
    // Profile and edit panel redrawn from the record, both shown.
    EXPECT_TRUE(h.Visible("_teamManagePanel")) << t.what;
    EXPECT_TRUE(h.Visible("_teamEditPanel")) << t.what;
    EXPECT_EQ(h.Text("_p" + n + "NameTxt"), t.typed.name) << t.what;
    // The typed text comes back even where it had its own prefix, because display cuts only the
    // first three characters of what was stored.
    EXPECT_EQ(h.Text("_p" + n + "PhoneTxt"), t.typed.phone) << t.what;
    EXPECT_EQ(h.Text("_p" + n + "NameEditTxt"), t.typed.name) << t.what;
    EXPECT_EQ(h.Text("_p" + n + "PhoneEditTxt"), t.typed.phone) << t.what;
    // The controller's copies are refreshed along with the record; left stale, they would put the
    // replaced player's phone into the next request as the old one.
    EXPECT_EQ(h.m().PlaceOf(2).phone, expected[1].phone) << t.what;
    // Slot 2 has no remove button, so the check starts at slot 3. For a slot that was empty, the
    // button appears now that somebody is there.
    if (t.slot >= 3) {
      EXPECT_TRUE(h.Visible("_p" + n + "RemoveBtn")) << t.what;
    }
    // The editor closes with its message 3 seconds later.
    EXPECT_EQ(h.Text("_p" + n + "validationTxt"), "Adding Player!") << t.what;
    h.Advance(2.9);
    EXPECT_TRUE(h.Visible("_p" + n + "EditPanel")) << t.what;
    h.Advance(0.1);
    EXPECT_FALSE(h.Visible("_p" + n + "EditPanel")) << t.what;
    EXPECT_EQ(h.Text("_p" + n + "validationTxt"), "") << t.what;
  }
}

// Keys count only at the top level, in their exact spelling, and under the status they belong to.
// They are handled in the order the body lists them: the last one sets the label, but an accepting
// key updates the slot and closes the editor wherever it stands.
TEST(PlayerChange, ReplyKeysAndTheirTexts) {
  struct Case {
    int status;
    std::string body;
    std::string label;    // right after the reply
    bool updated;         // record slot 3 holds the new player
    // When both keys arrive, two clears are pending, at 3 and 5 seconds. The earlier one empties
    // the label whichever text it shows, hence 3 in both mixed cases.
    double clearedAfter;  // 0: never cleared
    bool editorClosed;
  };
  const Case cases[] = {
      {200, R"({"pNonPlayer":"x"})", "Adding Player!", true, 3, true},
      {200, R"({"pexistNnoteam":"x"})", "Adding Player!", true, 3, true},
      {200, R"({"pExistNsame":"x"})", "Player Already Exists in this team.", false, 5, false},
      {200, R"({"pExistNsame":"x","pNonPlayer":"y"})", "Adding Player!", true, 3, true},
      {200, R"({"pNonPlayer":"y","pExistNsame":"x"})", "Player Already Exists in this team.", true, 3, true},
      {200, R"({"pNonPlayer":5})", "Adding Player!", true, 3, true},
      {200, R"({"pexistNNoTeam":"x","message":"y"})", "Validating...", false, 0, false},
      {200, R"(["pNonPlayer"])", "Validating...", false, 0, false},
      {200, R"({"data":{"pNonPlayer":"x"}})", "Validating...", false, 0, false},
      {409, R"({"pExistNtaken":"x"})", "Player Exists in Other team.", false, 5, false},
      {409, R"({"pNonPlayer":"x"})", "Validating...", false, 0, false},
      {404, "", "Validating...", false, 0, false},
  };
  for (const auto& t : cases) {
    TeamHome h;
    h.peer.On(kChangePath, t.status, t.body);
    h.OpenEditPanel();
    h.ChangeSlot(3, "Neha", "9000000099");
    h.Settle();
    EXPECT_EQ(h.Text("_p3validationTxt"), t.label) << t.body;
    const Roster expected = t.updated ? With(kFive, 3, {"Neha", "+919000000099"}) : kFive;
    EXPECT_EQ(RecordRoster(h.record()), expected) << t.body;
    EXPECT_EQ(h.Text("_p3NameTxt"), t.updated ? "Neha" : "Mira") << t.body;
    EXPECT_FALSE(h.m()._setUserSO) << t.body;
    if (t.clearedAfter > 0) {
      h.Advance(t.clearedAfter - 0.1);
      EXPECT_NE(h.Text("_p3validationTxt"), "") << t.body;
      h.Advance(0.1);
      EXPECT_EQ(h.Text("_p3validationTxt"), "") << t.body;
    }
    // Goes past the longest clear, 5 seconds, so a label or editor that is expected to stay has
    // had every chance to go.
    h.Advance(5.1);
    if (t.clearedAfter == 0) {
      EXPECT_EQ(h.Text("_p3validationTxt"), "Validating...") << t.body;
    }
    EXPECT_EQ(h.Visible("_p3EditPanel"), !t.editorClosed) << t.body;
  }
}

// No reply reaches the controller, so nothing schedules a clear. Six seconds is longer than either
// delay used for this label.
TEST(PlayerChange, ANetworkErrorKeepsValidating) {
  TeamHome h;
  h.OpenEditPanel();
  h.m().baseUrl = "ftp://127.0.0.1:1/";
  h.ChangeSlot(2, "Neha", "9000000099");
  h.Settle();
  h.Advance(6);
  EXPECT_EQ(h.Text("_p2validationTxt"), "Validating...");
  EXPECT_EQ(RecordRoster(h.record()), kFive);
}

// A removal needs status 200 and the key at the top level, whatever its value. A 200 without the
// key passes silently, while the 404 and 409 show the error even if the body has the key or is not
// JSON.
TEST(PlayerRemoval, RemovesOnlyThatSlotAtThePDeletedKey) {
  struct Case {
    int status;
    std::string body;
    int slot;
    bool removed;
    std::string message;
  };
  const Case cases[] = {
      {200, R"({"pDeleted":"Player removed."})", 3, true, "Player removed from the team."},
      {200, R"({"pDeleted":"x","message":"y","other":"z"})", 4, true, "Player removed from the team."},
      {200, R"({"message":"y","pDeleted":7})", 5, true, "Player removed from the team."},
      {200, R"({"message":"no such key"})", 3, false, ""},
      {200, R"(["pDeleted"])", 3, false, ""},
      {200, R"({"data":{"pDeleted":"x"}})", 3, false, ""},
      {404, R"({"pDeleted":"x"})", 4, false, "Error Deleting Player!"},
      {409, "not json", 5, false, "Error Deleting Player!"},
  };
  for (const auto& t : cases) {
    TeamHome h;
    h.peer.On(kRemovePath, t.status, t.body);
    h.OpenEditPanel();
    h.m().DeletePlayer(t.slot);
    EXPECT_FALSE(h.Visible("_validatingPanel")) << t.body;
    h.Settle();
    const std::string n = std::to_string(t.slot);
    const auto sent = h.Sent(kRemovePath);
    ASSERT_EQ(sent.size(), 1u) << t.body;
    // The phone goes out as the record holds it, with its prefix once, so the service can match it
    // against the position.
    EXPECT_EQ(sent[0].form, (Fields{{"TeamName", "Owls"},
                                    {"TeamPosition", "Team_player" + n},
                                    {"Phone", kFive[static_cast<size_t>(t.slot - 1)].phone}}))
        << t.body;
    const Roster expected = t.removed ? Empty(kFive, {t.slot}) : kFive;
    EXPECT_EQ(RecordRoster(h.record()), expected) << t.body;  // no slot moves up
    EXPECT_EQ(h.Text("validationTxt"), t.message) << t.body;
    EXPECT_FALSE(h.m()._setUserSO) << t.body;
    // The profile and the edit fields are read as well as the record, since a removal has to
    // redraw both. A kept phone is compared from its fourth character: "+919000000003" shows as
    // "9000000003".
    EXPECT_EQ(h.Text("_p" + n + "NameTxt"),
              t.removed ? "NA" : expected[static_cast<size_t>(t.slot - 1)].name);
    EXPECT_EQ(h.Text("_p" + n + "PhoneTxt"),
              t.removed ? "NA" : expected[static_cast<size_t>(t.slot - 1)].phone.substr(3));
    EXPECT_EQ(h.Text("_p" + n + "NameEditTxt"),
              t.removed ? "NA" : expected[static_cast<size_t>(t.slot - 1)].name);
    // Only the removed slot loses its button. The slots above it keep theirs, which shows once
    // more that nobody is moved up.
    for (int k = 3; k <= 5; ++k)
      EXPECT_EQ(h.Visible("_p" + std::to_string(k) + "RemoveBtn"), !(t.removed && k == t.slot))
          << t.body << k;
    h.Advance(2.9);
    EXPECT_EQ(h.Text("validationTxt"), t.message) << t.body;
    h.Advance(0.1);
    EXPECT_EQ(h.Text("validationTxt"), "") << t.body;
  }
}

// The device does not stop a removal of an empty slot. It sends "NA" as the phone and leaves the
// refusal to the service, whose 404 turns into the usual error line and not its own text.
TEST(PlayerRemoval, AnEmptySlotOfATwoPlayerTeamSendsNA) {
  TeamHome h(Empty(kFive, {3, 4, 5}));
  h.peer.On(kRemovePath, 404, R"({"message":"No player at this position."})");
  h.OpenEditPanel();
  h.m().DeletePlayer(3);
  h.Settle();
  ASSERT_EQ(h.Sent(kRemovePath).size(), 1u);
  EXPECT_EQ(h.Sent(kRemovePath)[0].form,
            (Fields{{"TeamName", "Owls"}, {"TeamPosition", "Team_player3"}, {"Phone", "NA"}}));
  EXPECT_EQ(h.Text("validationTxt"), "Error Deleting Player!");
  EXPECT_EQ(RecordRoster(h.record()), Empty(kFive, {3, 4, 5}));
}

// Removal covers slots 3 to 5 only, so a team cannot drop below two players through it; other
// numbers send nothing.
TEST(PlayerRemoval, SlotTwoCannotBeRemoved) {
  TeamHome h;
  h.OpenEditPanel();
  h.m().DeletePlayer(2);
  h.m().DeletePlayer(6);
  h.Settle();
  EXPECT_TRUE(h.Sent(kRemovePath).empty());
  EXPECT_EQ(RecordRoster(h.record()), kFive);
}

TEST(PlayerRemoval, AChangeAndARemovalInFlightTogetherKeepTheirOwnSlots) {
  TeamHome h;
  // The change gets a reply with no known key, so any effect on slot 2 could come only from the
  // removal's reply being applied to the wrong slot.
  h.peer.On(kChangePath, 200, R"({"message":"nothing"})");
  h.peer.On(kRemovePath, 200, R"({"pDeleted":"x"})");
  h.OpenEditPanel();
  h.ChangeSlot(2, "Neha", "9000000099");
  h.m().DeletePlayer(3);
  h.Settle();
  EXPECT_EQ(RecordRoster(h.record()), Empty(kFive, {3}));
  EXPECT_EQ(h.Text("_p2validationTxt"), "Validating...");
}

// ======================================================================== timed clears

TEST(TeamTimedClears, ANewerMessageNeverCancelsAnOlderClear) {
  TeamHome h(Empty(kFive, {3, 4, 5}));
  h.OpenEditPanel();
  // Cleared so that the roster size is 2 and the messages below are about slot 2 alone.
  for (int k = 3; k <= 5; ++k) h.EditSlot(k, "", "");
  // The roster line: delayed calls of HideValidation.
  h.EditSlot(2, "", "");
  h.Click("ValidateNewTeam");  // t0
  h.Advance(2);
  h.EditSlot(2, "New", "");
  h.Click("ValidateNewTeam");  // t0 + 2
  EXPECT_EQ(h.Text("validationTxt"), "Player 2 Phone required!");
  // The second message has stood for only 1 second, and its own clear is due at t0 + 5; what
  // empties the line at t0 + 3 is the clear that belongs to the first.
  h.Advance(1);  // the first clear falls due
  EXPECT_EQ(h.Text("validationTxt"), "");

  // A slot's label: clearing tasks of 3 and 5 seconds.
  h.peer.On(kChangePath, 200, R"({"pExistNsame":"x"})");
  h.ChangeSlot(2, "Neha", "9000000099");
  h.Settle();  // "Player Already Exists in this team." until t1 + 5
  h.Advance(3);
  h.ChangeSlot(2, "Neha", "");  // its own clear 3 seconds later
  EXPECT_EQ(h.Text("_p2validationTxt"), "Name and Phone cannot be empty!");
  // This is 4.9 seconds after the reply. The newer message's own clear is due at t1 + 6, so when
  // the label is empty at t1 + 5.1, the older one must have done it.
  h.Advance(1.9);
  EXPECT_EQ(h.Text("_p2validationTxt"), "Name and Phone cannot be empty!");
  h.Advance(0.2);  // the 5-second clear of the first message
  EXPECT_EQ(h.Text("_p2validationTxt"), "");
}

// ======================================================================== store and relaunch

std::string LoginReply(const Roster& r) {
  // The login reply splits a slot in two: phones sit in "team" as "Team_player1" and so on, names
  // in "tDetails" as "tp1Name" and so on. The numbers are sent as texts.
  Json team = Json::object(), details = Json::object();
  team["id"] = "7";
  team["User_id"] = "101";
  team["Event_id"] = "1";
  team["Current_level"] = "1";
  for (int k = 1; k <= 5; ++k) {
    team["Team_player" + std::to_string(k)] = r[static_cast<size_t>(k - 1)].phone;
    details["tp" + std::to_string(k) + "Name"] = r[static_cast<size_t>(k - 1)].name;
  }
  Json reply = {{"user",
                 {{"id", "101"},
                  {"Name", r[0].name},
                  {"Email", ""},
                  {"Phone", r[0].phone},
                  {"Team_position", "Team_player1"},
                  {"Team_name", "Owls"},
                  {"loginStatus", "1"}}},
                {"team", team},
                {"tDetails", details},
                {"live", {{"live_url", "https://live.example.org/"}}}};
  return reply.dump();
}

TEST(TeamStore, ChangesLeaveTheStoreAndARelaunchShowsTheRosterOfTheLastLogin) {
  const Roster three = Empty(kFive, {4, 5});
  account_test::Harness h;
  h.peer.On(ScriptedPeer::kTimePath, 200, R"({"time":"2022-12-15 10:00:00"})");
  h.peer.On(ScriptedPeer::Api("loginUnity"), 200, LoginReply(three));
  h.peer.On(kCheckPath, 200, R"({"pCount":{"pCount":"2"},"p2":{"p2NonPlayer":"x"}})");
  h.peer.On(kChangePath, 200, R"({"pNonPlayer":"x"})");
  h.peer.On(kRemovePath, 200, R"({"pDeleted":"x"})");
  h.ToLogin();
  h.Type("LoginScript.logMobNoTxt", "9000000001");
  h.Type("LoginScript.logPasswordTxt", "hunt2022");
  h.Click("LoginScript.LoginBtn");
  h.Step();
  h.Settle();
  ASSERT_EQ(h.scene(), "HomeScene");
  // Taken after the login has written its values, so any later difference would come from the team
  // changes alone.
  const auto storeBefore = h.prefs().All();

  auto click = [&](const std::string& path) {
    h.Click(M + path);
    h.Step();
  };
  // The captain's road: edit, replace player 2, clear player 3, check, apply each change.
  click("TeamProfilePanel");
  ASSERT_TRUE(h.Get(M + "_teamEditBtn")->Visible());
  click("EditTeamPanel");
  click("ChangePlayer2");
  h.Type(M + "_p2NameEditTxt", "Neha");
  h.Type(M + "_p2PhoneEditTxt", "9000000099");
  click("RemovePlayer3");
  for (const char* f : {"_p4NameEditTxt", "_p4PhoneEditTxt", "_p5NameEditTxt", "_p5PhoneEditTxt"})
    h.Type(M + f, "");  // an empty slot shows "NA", which counts as an entry
  click("ValidateNewTeam");
  h.Settle();
  ASSERT_TRUE(h.Get(M + "_confirmTeamEditDetailsPanel")->Visible());
  click("PlayerEditor(_p2EditPanel)");
  EXPECT_EQ(h.Get<InputField>(M + "_p2NewName")->text(), "Neha");
  EXPECT_EQ(h.Get<InputField>(M + "_p2NewPhone")->text(), "9000000099");
  click("PlayerValidate(2)");
  h.Settle();
  // Waits out the 3 seconds after which player 2's editor closes, before the next control on the
  // confirmation panel is pressed.
  h.Advance(3);
  click("DeletePlayer(3)");
  h.Settle();
  const Roster changed = Empty(With(three, 2, {"Neha", "+919000000099"}), {3});
  EXPECT_EQ(RecordRoster(h.record()), changed);
  EXPECT_EQ(h.Text(M + "_p2NameTxt"), "Neha");
  EXPECT_EQ(h.Text(M + "_p3NameTxt"), "NA");
  // Applied changes reach the service and the record in memory, but no stored value moves. This is
  // why the relaunch below shows the older roster.
  EXPECT_EQ(h.prefs().All(), storeBefore);

  // The running app has to be gone before the next launch, so that the new one can take its state
  // only from the store.
  h.app.reset();
  h.Launch();
  h.Settle();
  h.Advance(3.05);
  h.Settle();
  ASSERT_EQ(h.scene(), "HomeScene");
  // Still the single login from before: the relaunch reaches the home scene from stored values
  // without asking the service again, so Ravi and Mira are back in slots 2 and 3.
  EXPECT_EQ(h.peer.Requests(ScriptedPeer::Api("loginUnity")).size(), 1u);
  EXPECT_EQ(RecordRoster(h.record()), three);
  click("TeamProfilePanel");
  EXPECT_EQ(h.Text(M + "_p2NameTxt"), "Ravi");
  EXPECT_EQ(h.Text(M + "_p3PhoneTxt"), "9000000003");
}

// A change or removal refused for a session the service no longer keeps (401)
// signs the player out on the phone too and leaves the roster as it was.
TEST(TeamSession, ASessionTheServiceNoLongerKeepsSignsThePlayerOut) {
  for (const bool removal : {false, true}) {
    SCOPED_TRACE(removal ? "removal" : "change");
    TeamHome h;
    h.peer.On(removal ? kRemovePath : kChangePath, 401, R"({"message":"Sign in first."})");
    // The fixture skips the login, so the signed-in state is set by hand. Without it the two
    // checks for a signed-out player could pass with nothing having happened.
    h.app->rt->prefs().SetInt("loginStatus", 1);
    h.record().hasLoggedInSO = true;
    h.OpenEditPanel();
    if (removal)
      h.m().DeletePlayer(3);
    else
      h.ChangeSlot(2, "Neha", "9000000099");
    h.Settle();
    EXPECT_EQ(h.app->rt->prefs().GetInt("loginStatus"), 0);
    EXPECT_FALSE(h.record().hasLoggedInSO);
    // The notice is left in the record, where it outlasts the team screen.
    EXPECT_EQ(h.record().signInAgainSO, "Your session has ended. Please sign in again.");
    EXPECT_EQ(RecordRoster(h.record()), kFive);
  }
}

}  // namespace
