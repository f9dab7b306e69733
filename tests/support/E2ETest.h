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

}  // namespace testing_support

// For a case the web client cannot run (a file path given to the page, a window op).
#define HUNT_NATIVE_ONLY(why) \
  if (::testing_support::WebClient()) GTEST_SKIP() << "native client only: " << (why)
