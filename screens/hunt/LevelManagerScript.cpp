/*
 * Keeps the team's level, its riddle and the markers on the map in step. Start draws the map from
 * the user record at once or, for a stored level of 4 or more, first fetches the level; that reply
 * redraws the map and then requests the riddle. HuntRiddle shows the picture later, from resources
 * up to level 3 and by download above it. The record's level text is the source, and SetMapDetails
 * must run after it changes, because currentLevel and cl are copies. Answers are left in the
 * record for the answer screens.
 */
#include "screens/hunt/LevelManagerScript.h"

#include "screens/core/PrefKeys.h"
#include "screens/core/SessionEnd.h"
#include "screens/hunt/HuntText.h"
#include "screens/hunt/RiddleTable.h"
#include "screens/net/RequestCycle.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Resources.h"

namespace hunt {

using engine::Show;

LevelManagerScript::LevelManagerScript(engine::Scene& s, core::AppContext& ctx)
    : Controller(s), userSO(&ctx.userSO) {}

void LevelManagerScript::Start() {
  auto& prefs = rt().prefs();
  // A draw stored by an earlier run counts as made, so GetOffRiddle reuses that picture instead of
  // drawing again.
  if (prefs.HasKey(core::PrefKeys::l3u0GeneratedImg)) l3u0Generated = true;
  const bool captain = userSO->pTeamPosition == "Team_player1";
  Show(_scanBtn, captain);
  Show(_codeBtn, captain);
  Show(_refreshBtn, !captain);
  baseUrl = userSO->baseUrl;
  // NextLevel and the lobby write 0 here, which replaces the record's level with the stored one.
  // ExitBack writes 1, and the record is then used as it stands.
  if (prefs.GetInt(core::PrefKeys::fetchCL) == 0) {
    userSO->currentLevelSO = prefs.GetString(core::PrefKeys::prefCurrentLevel);
    cl = hunt::ParseDecimal(userSO->currentLevelSO).value_or(0);
    if (cl >= 4) {
      Show(_riddleDownloadPanel, true);
      FetchCurrentLevel();
      // The map is not drawn yet: GetTeamLevelJsonData calls SetMapDetails once the level has
      // arrived.
      return;
    }
  }
  SetMapDetails();
  Show(_riddleDownloadPanel, false);
}

void LevelManagerScript::SetMapDetails() {
  currentLevel = userSO->currentLevelSO;
  // A level that is not a number has no point on the map.
  cl = hunt::ParseDecimal(currentLevel).value_or(0);
  if (userSO->pTeamName != "NA") {
    if (_teamNameText) _teamNameText->SetText(userSO->pTeamName);
    if (_currentLevelText) _currentLevelText->SetText(currentLevel);
  }
  // The answer screens compare with the record's answer: the built-in riddle is
  // chosen as soon as the level is known, not only once its picture is shown.
  if (cl >= 1 && cl <= 3) ChooseBuiltInRiddle();
  // The count is made signed because cl - 2 can be negative: level 0 gives -2, and the loop below
  // colours nothing.
  const int points = static_cast<int>(_levelPoints.size());
  if (cl <= kLevelCount) {
    // Solved levels turn green and the marker moves to the current one. At level 4, i runs from 0
    // to 2, which colours levels 1 to 3, and the marker goes to index 3.
    for (int i = 0; i <= cl - 2 && i < points; ++i)
      _levelPoints[static_cast<size_t>(i)]->SetColor(engine::kGreen);
    if (_currentPoint && cl >= 1 && cl <= points)
      _currentPoint->SetParent(_levelPoints[static_cast<size_t>(cl - 1)]);
    return;
  }
  // Reached from level 11 on, when the tenth has been solved. The label stays at 10, and the flag
  // makes HuntRiddle show the congratulation instead of a riddle.
  _huntComplete = true;
  if (_currentLevelText) _currentLevelText->SetText("10");
  Show(_huntCompleteText, true);
  for (auto* point : _levelPoints) point->SetColor(engine::kGreen);
  if (_currentPoint && _huntCompleteText) _currentPoint->SetParent(_huntCompleteText);
}

void LevelManagerScript::FetchCurrentLevel() { StartCoroutine(FetchTeamLevel(userSO->pTeamName)); }

engine::Task LevelManagerScript::FetchTeamLevel(std::string teamName) {
  net::CheckReachability(rt(), _noIntPanel);
  // Both requests of this screen use the same member, so it is emptied first to keep the fields of
  // the previous one out.
  form = engine::WWWForm();
  form.AddField("TeamName", teamName);
  auto request = rt().http().Post(baseUrl + _fetchTeamLevel_url, form);
  net::ReplyHandler route = [this](long status, const std::string& body) {
    Show(_riddleDownloadPanel, false);
    if (status == 0) return;    // the transfer failed: there is no reply
    if (status != 200) return;  // this screen has no cooldown
    engine::Log("Current Level : " + body);
    GetTeamLevelJsonData(body);
  };
  std::function<void(const std::string&)> onNetworkError = [this](const std::string&) {
    Show(_riddleDownloadPanel, false);
  };
  co_await net::PolledExchange(std::move(request), _rImageDownloadProgressText, std::move(route),
                               std::move(onNetworkError));
}

void LevelManagerScript::GetTeamLevelJsonData(const std::string& jsonData) {
  const engine::JsonNode level = engine::JsonNode::Parse(jsonData)["current_level"];
  for (const auto& member : level.Members()) {
    if (member.key != "Current_level") continue;
    userSO->currentLevelSO = member.value.Text();
    rt().prefs().SetString(core::PrefKeys::prefCurrentLevel, userSO->currentLevelSO);
  }
  // Has to come before the test below: it refreshes cl and also currentLevel, which FetchRiddle
  // sends. It runs even if the reply had no level, and the map is then drawn from the level
  // already known.
  SetMapDetails();
  engine::Log(std::to_string(cl));
  if (cl >= 4 && cl <= kLevelCount) FetchRiddle();
}

void LevelManagerScript::FetchRiddle() {
  engine::Log(userSO->teamIdSO);
  StartCoroutine(FetchLevelRiddle(userSO->teamIdSO, currentLevel));
}

engine::Task LevelManagerScript::FetchLevelRiddle(std::string capId, std::string curLvl) {
  net::CheckReachability(rt(), _noIntPanel);
  form = engine::WWWForm();
  form.AddField("id", capId);
  form.AddField("level", curLvl);
  auto request = rt().http().Post(baseUrl + _fetchRiddle_url, form);
  net::ReplyHandler route = [this](long status, const std::string& body) {
    if (core::SessionEnded(status)) core::SendToSignIn(*this, *userSO);
    if (status != 200) return;
    engine::Log("Riddle : " + body);
    GetRiddleJsonData(body);
  };
  co_await net::AwaitedExchange(std::move(request), std::move(route));
}

// Picture address, answer and QR data are also stored in the preferences, because HuntRiddle reads
// them from there. A member absent from the reply leaves its previous value in place.
void LevelManagerScript::GetRiddleJsonData(const std::string& jsonData) {
  auto& prefs = rt().prefs();
  const engine::JsonNode riddle = engine::JsonNode::Parse(jsonData)["Riddles"];
  for (const auto& member : riddle.Members()) {
    const std::string value = member.value.Text();
    if (member.key == "id") {
      userSO->riddleId = value;
    } else if (member.key == "Question") {
      userSO->rQuestion = value;
    } else if (member.key == "Image") {
      userSO->rImage = value;
      prefs.SetString(core::PrefKeys::prefrImageUrl, value);
    } else if (member.key == "Answer") {
      userSO->rAnswer = value;
      prefs.SetString(core::PrefKeys::prefrAnswer, value);
    } else if (member.key == "QRCodeData") {
      userSO->rQRdata = value;
      prefs.SetString(core::PrefKeys::prefrQRdata, value);
    }
  }
}

void LevelManagerScript::HuntRiddle() {
  if (_huntComplete) {
    Show(_congoPanel, true);
    return;
  }
  if (cl <= 3) {
    const int level = hunt::ParseDecimal(currentLevel).value_or(0);
    const std::string name = ChooseBuiltInRiddle();
    // An empty name means that no built-in riddle has been chosen so far, so there is no picture
    // to load. For level 2 and a picture named "a" the path would be "level2/a".
    if (level < 1 || level > 3 || name.empty()) return;
    const std::string path = "level" + std::to_string(level) + "/" + name;
    if (_riddleImage) _riddleImage->SetPicture(path, engine::LoadResource(path));
    Show(_riddleDownloadPanel, false);
    Show(_riddlePanel, true);
    return;
  }
  Show(_riddleDownloadPanel, true);
  auto& prefs = rt().prefs();
  const std::string url = prefs.GetString(core::PrefKeys::prefrImageUrl);
  // Puts the stored answer and QR data back into the record, which the answer screens compare
  // with, before the picture is shown.
  userSO->rAnswer = prefs.GetString(core::PrefKeys::prefrAnswer);
  userSO->rQRdata = prefs.GetString(core::PrefKeys::prefrQRdata);
  StartCoroutine(DownloadImage(url));
}

std::string LevelManagerScript::ChooseBuiltInRiddle() {
  // The last digit of the captain's id picks the variant; an id that is not a
  // number picks none.
  const auto captainId = hunt::ParseDecimal(userSO->captainIdSO);
  // An id of 1230 gives 0, the variant that is drawn by lot at level 3, and 1234 gives 4. The -1
  // can never be taken for that 0.
  const int unit = captainId ? *captainId % 10 : -1;
  return GetOffRiddle(unit, hunt::ParseDecimal(currentLevel).value_or(0));
}

// Chooses the riddle and writes its answer and QR data to the record together with the picture's
// name, so that picture and answer match. If none is found, the record is untouched and the name
// from the last successful choice is returned, empty at first.
std::string LevelManagerScript::GetOffRiddle(int Unit, int level) {
  const BuiltInRiddle* riddle = nullptr;
  if (level == 3 && Unit == 0) {
    auto& prefs = rt().prefs();
    if (l3u0Generated) {
      l3u0GeneratedImg = prefs.GetString(core::PrefKeys::l3u0GeneratedImg);
      riddle = RiddleByPicture(l3u0GeneratedImg);
      // A stored name that is no level-3 riddle would leave the team without one.
      if (riddle && riddle->level != 3) riddle = nullptr;
    }
    // Draws when nothing is stored or the stored name was rejected. The result is saved, so later
    // calls show the team the same riddle.
    if (!riddle) {
      l3u0Generated = true;
      riddle = RiddleByNumber(Level3DrawRiddle(engine::RandomRange(1, 4)));
      if (!riddle) return imgName;
      l3u0GeneratedImg = std::string(riddle->picture);
      prefs.SetString(core::PrefKeys::l3u0GeneratedImg, l3u0GeneratedImg);
    }
  } else {
    riddle = RiddleByNumber(RiddleForUnit(Unit, level));
  }
  if (!riddle) return imgName;
  imgName = std::string(riddle->picture);
  userSO->rAnswer = std::string(riddle->answer);
  userSO->rQRdata = std::string(riddle->qrData);
  return imgName;
}

engine::Task LevelManagerScript::DownloadImage(std::string MediaUrl) {
  auto request = rt().http().GetTexture(MediaUrl);
  // Taken before the request is moved away: moving the owning pointer leaves the object at its
  // address, so the reply handler can still read the texture through this one.
  const engine::HttpRequest* download = request.get();
  net::ReplyHandler route = [this, download, MediaUrl](long status, const std::string&) {
    Show(_riddleDownloadPanel, false);
    // Status 0 stands for a failed transfer. Other codes below 400 go on, and the texture itself
    // decides whether there is a picture to show.
    if (status == 0 || status >= 400) return;
    engine::PicturePtr picture = download->texture();
    if (!picture) return;  // the address answered with something that is not a picture
    if (_riddleImage) _riddleImage->SetPicture(MediaUrl, std::move(picture));
    Show(_riddlePanel, true);
  };
  std::function<void(const std::string&)> onNetworkError = [this](const std::string&) {
    Show(_riddleDownloadPanel, false);
  };
  co_await net::PolledExchange(std::move(request), _rImageDownloadProgressText, std::move(route),
                               std::move(onNetworkError));
}

// The open riddle is closed first, since the fetched level may be another one.
void LevelManagerScript::RefreshLevel() {
  Show(_riddleDownloadPanel, true);
  Show(_riddlePanel, false);
  FetchCurrentLevel();
}

void LevelManagerScript::ScanCode() {
  if (_sceneLoader) _sceneLoader->LoadScene("GameScene");
}

// Starting the scene again lets Start decide afresh whether the level has to be fetched, instead
// of repeating the one request that failed.
void LevelManagerScript::RetryLogin() {
  if (_noIntPanel) _noIntPanel->SetActive(false);
  rt().LoadSceneNow(scene().buildIndex());
}

}  // namespace hunt
