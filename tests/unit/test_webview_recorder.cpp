// The web view double: what a view is asked to be and do is kept for the tests and the driver.
#include <gtest/gtest.h>

#include "engine/WebView.h"

using namespace engine;

TEST(RecordingWebView, RecordsWhatTheViewIsAndDoes) {
  auto host = MakeRecordingWebViewHost();
  EXPECT_TRUE(host->views().empty());
  std::vector<std::string> messages;
  auto view = host->Create();
  // The lambda holds messages by reference, so messages is declared before the view and outlives
  // it.
  view->Init({.cb = [&](const std::string& m) { messages.push_back(m); }},
             {.transparent = true, .zoom = true});
  view->SetMargins(5, 50, 5, 200);
  view->SetTextZoom(100);
  view->SetVisibility(true);
  view->LoadURL("https://hunt.example.org/zindra2_0_Vivaza/public/admin/leaderboardview");
  view->EvaluateJS("a()");
  view->EvaluateJS("b()");

  ASSERT_EQ(host->views().size(), 1u);
  const auto rec = host->views()[0];
  EXPECT_TRUE(rec->open);
  EXPECT_TRUE(rec->visible);
  EXPECT_TRUE(rec->transparent);
  EXPECT_TRUE(rec->zoom);
  // The order is left, top, right, bottom, as passed to SetMargins.
  EXPECT_EQ(rec->margins, (std::array<int, 4>{5, 50, 5, 200}));
  EXPECT_EQ(rec->textZoom, 100);
  EXPECT_EQ(rec->url, "https://hunt.example.org/zindra2_0_Vivaza/public/admin/leaderboardview");
  EXPECT_EQ(rec->scripts, (std::vector<std::string>{"a()", "b()"}));
  // ASSERT stops the test here if the callback was not kept, since calling an empty std::function
  // on the next line would throw.
  ASSERT_TRUE(rec->callbacks.cb);
  rec->callbacks.cb("ua=x");
  EXPECT_EQ(messages, std::vector<std::string>{"ua=x"});
}

TEST(RecordingWebView, DestroyedViewStaysListedClosedAndCannotBeCalledBack) {
  auto host = MakeRecordingWebViewHost();
  auto first = host->Create();
  bool called = false;
  first->Init({.ld = [&](const std::string&) { called = true; }}, {});
  auto second = host->Create();
  // Only the first view is destroyed, so the checks below can tell its record from that of the
  // second, still open.
  first.reset();

  const auto views = host->views();
  ASSERT_EQ(views.size(), 2u);
  EXPECT_FALSE(views[0]->open);
  // The kept lambda points at a local of its maker, so the record must drop it when the view goes.
  EXPECT_FALSE(views[0]->callbacks.ld);
  EXPECT_TRUE(views[1]->open);
  EXPECT_FALSE(called);
  second.reset();
  // Index 1 still finds the second view because closed records are not removed from the list.
  EXPECT_FALSE(host->views()[1]->open);
}
