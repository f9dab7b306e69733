#include "screens/account/LogOutScript.h"

#include "screens/core/PrefKeys.h"
#include "screens/core/SceneLoaderScript.h"
#include "screens/core/SessionEnd.h"
#include "screens/net/Endpoints.h"
#include "screens/net/RequestCycle.h"
#include "engine/Log.h"

namespace account {

LogOutScript::LogOutScript(engine::Scene& s, core::AppContext& ctx)
    : Controller(s), logout_url(net::Endpoints::logOutUnity), userSO(&ctx.userSO) {
  Method("LogoutExit", [this] { LogoutExit(); });
}

void LogOutScript::Awake() {
  // The home scene's loader is added after the home screen's pieces, so it is found here.
  if (_sceneLoader) return;
  for (const auto& c : scene().controllers())
    if (auto* loader = dynamic_cast<core::SceneLoaderScript*>(c.get())) {
      _sceneLoader = loader;
      break;
    }
}

void LogOutScript::Start() { baseUrl = userSO->StringBaseURLSOData(); }

void LogOutScript::Logout() {
  logMobileNo = userSO->StringPhoneSOData();
  StartCoroutine(LogOutMobileNumber());
}

engine::Task LogOutScript::LogOutMobileNumber() {
  form = engine::WWWForm();
  form.AddField("Phone", logMobileNo);
  auto request = rt().http().Post(baseUrl + logout_url, form);
  net::AwaitedOptions options;
  options.abort = false;
  options.onNetworkError = [](const std::string& error) { engine::Log("Error : " + error); };
  // A session the service no longer keeps is over there already: the player is
  // signed out here as well, rather than kept signed in with nothing said.
  net::ReplyHandler route = [this](long status, const std::string&) {
    if (status != 200 && !core::SessionEnded(status)) return;
    engine::Log("Logging Out!!!");
    core::SignOutHere(rt(), *userSO);
    Invoke("LogoutExit", 0.5f);
  };
  co_await net::AwaitedExchange(std::move(request), std::move(route), std::move(options));
}

void LogOutScript::LogoutExit() {
  if (_sceneLoader) _sceneLoader->StartLoading("LoginScene");
}

}  // namespace account
