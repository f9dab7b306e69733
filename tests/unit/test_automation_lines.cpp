// The driver answers every line, whatever it holds: a wrong type, a missing or
// huge argument, a line that is not JSON is refused with a reason, and the next
// line is answered as usual.
#include <gtest/gtest.h>

#include <string>

#include "app/Automation.h"
#include "app/AutomationArgs.h"
#include "support/TestRuntime.h"

namespace {

using app::automation::Json;

// Feeds the automation driver single lines of text and checks its JSON replies, first for bad
// input, then for values at the edge of what is accepted. A table pairs each bad line with a piece
// of the expected error, and a plain state request after each one shows that the driver still
// works. The fixture keeps one app for a whole test, so any side effect of a refused line would
// add up and show in the final state. The last test calls the argument readers directly, without
// an app.
struct Refusal {
  std::string line;
  std::string reason;  // a part of the error
};

class DriverLines : public ::testing::Test {
 protected:
  void SetUp() override {
    core::Settings settings;
    settings.service = "http://127.0.0.1:9";
    app_ = testing_support::MakeTestApp(dir_, settings);
  }
  // Parsing throws when a reply is not JSON, so a malformed answer fails the test by itself. A
  // blank line is answered with an empty string and therefore cannot go through here.
  Json Answer(const std::string& line) {
    const std::string reply = app::HandleAutomationLine(*app_, line);
    return Json::parse(reply);
  }
  // Declared before the app so that the folder outlives it.
  testing_support::TempDir dir_{"driver-lines"};
  std::unique_ptr<app::App> app_;
};

TEST_F(DriverLines, EveryBadLineIsRefusedAndTheNextIsAnswered) {
  // A hundred thousand unclosed brackets: nesting this deep could exhaust the stack of a recursive
  // parser, and the line has to be refused like any other broken text.
  const std::string deep(100000, '[');
  // The rows follow the stages a line passes through. Text that does not parse is "not a JSON
  // object", while valid JSON without a string op, even 42 or [1,2], is "missing op". The same
  // split shows in numbers: 1e300 fits a double and is turned down by the range check of its
  // argument, but 1e400 does not fit and already fails in parsing.
  const Refusal cases[] = {
      // Not a command.
      {"{", "not a JSON object"},
      {"not json at all", "not a JSON object"},
      {deep, "not a JSON object"},
      {"[1,2]", "missing op"},
      {"42", "missing op"},
      {R"({"op":5})", "missing op"},
      {R"({"op":null})", "missing op"},
      {R"({"op":"fly"})", "unknown op"},
      // Running frames.
      {R"({"op":"step","frames":"3"})", "frames must be a number"},
      {R"({"op":"step","frames":-1})", "frames must be a number"},
      {R"({"op":"step","frames":1e300})", "frames must be a number"},
      {R"({"op":"step","frames":1e400})", "not a JSON object"},  // beyond a double
      {R"({"op":"step","dt":true})", "dt must be a number"},
      {R"({"op":"step","dt":1e300})", "dt must be a number"},
      {R"({"op":"advance"})", "seconds is missing"},
      {R"({"op":"advance","seconds":[1]})", "seconds must be a number"},
      {R"({"op":"advance","seconds":1e12})", "seconds must be a number"},
      {R"({"op":"settle","timeout":"10"})", "timeout must be a number"},
      {R"({"op":"settle","timeout":1e300})", "timeout must be a number"},
      // Screen elements.
      {R"({"op":"get"})", "path is missing"},
      {R"({"op":"get","path":7})", "path must be a string"},
      {R"({"op":"get","path":"Nobody.nothing"})", "no such element"},
      {R"({"op":"click","path":{}})", "path must be a string"},
      {R"({"op":"click","path":"SceneLoaderScript._loadingText"})", "is not a button"},
      {R"({"op":"type","path":"SceneLoaderScript._loadingText","text":"x"})", "not a text input"},
      {R"({"op":"type","path":null,"text":"x"})", "path must be a string"},
      {R"({"op":"key"})", "key is missing"},
      {R"({"op":"key","key":5})", "key must be a string"},
      {R"({"op":"key","key":"home"})", "key must be \"back\""},
      {R"({"op":"pointer"})", "down is missing"},
      {R"({"op":"pointer","down":"yes"})", "down must be true or false"},
      {R"({"op":"pointer","down":true,"x":"left"})", "x must be a number"},
      {R"({"op":"pointer","down":true,"y":1e39})", "y must be a number"},
      // Web views and the device.
      {R"({"op":"webview_event"})", "event is missing"},
      {R"({"op":"webview_event","event":1})", "event must be a string"},
      {R"({"op":"webview_event","event":"loaded","text":5})", "text must be a string"},
      {R"({"op":"device","reachable":"no"})", "reachable must be true or false"},
      {R"({"op":"cameras"})", "bad argument: cameras"},
      {R"({"op":"cameras","cameras":{"name":"back"}})", "bad argument: cameras"},
      {R"({"op":"cameras","cameras":["back"]})", "a camera must be an object"},
      {R"({"op":"cameras","cameras":[{"name":1}]})", "name must be a string"},
      {R"({"op":"cameras","cameras":[{"name":"back","front":"no"}]})", "front must be true or false"},
      {R"({"op":"frame","image":"/x.png"})", "camera is missing"},
      {R"({"op":"frame","camera":"back","image":3})", "image must be a string"},
      {R"({"op":"frame","camera":"back","image":"/nonexistent.png"})", "cannot read picture"},
  };
  for (const auto& c : cases) {
    const Json r = Answer(c.line);
    // The fallback true makes a reply without "ok" fail too; the state check below uses false for
    // the same reason.
    EXPECT_EQ(r.value("ok", true), false) << c.line.substr(0, 80);
    EXPECT_NE(r.value("error", std::string()).find(c.reason), std::string::npos)
        << c.line.substr(0, 80) << " -> " << r.dump();
    const Json state = Answer(R"({"op":"state"})");
    EXPECT_EQ(state.value("ok", false), true) << "after " << c.line.substr(0, 80);
  }
  // None of them ran a frame or changed the device.
  EXPECT_EQ(Answer(R"({"op":"state"})")["frame"], 0);
  EXPECT_EQ(Answer(R"({"op":"device"})")["reachable"], true);
}

TEST_F(DriverLines, ArgumentsAtTheirBoundsAreTaken) {
  // The reply carries the running frame count: 0 after no frames, then 2 after two. Zero frames,
  // zero dt and a dt of 86400 are all valid.
  EXPECT_EQ(Answer(R"({"op":"step","frames":0,"dt":0})")["frame"], 0);
  EXPECT_EQ(Answer(R"({"op":"step","frames":2,"dt":86400})")["frame"], 2);
  EXPECT_TRUE(Answer(R"({"op":"pointer","down":false,"x":-1000000,"y":1000000})")["ok"]);
  EXPECT_TRUE(Answer(R"({"op":"settle","timeout":0})")["ok"]);
  EXPECT_TRUE(Answer(R"({"op":"cameras","cameras":[{"name":"back"}]})")["ok"]);
  // Whitespace alone is not an error: the reply is empty, not a refusal.
  EXPECT_EQ(app::HandleAutomationLine(*app_, "   \t"), "");
}

// The window's own ops read their arguments the same way.
TEST(AutomationArgs, ReadersCheckTypeRangeAndPresence) {
  // One member of each readable type, plus an array that none of the readers may accept.
  const Json cmd = Json::parse(R"({"s":"a","n":2.5,"b":true,"wrong":[1]})");
  EXPECT_EQ(app::automation::Text(cmd, "s"), "a");
  // The extra argument is a fallback that makes the member optional. It stands in only for an
  // absent member: "wrong" below throws although a fallback is given.
  EXPECT_EQ(app::automation::Text(cmd, "absent", "x"), "x");
  EXPECT_DOUBLE_EQ(app::automation::Number(cmd, "n", 0, 3), 2.5);
  EXPECT_DOUBLE_EQ(app::automation::Number(cmd, "absent", 0, 3, 1), 1);
  EXPECT_TRUE(app::automation::Flag(cmd, "b"));
  EXPECT_THROW(app::automation::Text(cmd, "absent"), app::automation::BadArgument);
  EXPECT_THROW(app::automation::Text(cmd, "wrong", ""), app::automation::BadArgument);
  // 2.5 passed with the range 0 to 3 above; with an upper limit of 2 it is refused, not clamped.
  EXPECT_THROW(app::automation::Number(cmd, "n", 0, 2), app::automation::BadArgument);
  EXPECT_THROW(app::automation::Flag(cmd, "s", false), app::automation::BadArgument);
  const Json failed =
      Json::parse(app::automation::Guarded([]() -> std::string { throw std::logic_error("boom"); }));
  EXPECT_EQ(failed["ok"], false);
  EXPECT_EQ(failed["error"], "failed: boom");
  const Json bad = Json::parse(app::automation::Guarded([&] { return app::automation::Text(cmd, "wrong"); }));
  EXPECT_EQ(bad["error"], "bad argument: wrong must be a string");
}

}  // namespace
