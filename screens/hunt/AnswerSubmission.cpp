#include "screens/hunt/AnswerSubmission.h"

#include "screens/core/PrefKeys.h"
#include "screens/core/SessionEnd.h"
#include "screens/hunt/HuntText.h"
#include "screens/net/RequestCycle.h"
#include "engine/Log.h"

namespace hunt {

using engine::Show;

namespace {
const net::CooldownTexts kCooldown{"Too Many Tries,\n Try Again after 60 Seconds.",
                                   "Too Many Tries,\n Try Again after ", " Seconds.", "Please Retry!",
                                   /*endClearsWaiting=*/false};

}  // namespace

AnswerSubmission::AnswerSubmission(engine::Scene& s, core::AppContext& ctx)
    : Controller(s), userSO(&ctx.userSO), ctx_(ctx) {
  Method("NextPreLevel", [this] { NextPreLevel(); });
  Method("NextLevel", [this] { NextLevel(); });
  Method("HideValidation", [this] { HideValidation(); });
  Method("TooManyReqs", [this] { TooManyReqs(); });
}

void AnswerSubmission::Say(const std::string& text) const {
  if (auto* label = Parts().message) label->SetText(text);
}

void AnswerSubmission::UpdateLevel() {
  const ScreenParts parts = Parts();
  Say("VALIDATING");
  if (parts.updateHidesButtons) {
    Show(parts.answerBtn, false);
    Show(parts.leaveBtn, false);
  }
  const std::string level = userSO->currentLevelSO;
  const std::string name = userSO->pTeamName;
  engine::Log("Sending Level Data : " + level);
  // A level that is not a number is left to the service to judge, never advanced here.
  const auto n = hunt::ParseDecimal(level);
  if (!n || *n >= 3) {
    StartCoroutine(UpdateCurrentLevel(level, name));
  } else {
    Invoke("NextPreLevel", 1);
  }
}

engine::Task AnswerSubmission::UpdateCurrentLevel(std::string Current_level, std::string Name) {
  // A report sent again by the retry has its own outcome to show: a device that
  // measures its network by the last transfer would still say it has none.
  if (!reportLost_) net::CheckReachability(rt(), _noIntPanel);
  reporting_ = true;
  reportLost_ = false;
  form = engine::WWWForm();
  form.AddField("Current_level", Current_level);
  form.AddField("Name", Name);
  auto request = rt().http().Post(baseUrl + _updateLevel_url, form);
  // Named locals, not temporaries, cross the wait: the compiler mishandles temporaries in co_await.
  net::ReplyHandler route = [this](long status, const std::string& body) {
    reporting_ = false;
    const ScreenParts parts = Parts();
    if (core::SessionEnded(status)) {
      engine::Log("Input Error : " + body);
      core::SendToSignIn(*this, *userSO);
      return;
    }
    if (status == 200) {
      engine::Log("Input Success : " + body);
      Say("Level Completed Successfully...");
      Invoke("NextLevel", 3);
    } else {
      engine::Log("Input Error : " + body);
      Say(parts.refusal);
      Invoke("HideValidation", 3);
      Show(parts.answerBtn, true);
      Show(parts.leaveBtn, true);
    }
    if (net::ShouldStartCooldown(status, isWaiting)) {
      Say(kCooldown.start);
      InvokeRepeating("TooManyReqs", 1, 1);
    }
  };
  net::AwaitedOptions options;
  // A service that is down or a dropped connection is no offline device, but the
  // level is solved all the same: the no-internet panel's retry sends the report again.
  options.onNetworkError = [this](const std::string& error) {
    engine::Log("Error : " + error);
    reporting_ = false;
    reportLost_ = true;
    Show(_noIntPanel, true);
  };
  co_await net::AwaitedExchange(std::move(request), std::move(route), std::move(options));
}

void AnswerSubmission::NextPreLevel() {
  Say("Level Completed Successfully...");
  Invoke("NextLevel", 3);
}

void AnswerSubmission::NextLevel() {
  const auto n = hunt::ParseDecimal(userSO->currentLevelSO);
  if (n && *n <= 3) {
    userSO->currentLevelSO = std::to_string(*n + 1);
    rt().prefs().SetString(core::PrefKeys::prefCurrentLevel, userSO->currentLevelSO);
  }
  rt().prefs().SetInt(core::PrefKeys::fetchCL, 0);
  if (_sceneLoader) _sceneLoader->LoadScene("LevelMapScene");
}

void AnswerSubmission::ExitBack() {
  rt().prefs().SetInt(core::PrefKeys::fetchCL, 1);
  if (_sceneLoader) _sceneLoader->LoadScene("LevelMapScene");
}

void AnswerSubmission::HideValidation() { Say(""); }

void AnswerSubmission::TooManyReqs() {
  const ScreenParts parts = Parts();
  if (net::CooldownTick(waitTime, isWaiting, parts.answerBtn, parts.message, kCooldown))
    CancelInvoke("TooManyReqs");
}

void AnswerSubmission::RetryLogin() {
  if (_noIntPanel) _noIntPanel->SetActive(false);
  // The answer has matched already: a report in flight is waited for, a lost one
  // sent again, rather than asking for the answer once more.
  if (reporting_) return;
  if (reportLost_) {
    UpdateLevel();
    return;
  }
  rt().LoadSceneNow(scene().buildIndex());
}

}  // namespace hunt
