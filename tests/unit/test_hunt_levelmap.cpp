/*
 * Opens the level map with chosen stored values and scripted replies, then checks the points, the
 * marker, the buttons and the riddle. The level comes from the store, or from the record when
 * fetchCL is 1. Opened from the store, levels 1 to 3 take a built-in riddle picked by the last
 * digit of the captain's id, while the higher levels tried here ask the service for the level and
 * then for its riddle. What the map chooses goes into the record and the preferences, which the
 * scanner, the code entry and the next launch depend on. Replies must be scripted before the map
 * opens, and Settle must run before their effects are checked.
 */
#include "screens/hunt/LevelManagerScript.h"
#include "screens/hunt/RiddleTable.h"
#include "support/HuntFixture.h"

namespace {

using hunt_test::HuntFixture;
using hunt_test::ScriptedService;

// Elements are looked up by controller and field name, with an index in brackets for the ten level
// points; index 0 belongs to level 1.
class LevelMap : public HuntFixture {
 protected:
  // The map as it opens after the lobby or a solved riddle: the level from the store.
  void OpenAtStoredLevel(const std::string& level) {
    // With fetchCL at 0 the map reads this preference and copies it to the record's
    // currentLevelSO.
    prefs().SetString("prefCurrentLevel", level);
    prefs().SetInt("fetchCL", 0);
    Open("LevelMapScene");
  }
  // Green marks a solved level, so the map at level 4 has three green points.
  std::vector<bool> GreenPoints() {
    std::vector<bool> out;
    for (int i = 0; i < 10; ++i)
      out.push_back(
          Get<engine::Image>("LevelManagerScript._levelPoints[" + std::to_string(i) + "]")->color() ==
          engine::kGreen);
    return out;
  }
  // Takes 0 to 10; a larger n would write past the ten entries. For a hunt at level L the expected
  // count is L - 1, and 10 once the hunt is complete.
  static std::vector<bool> FirstGreen(int n) {
    std::vector<bool> v(10, false);
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = true;
    return v;
  }
  // The map moves its marker by giving it a new parent, so the parent tells where it stands.
  engine::Element* MarkerParent() {
    return Get<engine::Element>("LevelManagerScript._currentPoint")->parent();
  }
  engine::Element* Point(int index) {
    return Get<engine::Element>("LevelManagerScript._levelPoints[" + std::to_string(index) + "]");
  }
  // The level is sent as a JSON string, not as a number.
  void ServeLevel(const std::string& level) {
    service.SetApi("getTeamcurrentlevelUnity", 200,
                   R"({"current_level":{"Current_level":")" + level + R"("}})");
  }
  // The argument is pasted in unquoted, so it must itself be a JSON value, normally an object.
  void ServeRiddle(const std::string& riddles) {
    service.SetApi("sendRiddle", 200, R"({"Riddles":)" + riddles + "}");
  }
};

TEST_F(LevelMap, LevelOneFromTheStoreNeedsNoRequest) {
  OpenAtStoredLevel("1");
  EXPECT_EQ(record().currentLevelSO, "1");
  EXPECT_EQ(GreenPoints(), FirstGreen(0));
  EXPECT_EQ(MarkerParent(), Point(0));
  EXPECT_EQ(Text("LevelManagerScript._teamNameText"), "Red Foxes");
  EXPECT_EQ(Text("LevelManagerScript._currentLevelText"), "1");
  EXPECT_FALSE(Visible("LevelManagerScript._riddleDownloadPanel"));
  EXPECT_FALSE(Visible("LevelManagerScript._huntCompleteText"));
  Settle();
  // Checked after Settle, so that a request still under way could not be missed.
  EXPECT_TRUE(service.Requests().empty());
}

TEST_F(LevelMap, CaptainAnswersOtherPlayersRefresh) {
  struct Case {
    const char* position;
    bool answers;
  };
  for (const Case c :
       {Case{"Team_player1", true}, Case{"Team_player2", false}, Case{"Team_player5", false}}) {
    SCOPED_TRACE(c.position);
    // Only the first position may answer. The others get the refresh button in place of the two
    // answer buttons, since they have to fetch the level their captain has reached.
    record().pTeamPosition = c.position;
    OpenAtStoredLevel("2");
    EXPECT_EQ(Visible("LevelManagerScript._scanBtn"), c.answers);
    EXPECT_EQ(Visible("LevelManagerScript._codeBtn"), c.answers);
    EXPECT_EQ(Visible("LevelManagerScript._refreshBtn"), !c.answers);
  }
}

TEST_F(LevelMap, FromLevelFourTheServiceGivesTheLevelAndTheRiddle) {
  ServeLevel("4");
  const std::string picture = service.origin() + "/pics/4.png";
  const std::string riddle = R"({"id":"19","Question":"Four faces","Image":")" + picture +
                             R"(","Answer":"TWR4K9QZ","QRCodeData":"R19_TWR4K9QZ"})";
  ServeRiddle(riddle);
  // The picture is a real QR code at scale 4, so its decoded width can be compared at the end of
  // the test.
  service.Set("/pics/4.png", {200, hunt_test::PngBytes(native::EncodeQr("R19_TWR4K9QZ", 4)), "image/png"});
  // The team id goes out as the riddle request's id field, together with the level the service has
  // just given.
  record().teamIdSO = "77";
  OpenAtStoredLevel("4");
  EXPECT_TRUE(Visible("LevelManagerScript._riddleDownloadPanel"));
  EXPECT_EQ(GreenPoints(), FirstGreen(0)) << "not drawn before the service answers";
  Settle();

  const auto levelAsks = service.RequestsTo("getTeamcurrentlevelUnity");
  ASSERT_EQ(levelAsks.size(), 1u);
  EXPECT_EQ(levelAsks[0].fields,
            (std::vector<std::pair<std::string, std::string>>{{"TeamName", "Red Foxes"}}));
  const auto riddleAsks = service.RequestsTo("sendRiddle");
  ASSERT_EQ(riddleAsks.size(), 1u);
  EXPECT_EQ(riddleAsks[0].fields,
            (std::vector<std::pair<std::string, std::string>>{{"id", "77"}, {"level", "4"}}));

  CollectLog();
  // The whole log is compared, which fixes the order too: the level reply, the level, the team id,
  // then the riddle reply.
  EXPECT_EQ(log, (std::vector<std::string>{"Current Level : {\"current_level\":{\"Current_level\":\"4\"}}",
                                           "4", "77", "Riddle : {\"Riddles\":" + riddle + "}"}));
  EXPECT_FALSE(Visible("LevelManagerScript._riddleDownloadPanel"));
  // Level 4 means three solved levels, and the marker on index 3.
  EXPECT_EQ(GreenPoints(), FirstGreen(3));
  EXPECT_EQ(MarkerParent(), Point(3));
  EXPECT_EQ(prefs().GetString("prefCurrentLevel"), "4");
  EXPECT_EQ(record().riddleId, "19");
  EXPECT_EQ(record().rQuestion, "Four faces");
  EXPECT_EQ(record().rImage, picture);
  EXPECT_EQ(prefs().GetString("prefrImageUrl"), picture);
  EXPECT_EQ(prefs().GetString("prefrAnswer"), "TWR4K9QZ");
  EXPECT_EQ(prefs().GetString("prefrQRdata"), "R19_TWR4K9QZ");
  EXPECT_FALSE(Visible("LevelManagerScript._riddlePanel")) << "the riddle shows only on the hunt button";

  // The record's answer is emptied to show that the hunt button restores it from the preferences.
  // It is back at once, before the picture has been loaded.
  record().rAnswer.clear();
  Click("LevelManagerScript.HuntRiddle");
  EXPECT_TRUE(Visible("LevelManagerScript._riddleDownloadPanel"));
  EXPECT_EQ(record().rAnswer, "TWR4K9QZ");
  Settle();
  EXPECT_FALSE(Visible("LevelManagerScript._riddleDownloadPanel"));
  // The riddle panel opens only when the picture has come; until then the download panel stands in
  // its place.
  ASSERT_TRUE(Visible("LevelManagerScript._riddlePanel"));
  auto* image = Get<engine::Image>("LevelManagerScript._riddleImage");
  EXPECT_EQ(image->source(), picture);
  ASSERT_TRUE(image->picture());
  EXPECT_EQ(image->picture()->width, native::EncodeQr("R19_TWR4K9QZ", 4).width);
}

TEST_F(LevelMap, LevelTenAndTheCompletedHunt) {
  record().currentLevelSO = "10";
  prefs().SetInt("fetchCL", 1);  // back from the answer screen: the record's level, no request
  Open("LevelMapScene");
  EXPECT_EQ(GreenPoints(), FirstGreen(9));
  EXPECT_EQ(MarkerParent(), Point(9));
  Settle();
  EXPECT_TRUE(service.Requests().empty());

  // The service is ahead of the store here: 11 means that the tenth level is solved. The record
  // takes 11, the text stays at 10, all ten points turn green and the marker moves to the
  // completion text.
  ServeLevel("11");
  OpenAtStoredLevel("10");
  Settle();
  EXPECT_EQ(record().currentLevelSO, "11");
  EXPECT_EQ(Text("LevelManagerScript._currentLevelText"), "10");
  EXPECT_EQ(GreenPoints(), FirstGreen(10));
  EXPECT_TRUE(Visible("LevelManagerScript._huntCompleteText"));
  EXPECT_EQ(MarkerParent(), Get<engine::Element>("LevelManagerScript._huntCompleteText"));
  EXPECT_TRUE(service.RequestsTo("sendRiddle").empty());
  EXPECT_FALSE(Visible("LevelManagerScript._congoPanel"));
  // With the hunt complete, the same button opens the congratulation panel instead of a riddle.
  Click("LevelManagerScript.HuntRiddle");
  EXPECT_TRUE(Visible("LevelManagerScript._congoPanel"));
  EXPECT_FALSE(Visible("LevelManagerScript._riddlePanel"));
}

TEST_F(LevelMap, RefreshAsksTheServiceEvenOnTheBuiltInLevels) {
  record().pTeamPosition = "Team_player3";
  OpenAtStoredLevel("2");
  EXPECT_EQ(MarkerParent(), Point(1));
  // Opening at level 2 sent nothing, so the move to level 5 can come only from the refresh.
  ServeLevel("5");
  ServeRiddle(R"({"id":"20","Image":"x","Answer":"LIB5M2XA","QRCodeData":"R20_LIB5M2XA"})");
  Click("LevelManagerScript.RefreshLevel");
  EXPECT_TRUE(Visible("LevelManagerScript._riddleDownloadPanel"));
  Settle();
  EXPECT_EQ(Text("LevelManagerScript._currentLevelText"), "5");
  EXPECT_EQ(MarkerParent(), Point(4));
  EXPECT_EQ(GreenPoints(), FirstGreen(4));
  EXPECT_EQ(prefs().GetString("prefrAnswer"), "LIB5M2XA");
}

TEST_F(LevelMap, ARiddleReplyWithoutSomeKeysKeepsTheStoredValues) {
  // An older riddle's values, stored beforehand. The reply below has just an answer, so the
  // picture address and the QR data must stay as they are while the answer changes.
  prefs().SetString("prefrImageUrl", "http://old/picture.png");
  prefs().SetString("prefrAnswer", "OLDCODE1");
  prefs().SetString("prefrQRdata", "R20_OLDCODE1");
  ServeLevel("6");
  ServeRiddle(R"({"id":"21","Answer":"PRK6B7NE"})");
  OpenAtStoredLevel("6");
  Settle();
  EXPECT_EQ(prefs().GetString("prefrImageUrl"), "http://old/picture.png");
  EXPECT_EQ(prefs().GetString("prefrAnswer"), "PRK6B7NE");
  EXPECT_EQ(prefs().GetString("prefrQRdata"), "R20_OLDCODE1");

  // Replies without a riddle object store nothing either.
  for (const char* body :
       {"not json", "{}", R"({"Riddles":"PRK6B7NE"})", R"({"Riddles":[{"Answer":"X"}]})"}) {
    // In turn: no JSON, no Riddles key, a string in place of the object, and an array around it.
    SCOPED_TRACE(body);
    service.SetApi("sendRiddle", 200, body);
    OpenAtStoredLevel("6");
    Settle();
    EXPECT_EQ(prefs().GetString("prefrAnswer"), "PRK6B7NE");
    EXPECT_EQ(prefs().GetString("prefrQRdata"), "R20_OLDCODE1");
  }

  // A refused riddle request stores nothing.
  service.SetApi("sendRiddle", 500, R"({"Riddles":{"Answer":"NOPE"}})");
  // The level request still succeeds, so the map does get as far as the refused riddle request.
  OpenAtStoredLevel("6");
  Settle();
  EXPECT_EQ(prefs().GetString("prefrAnswer"), "PRK6B7NE");
}

TEST_F(LevelMap, AFailedLevelRequestLeavesTheMapUndrawn) {
  for (int status : {404, 429, 500}) {
    SCOPED_TRACE(status);
    // The body names level 9 on purpose: with a failing status it must be ignored, so the stored
    // level stays 7 and no riddle is asked for.
    service.SetApi("getTeamcurrentlevelUnity", status, R"({"current_level":{"Current_level":"9"}})");
    OpenAtStoredLevel("7");
    Settle();
    EXPECT_FALSE(Visible("LevelManagerScript._riddleDownloadPanel"));
    EXPECT_EQ(GreenPoints(), FirstGreen(0));
    EXPECT_EQ(prefs().GetString("prefCurrentLevel"), "7");
    EXPECT_TRUE(service.RequestsTo("sendRiddle").empty());
  }
}

TEST_F(LevelMap, APictureThatDoesNotComeClosesThePanelQuietly) {
  service.Set("/pics/broken.png", {200, "this is not a picture", "image/png"});
  service.Set("/pics/error.png", {500, "{}", "application/json"});
  // In turn: bytes that are no picture, an error status, a path nobody set, a port expected to
  // refuse, and no address at all.
  const std::string addresses[] = {
      service.origin() + "/pics/broken.png", service.origin() + "/pics/error.png",
      service.origin() + "/pics/missing.png", "http://127.0.0.1:1/nothing.png", ""};
  // Level 5 from the record has no built-in picture and sends no request on opening, so the hunt
  // button has to use the stored address.
  record().currentLevelSO = "5";
  prefs().SetInt("fetchCL", 1);
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    prefs().SetString("prefrImageUrl", address);
    Open("LevelMapScene");
    Click("LevelManagerScript.HuntRiddle");
    Settle();
    EXPECT_FALSE(Visible("LevelManagerScript._riddleDownloadPanel"));
    EXPECT_FALSE(Visible("LevelManagerScript._riddlePanel"));
  }
  // Nothing is left stuck: once the address serves a picture, the next press shows it.
  service.Set("/pics/broken.png",
              {200, hunt_test::PngBytes(native::EncodeQr("R20_LIB5M2XA", 2)), "image/png"});
  // The map is not opened again, so this press follows a failed one on the same screen and would
  // show a download left marked as running.
  prefs().SetString("prefrImageUrl", addresses[0]);
  Click("LevelManagerScript.HuntRiddle");
  Settle();
  EXPECT_FALSE(Visible("LevelManagerScript._riddleDownloadPanel"));
  EXPECT_TRUE(Visible("LevelManagerScript._riddlePanel"));
}

TEST_F(LevelMap, AStoredLevelThatIsNoNumberDrawsNoPoint) {
  // The text must be a whole number from 1 up with nothing around it: the fraction, the leading
  // space, the zero and the minus sign are refused like letters. The last value does not fit even
  // 64 bits and must not wrap round to a valid level.
  for (const char* level : {"", "abc", "3.5", " 2", "-1", "0", "99999999999999999999"}) {
    SCOPED_TRACE(level);
    OpenAtStoredLevel(level);
    Settle();
    EXPECT_EQ(GreenPoints(), FirstGreen(0));
    // The marker stays at the first point, where it also stands for level 1.
    EXPECT_EQ(MarkerParent(), Point(0));
    Click("LevelManagerScript.HuntRiddle");
    EXPECT_FALSE(Visible("LevelManagerScript._riddlePanel"));
    EXPECT_TRUE(service.Requests().empty());
  }
}

TEST_F(LevelMap, AServiceLevelThatIsNoNumberIsStoredButDrawsNoPointAndAsksNoRiddle) {
  // A word, a number with a letter after it, and an object where a string belongs; the second must
  // not be read as level 4.
  for (const char* reply :
       {R"({"current_level":{"Current_level":"five"}})", R"({"current_level":{"Current_level":"4x"}})",
        R"({"current_level":{"Current_level":{"level":5}}})"}) {
    SCOPED_TRACE(reply);
    service.SetApi("getTeamcurrentlevelUnity", 200, reply);
    service.Clear();
    OpenAtStoredLevel("5");
    Settle();
    EXPECT_FALSE(Visible("LevelManagerScript._riddleDownloadPanel"));
    EXPECT_EQ(GreenPoints(), FirstGreen(0));
    EXPECT_TRUE(service.RequestsTo("sendRiddle").empty());
    // The next visit reads the stored text again and still stands.
    prefs().SetInt("fetchCL", 0);
    // Opened directly, because OpenAtStoredLevel would write 5 over the text stored from the
    // reply.
    Open("LevelMapScene");
    Settle();
    EXPECT_EQ(GreenPoints(), FirstGreen(0));
  }
}

// Which built-in riddle each last digit of the captain's id gets, by level.
TEST_F(LevelMap, BuiltInRiddleForEveryUnitAndLevel) {
  // Each table is indexed by the last digit of the id. Level 1 has ten riddles, one for each
  // digit; level 2 shares riddles 11 to 15 and level 3 shares 16 to 18. The 0 in level3 means that
  // digit 0 has no fixed riddle and gets a draw.
  const int level1[10] = {10, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const int level2[10] = {15, 11, 12, 13, 14, 15, 11, 12, 13, 14};
  const int level3[10] = {0, 16, 17, 18, 16, 17, 18, 16, 17, 18};
  for (int unit = 0; unit <= 9; ++unit) {
    for (int level = 1; level <= 3; ++level) {
      SCOPED_TRACE("unit " + std::to_string(unit) + " level " + std::to_string(level));
      // Ids 120 to 129, so only the last digit changes.
      record().captainIdSO = std::to_string(120 + unit);
      OpenAtStoredLevel(std::to_string(level));
      Click("LevelManagerScript.HuntRiddle");
      ASSERT_TRUE(Visible("LevelManagerScript._riddlePanel"));
      const std::string source = Get<engine::Image>("LevelManagerScript._riddleImage")->source();
      const int expected = (level == 1 ? level1 : level == 2 ? level2 : level3)[unit];
      // For example, unit 7 at level 2 must get riddle 12. For the drawn riddle the picture shown
      // is looked up instead: substr(7) cuts off the seven characters of "level3/", and the checks
      // below then require a level 3 riddle.
      const hunt::BuiltInRiddle* riddle = expected ? hunt::RiddleByNumber(expected) : hunt::RiddleByPicture(source.substr(7));
      ASSERT_NE(riddle, nullptr) << source;
      EXPECT_EQ(riddle->level, level);
      EXPECT_EQ(source, hunt::PicturePath(*riddle));
      EXPECT_TRUE(Get<engine::Image>("LevelManagerScript._riddleImage")->picture()) << "packaged picture";
      EXPECT_EQ(record().rAnswer, riddle->answer);
      EXPECT_EQ(record().rQRdata, riddle->qrData);
      EXPECT_EQ(Controller<hunt::LevelManagerScript>()->imgName, riddle->picture);
    }
  }
  EXPECT_TRUE(service.Requests().empty());
}

TEST_F(LevelMap, CaptainFortyGetsTenFifteenAndOneDrawThatSurvivesARelaunch) {
  int draws = 0;
  // In these tests a draw of 1, 2 or 3 gives riddle 16, 17 or 18, so the 2 returned here leads to
  // L3L2R17.
  engine::SetRandomSource([&](int lo, int hi) {
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 4);
    ++draws;
    return 2;
  });
  record().captainIdSO = "40";
  const char* expected[] = {"level1/L1L10R10", "level2/L2L5R15", "level3/L3L2R17"};
  for (int level = 1; level <= 3; ++level) {
    OpenAtStoredLevel(std::to_string(level));
    Click("LevelManagerScript.HuntRiddle");
    EXPECT_EQ(Get<engine::Image>("LevelManagerScript._riddleImage")->source(), expected[level - 1]);
  }
  EXPECT_EQ(record().rAnswer, hunt::RiddleTable::_l3R17Ans);
  // The name is stored without its folder, and this entry is what later openings and launches go
  // by.
  EXPECT_EQ(prefs().GetString("l3u0GeneratedImg"), "L3L2R17");

  // Reopened, and on the next launch of the app: the same riddle, no new draw.
  engine::SetRandomSource([&](int, int) {
    // A new draw would now give riddle 18, so it would show in the picture as well as in the
    // count.
    ++draws;
    return 3;
  });
  OpenAtStoredLevel("3");
  Click("LevelManagerScript.HuntRiddle");
  EXPECT_EQ(Get<engine::Image>("LevelManagerScript._riddleImage")->source(), "level3/L3L2R17");
  Launch();
  // A different id that also ends in 0: the stored draw is kept for the phone, not for one
  // captain.
  record().captainIdSO = "1230";
  record().rAnswer.clear();
  record().rQRdata.clear();
  OpenAtStoredLevel("3");
  // Already set by opening the map, before the hunt button is pressed.
  EXPECT_TRUE(Controller<hunt::LevelManagerScript>()->l3u0Generated);
  Click("LevelManagerScript.HuntRiddle");
  EXPECT_EQ(Get<engine::Image>("LevelManagerScript._riddleImage")->source(), "level3/L3L2R17");
  EXPECT_EQ(record().rAnswer, hunt::RiddleTable::_l3R17Ans);
  EXPECT_EQ(record().rQRdata, hunt::RiddleTable::_l3R17QR);
  EXPECT_EQ(draws, 1);
}

TEST_F(LevelMap, CaptainSevenGetsSevenTwelveSixteen) {
  // An id of one digit works as its own last digit, so this matches the entries for unit 7 in the
  // tables above.
  record().captainIdSO = "7";
  const int expected[] = {7, 12, 16};
  for (int level = 1; level <= 3; ++level) {
    OpenAtStoredLevel(std::to_string(level));
    Click("LevelManagerScript.HuntRiddle");
    const hunt::BuiltInRiddle* riddle = hunt::RiddleByNumber(expected[level - 1]);
    EXPECT_EQ(Get<engine::Image>("LevelManagerScript._riddleImage")->source(), hunt::PicturePath(*riddle));
    EXPECT_EQ(record().rQRdata, riddle->qrData);
  }
}

TEST_F(LevelMap, AStoredDrawThatNamesNoLevelThreeRiddleIsDrawnAgain) {
  // This names a level 1 picture, so it cannot serve as a level 3 draw. The map draws again, gets
  // riddle 16 from the 1 returned, and overwrites the bad entry.
  prefs().SetString("l3u0GeneratedImg", "L1L1R1");
  engine::SetRandomSource([](int, int) { return 1; });
  record().captainIdSO = "50";
  OpenAtStoredLevel("3");
  Click("LevelManagerScript.HuntRiddle");
  EXPECT_EQ(Get<engine::Image>("LevelManagerScript._riddleImage")->source(), "level3/L3L1R16");
  EXPECT_EQ(prefs().GetString("l3u0GeneratedImg"), "L3L1R16");
}

TEST_F(LevelMap, ScanButtonOpensTheScannerAndCodeButtonTheCodeEntry) {
  OpenAtStoredLevel("1");
  EXPECT_FALSE(Visible("InputCodeScript._inputCodeText"));
  Click("LevelManagerScript._codeBtn");
  EXPECT_TRUE(Visible("InputCodeScript._inputCodeText"));
  Click("LevelManagerScript.ScanCode");
  // The scanner is a scene of its own and has to load, while the code entry appears at once on the
  // map.
  Settle();
  EXPECT_EQ(SceneName(), "GameScene");
}

}  // namespace
