/*
 * Checks how date texts are parsed, how a moment is placed against a start and an end, and how
 * time texts are picked out of a JSON reply. The inputs are fixed strings, so no clock or network
 * takes part. The window check takes its three moments as text and depends on the same forms the
 * parsing tests cover, with a blank or a T between date and time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "screens/net/ServerTime.h"

using net::WindowState;

// Neither edge counts as open: the exact start is still NotYetOpen and the exact end has its own
// state, AtEnd. A fraction counts as well, so half a second past the start is Open.
TEST(TimeWindow, StatesAroundTheEdges) {
  const std::string start = "2022-12-14 10:00:00", end = "2022-12-20 23:59:00";
  struct Case {
    const char* now;
    WindowState state;
  } cases[] = {
      {"2022-12-14 09:59:59", WindowState::NotYetOpen}, {"2022-12-14 10:00:00", WindowState::NotYetOpen},
      {"2022-12-14 10:00:01", WindowState::Open},       {"2022-12-20 23:58:59", WindowState::Open},
      {"2022-12-20 23:59:00", WindowState::AtEnd},      {"2022-12-20 23:59:01", WindowState::Ended},
      {"2022-12-14T10:00:00.5", WindowState::Open},     {"2022-12-20T23:59:00.0000001", WindowState::Ended},
      {"2023-01-01 00:00:00", WindowState::Ended},      {"2021-02-28 12:00:00", WindowState::NotYetOpen},
  };
  for (const auto& c : cases) EXPECT_EQ(net::CheckTimeWindow(c.now, start, end), c.state) << c.now;
}

TEST(TimeWindow, IsoFormMatchesTheWindowForm) {
  auto plain = net::ParseDateTime("2022-12-18 12:30:00");
  auto iso = net::ParseDateTime("2022-12-18T12:30:00.1234567");
  ASSERT_TRUE(plain && iso);
  EXPECT_NEAR(*iso - *plain, 0.1234567, 1e-6);
  EXPECT_DOUBLE_EQ(*net::ParseDateTime("2022-12-18T12:30:00Z"), *plain);
  // Across a month and a year end.
  EXPECT_DOUBLE_EQ(*net::ParseDateTime("2023-01-01 00:00:00") - *net::ParseDateTime("2022-12-31 23:59:59"),
                   1.0);
}

TEST(TimeWindow, UnparseableTextsGiveNoState) {
  for (const char* bad : {"", "soon", "2022-13-01 00:00:00", "2022-02-30 10:00:00", "2022-12-14 24:00:00",
                          "2022-12-14 10:00", "2022-12-14 10:00:00 junk", "2022-12-14T10:00:00."})
    EXPECT_FALSE(net::CheckTimeWindow(bad, "2022-12-14 10:00:00", "2022-12-20 23:59:00")) << bad;
}

TEST(TimeReply, TimeAndDateTimeInMemberOrder) {
  std::vector<std::string> seen;
  auto collect = [&](const std::string& t) { seen.push_back(t); };
  net::ForEachTimeMember(R"({"dateTime":"2022-12-18T12:00:00.5","x":1,"time":"2022-12-18 12:00:01"})",
                         collect);
  EXPECT_EQ(seen, (std::vector<std::string>{"2022-12-18T12:00:00.5", "2022-12-18 12:00:01"}));
  seen.clear();
  // Member names match by exact case, so "Time" yields nothing, and text that is not JSON is
  // passed over without a call.
  net::ForEachTimeMember(R"({"Time":"x","now":"y"})", collect);
  net::ForEachTimeMember("not json", collect);
  net::ForEachTimeMember("", collect);
  EXPECT_TRUE(seen.empty());
}
