/*
 * Compares the build number the web service names with the one compiled in, then either moves on
 * to the next screen or shows the update panel. Awake puts the base address into the shared
 * record, and the coroutine begun by Start reads it back for the request. A reply goes to
 * GetVersionData and may then start a cooldown that TooManyReqs ticks down; a failed transfer only
 * shows the no-internet panel.
 */
#include "screens/account/CheckBuildUpdateScript.h"

#include <charconv>
#include <functional>

#include "screens/core/SceneLoaderScript.h"
#include "screens/net/Endpoints.h"
#include "engine/Json.h"

namespace account {

namespace {

// Digits only, optionally signed; anything else is not a build number.
bool ParseDecimal(const std::string& text, std::int32_t& out) {
  // from_chars takes a minus sign but no plus, so a plus is stepped over first. "+3" gives 3;
  // "3.1" stops at the dot and fails, as do empty text and a number beyond 32 bits. On failure
  // `out` keeps its value.
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last || first == last) return false;
  out = v;
  return true;
}

}  // namespace

CheckBuildUpdateScript::CheckBuildUpdateScript(engine::Scene& s, core::AppContext& ctx)
    : Controller(s), buildVersion_url(net::Endpoints::getBuildVersion), userSO(&ctx.userSO), ctx_(ctx) {
  // InvokeRepeating and CancelInvoke find the tick by this name, so the three strings must stay
  // the same.
  Method("TooManyReqs", [this] { TooManyReqs(); });
}

const net::CooldownTexts& CheckBuildUpdateScript::CooldownTexts() {
  static const net::CooldownTexts texts{"Connection Issue!\n Please Try Again\n in 60 Seconds.",
                                        "Connection Issue!,\n Please Try Again after\n in", " Seconds.",
                                        "Please Retry!", false};
  return texts;
}

void CheckBuildUpdateScript::Awake() {
  baseUrl = ctx_.settings.BaseUrl();
  userSO->SetBaseURLSOData(baseUrl);
}

void CheckBuildUpdateScript::Start() { StartCoroutine(GetBuildVersion()); }

engine::Task CheckBuildUpdateScript::GetBuildVersion() {
  net::CheckReachability(rt(), _noIntPanel);
  baseUrl = userSO->StringBaseURLSOData();
  auto request = rt().http().Get(baseUrl + buildVersion_url);
  // A check that never reached the service says nothing of the build: the
  // no-internet panel offers its retry, whatever the device reports.
  auto unanswered = [this] {
    if (_noIntPanel) _noIntPanel->SetActive(true);
  };
  net::ReplyHandler route = [this, unanswered](long status, const std::string& body) {
    if (status == 0) {  // the transfer failed after the send: there is no reply
      unanswered();
      return;
    }
    GetVersionData(body);
    // Comes after GetVersionData because both write versionText: the cooldown's text has to be the
    // one that stays.
    if (net::ShouldStartCooldown(status, isWaiting)) {
      if (versionText) versionText->SetText(CooldownTexts().start);
      InvokeRepeating("TooManyReqs", 1, 1);
    }
  };
  std::function<void(const std::string&)> onNetworkError = [unanswered](const std::string&) { unanswered(); };
  co_await net::PolledExchange(std::move(request), nullptr, std::move(route), std::move(onNetworkError));
}

void CheckBuildUpdateScript::GetVersionData(const std::string& jsonData) {
  const auto reply = engine::JsonNode::Parse(jsonData);
  // Without a readable build_version, _updateVersion keeps its earlier value, 0 at first.
  for (const auto& m : reply.Members())
    if (m.key == "build_version") ParseDecimal(m.value.Text(), _updateVersion);
  // Only equality passes: with 3 compiled in, a reply of 2 brings up the update panel just as 4
  // does.
  if (_updateVersion == _currentBuildVersion) {
    if (_sceneLoader) _sceneLoader->SplashScreenLoader();
    return;
  }
  if (_updateBuildPanel) _updateBuildPanel->SetActive(true);
  if (_updateBtn) _updateBtn->SetActive(true);
  if (versionText) versionText->SetText("New Version Available");
}

void CheckBuildUpdateScript::TooManyReqs() {
  if (net::CooldownTick(waitTime, isWaiting, _retryBtn, versionText, CooldownTexts()))
    CancelInvoke("TooManyReqs");
}

void CheckBuildUpdateScript::RetryLogin() {
  if (_noIntPanel) _noIntPanel->SetActive(false);
  rt().LoadSceneNow(rt().activeScene()->buildIndex());
}

}  // namespace account
