// The automation driver's protocol, on the real client binary.
#include <gtest/gtest.h>

#include <fstream>

#include "support/E2ETest.h"

using testing_support::E2EClient;
using testing_support::Json;

namespace {

// Drives the client process through its automation protocol, one JSON command and one JSON reply
// at a time, and checks the replies themselves rather than any game flow. Most tests start a
// client on offline settings, send ops by name, as a JSON object or as a raw line, and finish by
// expecting exit code 0 from Quit. Frames and time move only on request, so a test must step or
// advance before it looks for the effect of an input. The last test runs the binary directly.
class Driver : public testing_support::E2ETest {};

// Addresses that nothing listens on, so the splash stays where it is.
Json Offline() { return E2EClient::SettingsFor("http://127.0.0.1:9"); }

TEST_F(Driver, StartsOnTheSplashWithNoFrameRun) {
  E2EClient c(Offline());
  auto s = c.Op("state");
  EXPECT_TRUE(s["ok"]);
  EXPECT_EQ(s["scene"], "splash");
  EXPECT_EQ(s["frame"], 0);
  auto step = c.Op("step", {{"frames", 3}, {"dt", 0.5}});
  EXPECT_EQ(step["frame"], 3);
  // Three frames of 0.5 s make 1.5 s; the further 1.0 s below must bring the clock to at least 2.5
  // s, less a small rounding allowance.
  EXPECT_FLOAT_EQ(step["time"].get<float>(), 1.5f);
  auto adv = c.Advance(1.0);
  EXPECT_GE(adv["time"].get<double>(), 2.5 - 1e-4);
  EXPECT_EQ(c.Quit(), 0);
}

TEST_F(Driver, RefusesWhatItCannotDo) {
  E2EClient c(Offline());
  struct Case {
    Json cmd;
    const char* reason;
  } cases[] = {
      {{{"op", "fly"}}, "unknown op"},
      {{{"nop", 1}}, "missing op"},
      {{{"op", "get"}, {"path", "Nobody.nothing"}}, "no such element"},
      {{{"op", "step"}, {"frames", -1}}, "bad argument"},
      {{{"op", "key"}, {"key", "home"}}, "bad argument"},
      {{{"op", "type"}, {"path", "SceneLoaderScript._loadingText"}, {"text", "x"}}, "not a text input"},
  };
  for (const auto& k : cases) {
    auto r = c.Send(k.cmd);
    EXPECT_FALSE(r["ok"]) << k.cmd.dump();
    // The reason need only occur somewhere in the error text, and a reply with no error reads as
    // an empty string and fails.
    EXPECT_NE(r.value("error", std::string()).find(k.reason), std::string::npos) << r.dump();
  }
  EXPECT_EQ(c.Quit(), 0);
}

// The client itself keeps answering after lines it cannot take (the full table of
// refusals is in test_automation_lines.cpp).
TEST_F(Driver, KeepsAnsweringAfterLinesItCannotTake) {
  E2EClient c(Offline());
  // Raw lines are needed here because the first is not valid JSON. The 1e300 is valid JSON but far
  // beyond any integer frame count.
  for (const char* line : {"{", R"({"op":"key","key":5})", R"({"op":"step","frames":1e300})",
                           R"({"op":"cameras","cameras":[{"name":"back","front":"no"}]})"}) {
    auto r = c.SendLine(line);
    EXPECT_FALSE(r["ok"]) << line;
    EXPECT_TRUE(r["error"].is_string()) << line;
  }
  auto s = c.Op("state");
  EXPECT_TRUE(s["ok"]);
  // Still frame 0: the refused step ran nothing.
  EXPECT_EQ(s["frame"], 0);
  EXPECT_EQ(c.Quit(), 0);
}

TEST_F(Driver, SecondBackPressQuitsWithinThreeSeconds) {
  E2EClient c(Offline());
  c.Step();
  c.Op("key", {{"key", "back"}});
  c.Step();
  EXPECT_TRUE(c.Visible("ApplicationQuitScript.quitobject"));
  // 3.1 s is just past the three-second window, so the next press counts as a first one again and
  // a second must follow to quit.
  c.Advance(3.1);  // the prompt goes away without quitting
  EXPECT_FALSE(c.Visible("ApplicationQuitScript.quitobject"));
  c.Op("key", {{"key", "back"}});
  c.Step();
  c.Op("key", {{"key", "back"}});
  auto r = c.Step();
  EXPECT_TRUE(r.value("quit", false));
  EXPECT_EQ(c.Quit(), 0);
}

TEST_F(Driver, DeviceCamerasAndPrefsOps) {
  E2EClient c(Offline());
  auto d = c.Op("device", {{"reachable", false}});
  EXPECT_FALSE(d["reachable"]);
  EXPECT_EQ(d["id"].get<std::string>().size(), 64u);
  EXPECT_TRUE(c.Op("cameras", {{"cameras", Json::array({Json{{"name", "back"}, {"front", false}}})}})["ok"]);
  // The camera was declared just above, so the missing picture is what is left to refuse.
  auto bad = c.Op("frame", {{"camera", "back"}, {"image", "/nonexistent.png"}});
  EXPECT_FALSE(bad["ok"]);
  EXPECT_TRUE(c.Op("prefs")["prefs"].is_object());
  EXPECT_TRUE(c.Record().contains("hasLoggedInSO"));
  EXPECT_EQ(c.Quit(), 0);
}

TEST_F(Driver, ElementsPointerWebViewsAndTheQuitOp) {
  E2EClient c(Offline());
  const auto list = c.Op("elements")["elements"];
  ASSERT_TRUE(list.is_array());
  // Guards the loop: an empty list would otherwise pass without comparing anything.
  bool sawLoader = false;
  for (const auto& e : list) {
    EXPECT_EQ(e, c.Get(e["path"].get<std::string>())) << e.dump();
    sawLoader |= e["path"] == "SceneLoaderScript._loadingText";
  }
  EXPECT_TRUE(sawLoader);
  EXPECT_TRUE(c.Op("pointer", {{"down", true}, {"x", 10}, {"y", 20}})["ok"]);
  EXPECT_FALSE(c.Op("pointer", {{"down", true}, {"x", "left"}, {"y", 20}})["ok"]);
  EXPECT_EQ(c.Op("webviews")["webviews"], Json::array());
  EXPECT_FALSE(c.Op("webview_event", {{"event", "loaded"}})["ok"]);
  auto q = c.Op("quit");
  EXPECT_TRUE(q["ok"]);
  EXPECT_TRUE(q.value("quit", false));
  EXPECT_EQ(c.Quit(), 0);
}

// A settings file that does not parse: the app starts on its built-in settings
// and the log says so.
TEST_F(Driver, SettingsFileThatDoesNotParseLeavesDefaultsAndALogLine) {
  HUNT_NATIVE_ONLY("the web client reads the settings file itself and hands the page an object");
  const testing_support::TempDir dir("driver");
  // The object is left unclosed. The temporary stream closes at the end of this statement, so the
  // text is on disk before the client starts.
  std::ofstream(dir.path() + "/settings.json") << "{\"service\": \"http://127.0.0.1:9\",";
  testing_support::Child c({HUNT_CLIENT_BIN, "--headless", "--automation", "--settings",
                            dir.path() + "/settings.json", "--data-dir", dir.path()},
                           true);
  c.WriteLine(R"({"op":"state"})");
  EXPECT_EQ(Json::parse(c.ReadLine())["scene"], "splash");
  c.WriteLine(R"({"op":"log"})");
  const auto lines = Json::parse(c.ReadLine())["lines"];
  // Must stop the test here, since lines[0] is not valid on an empty array.
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].get<std::string>().find("is not a JSON object"), std::string::npos) << lines.dump();
  c.WriteLine(R"({"op":"record"})");
  EXPECT_EQ(Json::parse(c.ReadLine())["record"]["baseUrl"], core::Settings().BaseUrl());
  c.CloseInput();
  EXPECT_EQ(c.Wait(), 0);
}

}  // namespace
