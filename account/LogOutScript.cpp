/*
 * Signs the user out in two steps: the server is told first, and the local sign-in is cleared and
 * the login scene opened only after a 200 reply. Awake finds the scene loader and Start reads the
 * base URL, so both must have run before Logout.
 */
#include "account/LogOutScript.h"

#include "core/PrefKeys.h"
#include "core/SceneLoaderScript.h"
#include "net/Endpoints.h"
#include "net/RequestCycle.h"
#include "platform/Log.h"

LogOutScript::LogOutScript(platform::Scene& s, AppContext& ctx)
    : Controller(s), logout_url(Endpoints::logOutUnity), userSO(&ctx.userSO) {
  // The name must match the string given to Invoke below, which reaches LogoutExit through it.
  Method("LogoutExit", [this] { LogoutExit(); });
}

void LogOutScript::Awake() {
  // The home scene's loader is added after the home screen's pieces, so it is found here.
  if (_sceneLoader) return;
  for (const auto& c : scene().controllers())
    if (auto* loader = dynamic_cast<SceneLoaderScript*>(c.get())) {
      _sceneLoader = loader;
      break;
    }
}

void LogOutScript::Start() { baseUrl = userSO->StringBaseURLSOData(); }

void LogOutScript::Logout() {
  logMobileNo = userSO->StringPhoneSOData();
  StartCoroutine(LogOutMobileNumber());
}

platform::Task LogOutScript::LogOutMobileNumber() {
  form = platform::WWWForm();
  form.AddField("Phone", logMobileNo);
  auto request = rt().http().Post(baseUrl + logout_url, form);
  net::AwaitedOptions options;
  options.abort = false;
  options.onNetworkError = [](const std::string& error) { platform::Log("Error : " + error); };
  net::ReplyHandler route = [this](long status, const std::string&) {
    // Any other status leaves the stored sign-in as it was, so the user stays signed in on this
    // device.
    if (status != 200) return;
    platform::Log("Logging Out!!!");
    rt().prefs().SetInt(PrefKeys::loginStatus, 0);
    userSO->SetLoginSOData(false);
    Invoke("LogoutExit", 0.5f);
  };
  co_await net::AwaitedExchange(std::move(request), std::move(route), std::move(options));
}

void LogOutScript::LogoutExit() {
  if (_sceneLoader) _sceneLoader->StartLoading("LoginScene");
}
