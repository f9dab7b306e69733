#pragma once
// The leaderboard page in an in-app web view laid over the home screen.
#include <memory>
#include <string>
#include <vector>

#include "screens/core/AppContext.h"
#include "engine/WebView.h"

namespace leaderboard {

class WebViewScript : public engine::Controller {
 public:
  WebViewScript(engine::Scene& s, core::AppContext& ctx);
  const char* ClassName() const override { return "WebViewScript"; }

  void LeaderBoard();
  void CloseWebview();

  // Run in the page after every load: hands the browser's user agent to the app
  // through the bridge object the web view puts into each page.
  static constexpr const char* kUserAgentScript =
      "window.Unity ? window.Unity.call('ua=' + navigator.userAgent) : null;";

  std::string UrlLB;
  std::string Url;
  engine::Panel* wvBgPanel = nullptr;
  std::unique_ptr<engine::WebView> webViewObject;
  engine::Label* status = nullptr;
  core::UserDataSciptable* userSO;

 private:
  engine::Task StartWebpage();

  // Views of earlier presses that nobody closed: they stay on screen under the
  // newest until the scene ends, as separate scene objects do.
  std::vector<std::unique_ptr<engine::WebView>> covered_;
};

// Every blank written as "%20"; nothing else of the address changes.
std::string EscapeBlanks(const std::string& url);

}  // namespace leaderboard
