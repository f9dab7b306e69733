#pragma once
// The fixture of the end-to-end suites: they run against the native client or,
// with HUNT_E2E_CLIENT=web, the web client, and skip where it cannot run.
#include <gtest/gtest.h>

#include "support/E2E.h"

namespace testing_support {

// End-to-end tests skip, with the reason, where the chosen client cannot run.
class E2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ClientMissing().empty()) GTEST_SKIP() << ClientMissing();
  }
};

// The sign-in form filled and sent, then the exchange and the frames that read its reply.
inline void SignInOnForm(E2EClient& c, const std::string& mobile, const std::string& password = "hunt2022",
                         const std::string& script = "LoginScript") {
  c.Type(script + ".logMobNoTxt", mobile);
  c.Type(script + ".logPasswordTxt", password);
  EXPECT_FALSE(c.Click(script + ".LoginBtn").value("ignored", true));
  c.Step();
  c.Settle();
  c.Step(2);
  c.Settle();
  c.Step(2);
}

// A press the screen must take, then the exchange it starts and the frames that read it.
inline void Press(E2EClient& c, const std::string& path) {
  ASSERT_FALSE(c.Click(path).value("ignored", true)) << path;
  c.Step();
  c.Settle();
  c.Step(2);
}

}  // namespace testing_support

// For a case the web client cannot run (a file path given to the page, a window op).
#define HUNT_NATIVE_ONLY(why) \
  if (::testing_support::WebClient()) GTEST_SKIP() << "native client only: " << (why)
