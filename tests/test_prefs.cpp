/*
 * Exercises the SQLite-backed key store on a real folder under /tmp. The fixture makes a fresh
 * root for each test and removes it afterwards, while the tests open one or more stores on folders
 * below it. Durability is checked by reopening a folder and by killing a child process in the
 * middle of its work. Visibility is checked through two stores open on the same folder, where the
 * second one shows what has really been committed.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/Native.h"

using platform::OpenSqlitePrefs;
using platform::Prefs;
using platform::PrefsBatch;

namespace {

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/prefs-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    dir_ = (root_ / "data" / "store").string();  // not there yet: the store creates it
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_;
  std::string dir_;
};

}  // namespace

TEST_F(PrefsTest, MissingKeysReadAsZeroAndEmpty) {
  auto prefs = OpenSqlitePrefs(dir_);
  EXPECT_FALSE(prefs->HasKey("loginStatus"));
  EXPECT_EQ(prefs->GetInt("loginStatus"), 0);
  EXPECT_EQ(prefs->GetString("prefPname"), "");
  EXPECT_TRUE(prefs->All().empty());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir_) / "prefs.sqlite"));
}

TEST_F(PrefsTest, EachKeyHoldsOneKindAndTheOtherKindReadsAsMissing) {
  auto prefs = OpenSqlitePrefs(dir_);
  prefs->SetInt("loginStatus", 1);
  prefs->SetString("prefCurrentLevel", "4");
  EXPECT_EQ(prefs->GetInt("loginStatus"), 1);
  // Asking for the other kind gives that kind's missing value, with no conversion: the int 1 does
  // not read as "1", nor the text "4" as 4.
  EXPECT_EQ(prefs->GetString("loginStatus"), "");
  EXPECT_EQ(prefs->GetString("prefCurrentLevel"), "4");
  EXPECT_EQ(prefs->GetInt("prefCurrentLevel"), 0);

  prefs->SetString("loginStatus", "x");  // a write of the other kind replaces the value
  EXPECT_EQ(prefs->GetString("loginStatus"), "x");
  EXPECT_EQ(prefs->GetInt("loginStatus"), 0);
  prefs->SetInt("prefCurrentLevel", -7);
  EXPECT_EQ(prefs->GetInt("prefCurrentLevel"), -7);
  EXPECT_EQ(prefs->GetString("prefCurrentLevel"), "");

  const auto all = prefs->All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all.at("loginStatus"), Prefs::Value(std::string("x")));
  EXPECT_EQ(all.at("prefCurrentLevel"), Prefs::Value(-7));
}

TEST_F(PrefsTest, ValuesSurviveReopenExactly) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL and the "tail" after it. Built from a plain char pointer,
  // the string would end at the NUL and the test would no longer cover it.
  const std::string awkward = "it's \"quoted\"; DROP TABLE prefs; --\n\xC3\xA9\0tail"s;
  {
    auto prefs = OpenSqlitePrefs(dir_);
    prefs->SetInt("RegEnded", 1);
    prefs->SetInt("min", INT32_MIN);
    prefs->SetInt("max", INT32_MAX);
    prefs->SetString("prefPname", awkward);
    prefs->SetString("empty", "");
    prefs->SetString("key'); --", "v");
    prefs->SetInt("fetchCL", 1);
    prefs->SetInt("fetchCL", 0);
  }
  auto prefs = OpenSqlitePrefs(dir_);
  EXPECT_EQ(prefs->GetInt("RegEnded"), 1);
  EXPECT_EQ(prefs->GetInt("min"), INT32_MIN);
  EXPECT_EQ(prefs->GetInt("max"), INT32_MAX);
  EXPECT_EQ(prefs->GetString("prefPname"), awkward);
  EXPECT_TRUE(prefs->HasKey("empty"));
  EXPECT_EQ(prefs->GetString("key'); --"), "v");
  EXPECT_TRUE(prefs->HasKey("fetchCL"));
  EXPECT_EQ(prefs->GetInt("fetchCL"), 0);
  // Eight writes to seven different keys: fetchCL is written twice and counts once.
  EXPECT_EQ(prefs->All().size(), 7u);
}

// A child process writes, then is killed at once. Plain writes and a closed
// batch survive; a batch still open at the kill leaves the earlier values whole.
TEST_F(PrefsTest, WritesSurviveAKillRightAfterTheyReturn) {
  struct Case {
    const char* name;
    int batch;  // 0: none, 1: closed before the kill, 2: still open at the kill
    bool stored;
  } cases[] = {{"plain writes", 0, true}, {"closed batch", 1, true}, {"open batch", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = (root_ / c.name).string();
    {
      // The starting values are written and this store is closed before the fork, because an open
      // SQLite connection must not be carried into a child process.
      auto prefs = OpenSqlitePrefs(dir);
      prefs->SetString("prefCurrentLevel", "3");
      prefs->SetInt("loginStatus", 0);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        auto prefs = OpenSqlitePrefs(dir);
        if (c.batch) prefs->BeginBatch();
        prefs->SetInt("loginStatus", 1);
        prefs->SetString("prefCurrentLevel", "5");
        prefs->SetString("prefrQRdata", "R12_AB12CD34");
        // Readable at once, inside a batch too.
        if (prefs->GetString("prefCurrentLevel") != "5") _exit(4);
        if (c.batch == 1) prefs->EndBatch();
        // SIGKILL cannot be caught, so no destructor runs and nothing can flush or close the store
        // on the way out.
        raise(SIGKILL);
      } catch (...) {
      }
      // Reached when an exception was thrown or the kill did not happen. _exit keeps the child
      // from running the parent's test framework cleanup, and the codes 3 and 4 tell the parent's
      // assertion which step went wrong.
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    auto prefs = OpenSqlitePrefs(dir);
    EXPECT_EQ(prefs->GetInt("loginStatus"), c.stored ? 1 : 0);
    EXPECT_EQ(prefs->GetString("prefCurrentLevel"), c.stored ? "5" : "3");
    // This key is not among the starting values, so an open batch must leave it absent, not just
    // empty.
    EXPECT_EQ(prefs->HasKey("prefrQRdata"), c.stored);
  }
}

TEST_F(PrefsTest, NestedBatchesCommitAtTheOutermostEnd) {
  auto a = OpenSqlitePrefs(dir_);
  // The second store sees committed data only, which shows that the inner batch's end has not
  // committed anything yet.
  auto b = OpenSqlitePrefs(dir_);
  {
    PrefsBatch outer(*a);
    {
      PrefsBatch inner(*a);
      a->SetString("prefPname", "Asha Rao");
    }
    EXPECT_FALSE(b->HasKey("prefPname"));
    EXPECT_EQ(a->GetString("prefPname"), "Asha Rao");
  }
  EXPECT_EQ(b->GetString("prefPname"), "Asha Rao");
  a->EndBatch();  // an unmatched end changes nothing
  // If the unmatched end had upset the nesting count, this plain write might stay uncommitted and
  // b would not see it.
  a->SetInt("loginStatus", 1);
  EXPECT_EQ(b->GetInt("loginStatus"), 1);
}

TEST_F(PrefsTest, TwoOpenStoresOnOneFolderSeeEachOthersWrites) {
  auto a = OpenSqlitePrefs(dir_);
  auto b = OpenSqlitePrefs(dir_);
  a->SetString("prefYTLink", "https://example.org/live");
  EXPECT_EQ(b->GetString("prefYTLink"), "https://example.org/live");
}

TEST_F(PrefsTest, UnusableFolderThrows) {
  const auto file = root_ / "plain-file";
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // The parent of "sub" is a regular file, so the folder cannot be created.
  EXPECT_THROW(OpenSqlitePrefs((file / "sub").string()), std::runtime_error);
}
