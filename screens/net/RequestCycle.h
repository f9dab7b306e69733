#pragma once
// The shapes every exchange with the web service shares: reachability, the polled
// and the awaited exchange, the progress text and the 429 cooldown tick.
#include <functional>
#include <string>

#include "engine/Http.h"
#include "engine/Runtime.h"
#include "engine/Task.h"
#include "engine/Ui.h"

namespace net {

// Shows the no-internet panel when the device reports no reachability; the request goes out anyway.
void CheckReachability(engine::Runtime& rt, engine::Panel* noIntPanel);

// Download progress as "00.0%" (at least two integer digits, one decimal, locale separator).
std::string ProgressText(float progress);
void SetDecimalSeparator(char c);

// A reply's handler. A value it cannot store (engine::PrefsWriteError) fails
// the exchange as a network error does: the error handler gets the reason.
using ReplyHandler = std::function<void(long status, const std::string& body)>;

// Sends, shows per-frame progress in `progressText` when given, routes the finished body
// (status 0 and an empty body for a failure after the send), aborts and releases.
// `onNetworkError` gets the error description of a failure seen right after the send.
engine::Task PolledExchange(engine::HttpRequestPtr request, engine::Label* progressText,
                              ReplyHandler route,
                              std::function<void(const std::string&)> onNetworkError = {});

struct AwaitedOptions {
  bool abort = true;                                       // abort the request after the reply
  std::function<void(const std::string&)> onNetworkError;  // gets the error description
};
// Sends and waits; routes the body unless the transfer failed; then waits 0.1 seconds.
engine::Task AwaitedExchange(engine::HttpRequestPtr request, ReplyHandler route,
                               AwaitedOptions options = {});

struct CooldownTexts {
  std::string start;        // shown when a 429 starts the wait
  std::string countBefore;  // count message: countBefore + waitTime + countAfter
  std::string countAfter;
  std::string end;  // shown when the wait is over
  bool endClearsWaiting = true;
};

// One run of the repeating call "TooManyReqs". Returns true when the wait is over
// (the caller cancels the repeating call, which it owns).
bool CooldownTick(int& waitTime, bool& isWaiting, engine::Button* retryBtn, engine::Label* progressText,
                  const CooldownTexts& texts);

// Starts the cooldown on a 429 while none runs: the start message and "TooManyReqs" every second.
bool ShouldStartCooldown(long status, bool isWaiting);

}  // namespace net
