/*
 * Checks that the recording browser logs what OpenURL is given, in call order. The list holds an
 * empty address and a repeated one, so a recorder that dropped blanks or merged duplicates would
 * return fewer than four entries.
 */
#include <gtest/gtest.h>

#include "platform/Browser.h"

using platform::MakeRecordingBrowser;

TEST(Browser, RecorderKeepsEveryAddressInOrder) {
  auto browser = MakeRecordingBrowser();
  EXPECT_TRUE(browser->opened().empty());
  for (const char* url : {"https://www.youtube.com/live/abc", "", "https://hunt.example.org/ZindraPassReset/",
                          "https://www.youtube.com/live/abc"})
    browser->OpenURL(url);
  EXPECT_EQ(browser->opened(), (std::vector<std::string>{"https://www.youtube.com/live/abc", "",
                                                         "https://hunt.example.org/ZindraPassReset/",
                                                         "https://www.youtube.com/live/abc"}));
}
