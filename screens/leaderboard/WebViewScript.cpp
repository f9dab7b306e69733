/*
 * Shows the leaderboard address in a web view over a background panel. A button press copies the
 * address and starts a coroutine that creates a view, attaches logging callbacks, sets its layout
 * and only then loads the page. The newest view is owned by webViewObject.
 */
#include "screens/leaderboard/WebViewScript.h"

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace leaderboard {

namespace {

// The parentheses build a std::string first, which the C string can then be joined to:
// "CallOnLoaded" with "x" gives "CallOnLoaded[x]".
std::string Bracketed(const char* format, const std::string& text) { return format + ("[" + text + "]"); }

}  // namespace

std::string EscapeBlanks(const std::string& url) {
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    if (c == ' ')
      out += "%20";
    else
      out += c;
  }
  return out;
}

WebViewScript::WebViewScript(engine::Scene& s, core::AppContext& ctx)
    : Controller(s), UrlLB(ctx.settings.LeaderboardUrl()), userSO(&ctx.userSO) {}

void WebViewScript::LeaderBoard() {
  Url = UrlLB;
  engine::Log("URL : " + Url);
  StartCoroutine(StartWebpage());
}

engine::Task WebViewScript::StartWebpage() {
  engine::Log("**************InsideWebviewMethod");
  if (wvBgPanel) wvBgPanel->SetActive(true);
  // Moving the open view out keeps it alive; the assignment below would otherwise destroy it.
  if (webViewObject) covered_.push_back(std::move(webViewObject));
  webViewObject = rt().webviews().Create();
  engine::WebView* view = webViewObject.get();

  // The callbacks die with the view, and every view dies with this controller.
  engine::WebViewCallbacks callbacks;
  callbacks.cb = [](const std::string& msg) { engine::Log(Bracketed("CB CallFromJS", msg)); };
  callbacks.err = [](const std::string& msg) { engine::Log(Bracketed("Err CallOnError", msg)); };
  callbacks.httpErr = [](const std::string& msg) {
    engine::Log(Bracketed("httpErr CallOnHttpError", msg));
  };
  callbacks.started = [](const std::string& msg) { engine::Log(Bracketed("CallOnStarted", msg)); };
  callbacks.hooked = [](const std::string& msg) { engine::Log(Bracketed("CallOnHooked", msg)); };
  // Captures this view rather than reading webViewObject, which may already hold a newer one when
  // an older page finishes loading.
  callbacks.ld = [view](const std::string& msg) {
    engine::Log(Bracketed("CallOnLoaded", msg));
    view->EvaluateJS(kUserAgentScript);
  };
  view->Init(std::move(callbacks), {.transparent = true, .zoom = true, .ua = "", .androidForceDarkMode = 0});
  view->SetMargins(5, 50, 5, 200);
  view->SetTextZoom(100);
  view->SetVisibility(true);
  view->LoadURL(EscapeBlanks(Url));
  co_return;
}

void WebViewScript::CloseWebview() {
  // Destroys the newest view only. With none open this does nothing, so closing twice is harmless.
  webViewObject.reset();
  if (wvBgPanel) wvBgPanel->SetActive(false);
}

}  // namespace leaderboard
