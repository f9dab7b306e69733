#pragma once
// The C++ harnesses drive the app through the automation driver's own ops, so a
// click, an advance and a settle mean in every unit test what they mean to the
// end-to-end suites. A refused op throws, which fails the test that sent it
// (and a benchmark's run).
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "app/Automation.h"
#include "app/Boot.h"

namespace testing_support::drive {

using Json = nlohmann::json;

inline Json Op(app::App& app, const Json& cmd) {
  const std::string reply = app::HandleAutomationLine(app, cmd.dump());
  Json j = Json::parse(reply, nullptr, false);
  if (j.is_discarded() || !j.value("ok", false)) throw std::runtime_error(cmd.dump() + " -> " + reply);
  return j;
}

// `frames` frames of `dt` seconds each.
inline void Step(app::App& app, int frames = 1, double dt = 1.0 / 60.0) {
  Op(app, {{"op", "step"}, {"frames", frames}, {"dt", dt}});
}

// A press as the player makes it: ignored when the button is hidden or disabled,
// otherwise delivered in the zero-length frame that follows.
inline void Click(app::App& app, const std::string& path) {
  Op(app, {{"op", "click"}, {"path", path}});
  Step(app, 1, 0);
}

// Frames of 1/60 s until game time has moved on by `seconds`.
inline void Advance(app::App& app, double seconds) { Op(app, {{"op", "advance"}, {"seconds", seconds}}); }

// Zero-length frames until, three frames in a row, no transfer is in flight and
// no scene load is pending: every reply has been read and nothing new started.
// Transfers still running after `timeout` seconds of wall time fail the test.
inline void Settle(app::App& app, double timeout = 20) {
  const Json j = Op(app, {{"op", "settle"}, {"timeout", timeout}});
  if (!j.value("settled", false))
    throw std::runtime_error("transfers did not settle within " + std::to_string(timeout) + " s");
}

}  // namespace testing_support::drive
