/*
 * Guards the way from the lobby to the level map. A press on the enter button is checked against
 * the phone number, team and position in the shared user record, and a captain's press then asks
 * the server for its time. The reply passes from GetIntCurrentTime through GetTimeJsonData to
 * CheckEventTime, which weighs it against the record's start and end and either loads the map or
 * writes a message. Notices and the cooldown's countdown share one label, so a later text replaces
 * an earlier one.
 */
#include "screens/hunt/EventManagerScript.h"

#include "screens/core/PrefKeys.h"
#include "screens/net/RequestCycle.h"
#include "screens/net/ServerTime.h"
#include "engine/Log.h"
#include "engine/Resources.h"

namespace hunt {

namespace {
const net::CooldownTexts kCooldown{"Too Many Tries, Try Again after 60 Seconds.",
                                   "Too Many Tries, Try Again after ", " Seconds.", "",
                                   /*endClearsWaiting=*/true};
}

EventManagerScript::EventManagerScript(engine::Scene& s, core::AppContext& ctx)
    : Controller(s), userSO(&ctx.userSO), currentTime_URL(ctx.settings.CurrentTimeUrl()), ctx_(ctx) {
  // Invoke, InvokeRepeating and CancelInvoke find their target by these strings, so renaming one
  // here means changing each call that uses it.
  Method("HideInfo", [this] { HideInfo(); });
  Method("TooManyReqs", [this] { TooManyReqs(); });
}

// A loader assigned beforehand is kept. Otherwise the scene's controllers are searched without
// stopping at a match, so the last loader found is used.
void EventManagerScript::Awake() {
  // The home screen adds its scene loader after the lobby.
  if (_sceneLoader) return;
  for (const auto& c : scene().controllers()) {
    if (auto* loader = dynamic_cast<core::SceneLoaderScript*>(c.get())) _sceneLoader = loader;
  }
}

void EventManagerScript::Info(const std::string& text) const {
  if (_eventInfoText) _eventInfoText->SetText(text);
}

void EventManagerScript::Start() {
  Info("");
  baseUrl = userSO->baseUrl;
  if (_pNameText) _pNameText->SetText(userSO->pNameSO);
  if (_eventregStatusPanel) {
    const std::string& picture = userSO->pTeamName != "NA" ? regOn : regOff;
    _eventregStatusPanel->SetPicture(picture, engine::LoadResource(picture));
  }
  // LevelManagerScript::Start reads 0 as the order to take the level from the preferences, and
  // from level 4 on to ask the service for it.
  rt().prefs().SetInt(core::PrefKeys::fetchCL, 0);
}

// The order matters: the organiser's number is tested first and so enters with no team and at any
// hour. The others need a team, "NA" being the mark for none, and then the captain's position
// before a request is made.
void EventManagerScript::EnterEvent() {
  if (userSO->pPhoneSO == ctx_.settings.organiserPhone) {
    if (_sceneLoader) _sceneLoader->LoadScene("LevelMapScene");
    return;
  }
  if (userSO->pTeamName == "NA") {
    Info("You can participate only as a Team.");
    Invoke("HideInfo", 3);
    return;
  }
  if (userSO->pTeamPosition != "Team_player1") {
    Info("Follow your Captain please!");
    Invoke("HideInfo", 3);
    return;
  }
  StartCoroutine(GetIntCurrentTime());
}

engine::Task EventManagerScript::GetIntCurrentTime() {
  net::CheckReachability(rt(), _noIntPanel);
  auto request = rt().http().Get(currentTime_URL);
  net::ReplyHandler route = [this](long status, const std::string& body) {
    // The panels are switched before the status is looked at, so a refused request also brings the
    // lobby back.
    if (_fetchDataPanel) _fetchDataPanel->SetActive(false);
    if (_eventPanel) _eventPanel->SetActive(true);
    if (status == 200) {
      engine::Log("Time Recieved : " + body);
      GetTimeJsonData(body);
    } else {
      engine::Log("TimeFetch Error : " + body);
    }
    if (net::ShouldStartCooldown(status, isWaiting)) {
      Info(kCooldown.start);
      InvokeRepeating("TooManyReqs", 1, 1);
    }
  };
  std::function<void(const std::string&)> onNetworkError = [](const std::string& error) {
    engine::Log("Error : " + error);
  };
  co_await net::PolledExchange(std::move(request), _dataProgressText, std::move(route),
                               std::move(onNetworkError));
}

// Each time member is stored and checked in turn; if a reply held several, currentTime would keep
// the last.
void EventManagerScript::GetTimeJsonData(const std::string& jsonData) {
  net::ForEachTimeMember(jsonData, [this](const std::string& time) {
    currentTime = time;
    CheckEventTime(currentTime);
  });
}

void EventManagerScript::CheckEventTime(const std::string& current) {
  const std::string& start = userSO->event_ST_SO;
  const std::string& end = userSO->event_ET_SO;
  const auto startAt = net::ParseDateTime(start);
  const auto now = net::ParseDateTime(current);
  std::string line = "Event start : " + start + " , current time : " + current + " , start - current : ";
  // Serves the log alone; the decision comes from CheckTimeWindow below. With start at 100 and now
  // at 40 the line ends in 60, and a text that cannot be parsed gives "?".
  line += startAt && now ? std::to_string(*startAt - *now) : std::string("?");
  engine::Log(line);

  const auto state = net::CheckTimeWindow(current, start, end);
  if (!state) return;  // a time that does not read as one leaves the lobby as it was
  switch (*state) {
    case net::WindowState::Open:
      engine::Log("Event has started");
      if (_sceneLoader) _sceneLoader->LoadScene("LevelMapScene");
      break;
    case net::WindowState::NotYetOpen:
      engine::Log("Reg Will Start on");
      Info("Event will start on :\n 18-12-2022 12:00 PM.");
      break;
    case net::WindowState::Ended:
      engine::Log("Reg has Ended");
      Info("Event has Ended:\n Please wait for the next Event.");
      // Unlike the other outcomes, this one is also written to the preferences, so it outlasts the
      // scene.
      rt().prefs().SetInt(core::PrefKeys::RegEnded, 1);
      break;
    case net::WindowState::AtEnd:
      engine::Log("Event has not yet started");
      Info("Event will Start on:\n 18-12-2022 12:00 PM.");
      Invoke("HideInfo", 3);
      break;
  }
}

void EventManagerScript::TooManyReqs() {
  if (net::CooldownTick(waitTime, isWaiting, _enterHuntBtn, _eventInfoText, kCooldown))
    CancelInvoke("TooManyReqs");
}

void EventManagerScript::HideInfo() { Info(""); }

void EventManagerScript::DataLoaded() {
  if (_fetchDataPanel) _fetchDataPanel->SetActive(false);
  if (_eventPanel) _eventPanel->SetActive(true);
}

// Reloads the whole scene, so the lobby starts again from Start and the captain has to press the
// button again.
void EventManagerScript::RetryLogin() {
  if (_noIntPanel) _noIntPanel->SetActive(false);
  rt().LoadSceneNow(scene().buildIndex());
}

}  // namespace hunt
