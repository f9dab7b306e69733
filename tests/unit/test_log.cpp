/*
 * Checks that the process-wide log keeps lines in order, hands them over once and stays whole
 * under concurrent writers; each test therefore empties it first.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/Log.h"

using namespace engine;

TEST(Log, LinesAreKeptUntilTakenOnce) {
  SetLogToStderr(false);
  TakeLogLines();
  Log("URL : https://hunt.example.org/x");
  Log("");
  Log("CB CallFromJS[ua=x]");
  EXPECT_EQ(TakeLogLines(),
            (std::vector<std::string>{"URL : https://hunt.example.org/x", "", "CB CallFromJS[ua=x]"}));
  EXPECT_TRUE(TakeLogLines().empty());
  SetLogToStderr(true);
}

TEST(Log, LinesFromSeveralThreadsAreNeverLostOrTorn) {
  SetLogToStderr(false);
  TakeLogLines();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) Log("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  const auto lines = TakeLogLines();
  // Four threads write 500 lines each, hence 2000; the prefix check below catches lines with a
  // damaged start.
  EXPECT_EQ(lines.size(), 2000u);
  for (const auto& l : lines) EXPECT_EQ(l.rfind("thread ", 0), 0u) << l;
  SetLogToStderr(true);
}
