/*
 * Carries a request from sending to release, hands the outcome to callbacks, and supplies the
 * progress and countdown texts shown meanwhile. The polled form wakes once a frame to show
 * progress, the awaited form sleeps until the request is finished, and both deliver replies
 * through Route. The cooldown functions keep no state: counter and flag belong to the caller.
 */
#include "screens/net/RequestCycle.h"

#include <cmath>
#include <cstdio>

#include "engine/Log.h"
#include "engine/Prefs.h"

namespace net {

namespace {
// Shared by the whole process; a change affects texts made afterwards, not those already shown.
char g_separator = '.';

// Routes a reply. A value the route could not store fails the exchange as a
// network error does: the screen's error handler gets the reason.
void Route(const ReplyHandler& route, long status, const std::string& body,
           const std::function<void(const std::string&)>& onError) {
  // Calling an empty std::function would throw, so a missing handler simply drops the reply.
  if (!route) return;
  try {
    route(status, body);
  } catch (const engine::PrefsWriteError& e) {
    if (onError)
      onError(e.what());
    else
      engine::Log(std::string("Error : ") + e.what());
  }
}
}  // namespace

void SetDecimalSeparator(char c) { g_separator = c; }

void CheckReachability(engine::Runtime& rt, engine::Panel* noIntPanel) {
  if (!rt.device().IsReachable() && noIntPanel) noIntPanel->SetActive(true);
}

std::string ProgressText(float progress) {
  // Halves round up (1/16 shows 06.3%), not to the even digit as printf would; the
  // product is exact in a double, so only true halves are affected.
  const double tenths = std::round(static_cast<double>(progress) * 1000.0);
  char buf[32];
  // The width of 4 includes the point: 0.05 gives "05.0", while 1.0 grows to "100.0".
  std::snprintf(buf, sizeof buf, "%04.1f", tenths / 10.0);
  std::string s = buf;
  for (char& c : s)
    if (c == '.') c = g_separator;
  return s + "%";
}

engine::Task PolledExchange(engine::HttpRequestPtr request, engine::Label* progressText,
                              ReplyHandler route, std::function<void(const std::string&)> onNetworkError) {
  request->SendWebRequest();
  if (request->isNetworkError()) {
    if (onNetworkError) onNetworkError(request->error());
  } else {
    while (!request->isDone()) {
      if (progressText) progressText->SetText(ProgressText(request->downloadProgress()));
      co_await engine::NextFrame{};
    }
    const long status = request->isNetworkError() ? 0 : request->responseCode();
    // The body is copied out and routed before Abort, so the handler never depends on an aborted
    // request.
    const std::string body = request->isNetworkError() ? std::string() : request->text();
    Route(route, status, body, onNetworkError);
    request->Abort();
  }
  request.reset();
}

engine::Task AwaitedExchange(engine::HttpRequestPtr request, ReplyHandler route, AwaitedOptions options) {
  request->SendWebRequest();
  co_await *request;
  if (request->isNetworkError()) {
    if (options.onNetworkError) options.onNetworkError(request->error());
  } else {
    Route(route, request->responseCode(), request->text(), options.onNetworkError);
  }
  // Unlike the polled form, this also aborts after a failed transfer.
  if (options.abort) request->Abort();
  request.reset();
  co_await engine::Seconds{0.1f};
}

bool CooldownTick(int& waitTime, bool& isWaiting, engine::Button* retryBtn, engine::Label* progressText,
                  const CooldownTexts& texts) {
  if (retryBtn) {
    retryBtn->SetActive(true);
    retryBtn->SetInteractable(false);
  }
  isWaiting = true;
  // Counts down before showing, so a start of 60 first displays 59. The counter must start at 1 or
  // more, because only reaching exactly 0 ends the wait.
  waitTime -= 1;
  if (progressText) progressText->SetText(texts.countBefore + std::to_string(waitTime) + texts.countAfter);
  if (waitTime != 0) return false;
  // Reloads the counter for the next cooldown.
  waitTime = 60;
  if (texts.endClearsWaiting) isWaiting = false;
  if (progressText) progressText->SetText(texts.end);
  if (retryBtn) retryBtn->SetInteractable(true);
  return true;
}

// Only answers the question; isWaiting is raised by the first CooldownTick.
bool ShouldStartCooldown(long status, bool isWaiting) { return status == 429 && !isWaiting; }

}  // namespace net
