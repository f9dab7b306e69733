/*
 * Runs the SQLite-backed preference store on real files in a throwaway folder. Several checks
 * write through one store and read through another on the same folder, which shows what was
 * committed and not just what the writer sees. For crashes, a forked child installs a file layer
 * that copies files as they are synced, writes and kills itself; the parent waits, puts the copies
 * back and opens the store again. The two tests of refused writes share one helper, which needs a
 * level of "3" and a login status of 0 stored beforehand.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "native/Facilities.h"
#include "support/StoreLimits.h"

using native::OpenSqlitePrefs;
using engine::Prefs;
using engine::PrefsBatch;
using engine::PrefsWriteError;

namespace {

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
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
  // The getters return 0 and "" for a missing key, so HasKey is what tells it from a stored zero
  // or empty string.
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
  // Four writes went to two keys; a change of kind must replace the entry, not add a second one
  // beside it.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all.at("loginStatus"), Prefs::Value(std::string("x")));
  EXPECT_EQ(all.at("prefCurrentLevel"), Prefs::Value(-7));
}

TEST_F(PrefsTest, ValuesSurviveReopenExactly) {
  using namespace std::string_literals;
  // The s suffix keeps the whole literal, including the zero byte before "tail"; built from a
  // plain char pointer, the string would end there.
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
  // The first store was closed at the end of the block, so these values come from disk.
  auto prefs = OpenSqlitePrefs(dir_);
  EXPECT_EQ(prefs->GetInt("RegEnded"), 1);
  EXPECT_EQ(prefs->GetInt("min"), INT32_MIN);
  EXPECT_EQ(prefs->GetInt("max"), INT32_MAX);
  EXPECT_EQ(prefs->GetString("prefPname"), awkward);
  EXPECT_TRUE(prefs->HasKey("empty"));
  EXPECT_EQ(prefs->GetString("key'); --"), "v");
  // A stored 0 still counts as present, although GetInt gives the same answer for a missing key.
  EXPECT_TRUE(prefs->HasKey("fetchCL"));
  EXPECT_EQ(prefs->GetInt("fetchCL"), 0);
  // Eight writes to seven different keys, since fetchCL was written twice.
  EXPECT_EQ(prefs->All().size(), 7u);
}

// A machine crash loses what was written and not yet synced. This VFS passes
// every call to the system's own, and keeps beside each file a copy of it as it
// stood at its last sync (or when it was opened, written by an earlier clean
// run): Crash() puts those copies back and drops the shared-memory index, as a
// power cut leaves the disk.
class CrashVfs {
 public:
  // Copies the system's VFS and replaces its name, file size and open call, then registers the
  // copy as the default, so a store opened afterwards uses it without being told. The static
  // initialiser runs once, so a second call cannot wrap this VFS around itself.
  static void MakeDefault() {
    static sqlite3_vfs vfs = [] {
      sqlite3_vfs v = *sqlite3_vfs_find(nullptr);
      real_ = sqlite3_vfs_find(nullptr);
      v.zName = "crash";
      // SQLite allocates this many bytes per open file: room for our File followed directly by the
      // system's own file object.
      v.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
      v.xOpen = &Open;
      return v;
    }();
    sqlite3_vfs_register(&vfs, 1);
  }

  // Call this once the writing process is dead and before the store is opened again; the renames
  // would otherwise pull files from under an open connection.
  static void Crash(const std::string& db) {
    for (const std::string& f : {db, db + "-wal"}) {
      // No copy means the file had no contents at opening and was not synced since, so nothing of
      // it would have reached the disk.
      if (std::filesystem::exists(f + ".synced"))
        std::filesystem::rename(f + ".synced", f);
      else
        std::filesystem::remove(f);
    }
    std::filesystem::remove(db + "-shm");
  }

 private:
  // SQLite sees only the sqlite3_file at the start, so base must stay the first member for the
  // casts to hold. SQLite owns the memory; path is allocated in Open and freed in xClose.
  struct File {
    sqlite3_file base;
    std::string* path;
    // The system's file object starts right behind this struct, in the extra bytes that szOsFile
    // asked for.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };

  static File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

  static void Keep(const std::string& path) {
    std::filesystem::copy_file(path, path + ".synced", std::filesystem::copy_options::overwrite_existing);
  }

  // One table serves all files, as each call finds its target through the file pointer. Apart from
  // xClose and xSync, the entries just forward.
  static const sqlite3_io_methods& Methods() {
    static const sqlite3_io_methods methods = [] {
      sqlite3_io_methods m{};
      // Version 3 tells SQLite that the shared-memory and fetch entries exist; write-ahead logging
      // relies on the shared-memory ones.
      m.iVersion = 3;
      m.xClose = [](sqlite3_file* p) {
        const int rc = Of(p)->real()->pMethods->xClose(Of(p)->real());
        delete Of(p)->path;
        return rc;
      };
      m.xRead = [](sqlite3_file* p, void* b, int n, sqlite3_int64 o) {
        return Of(p)->real()->pMethods->xRead(Of(p)->real(), b, n, o);
      };
      m.xWrite = [](sqlite3_file* p, const void* b, int n, sqlite3_int64 o) {
        return Of(p)->real()->pMethods->xWrite(Of(p)->real(), b, n, o);
      };
      m.xTruncate = [](sqlite3_file* p, sqlite3_int64 n) {
        return Of(p)->real()->pMethods->xTruncate(Of(p)->real(), n);
      };
      m.xSync = [](sqlite3_file* p, int flags) {
        const int rc = Of(p)->real()->pMethods->xSync(Of(p)->real(), flags);
        // The copy is taken only after the real sync succeeded, so it holds what the disk is known
        // to have. With A written and synced, then B written and a kill, the copy still holds A.
        // Files without a name are skipped.
        if (rc == SQLITE_OK && !Of(p)->path->empty()) Keep(*Of(p)->path);
        return rc;
      };
      m.xFileSize = [](sqlite3_file* p, sqlite3_int64* n) {
        return Of(p)->real()->pMethods->xFileSize(Of(p)->real(), n);
      };
      m.xLock = [](sqlite3_file* p, int l) { return Of(p)->real()->pMethods->xLock(Of(p)->real(), l); };
      m.xUnlock = [](sqlite3_file* p, int l) { return Of(p)->real()->pMethods->xUnlock(Of(p)->real(), l); };
      m.xCheckReservedLock = [](sqlite3_file* p, int* r) {
        return Of(p)->real()->pMethods->xCheckReservedLock(Of(p)->real(), r);
      };
      m.xFileControl = [](sqlite3_file* p, int op, void* a) {
        return Of(p)->real()->pMethods->xFileControl(Of(p)->real(), op, a);
      };
      m.xSectorSize = [](sqlite3_file* p) { return Of(p)->real()->pMethods->xSectorSize(Of(p)->real()); };
      m.xDeviceCharacteristics = [](sqlite3_file* p) {
        return Of(p)->real()->pMethods->xDeviceCharacteristics(Of(p)->real());
      };
      m.xShmMap = [](sqlite3_file* p, int pg, int sz, int extend, void volatile** out) {
        return Of(p)->real()->pMethods->xShmMap(Of(p)->real(), pg, sz, extend, out);
      };
      m.xShmLock = [](sqlite3_file* p, int offset, int n, int flags) {
        return Of(p)->real()->pMethods->xShmLock(Of(p)->real(), offset, n, flags);
      };
      m.xShmBarrier = [](sqlite3_file* p) { Of(p)->real()->pMethods->xShmBarrier(Of(p)->real()); };
      m.xShmUnmap = [](sqlite3_file* p, int del) {
        return Of(p)->real()->pMethods->xShmUnmap(Of(p)->real(), del);
      };
      m.xFetch = [](sqlite3_file* p, sqlite3_int64 o, int n, void** out) {
        return Of(p)->real()->pMethods->xFetch(Of(p)->real(), o, n, out);
      };
      m.xUnfetch = [](sqlite3_file* p, sqlite3_int64 o, void* b) {
        return Of(p)->real()->pMethods->xUnfetch(Of(p)->real(), o, b);
      };
      return m;
    }();
    return methods;
  }

  static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    File* f = Of(file);
    // SQLite calls xClose after a failed open if the methods are set, so they stay null until path
    // exists and the real file is open.
    f->base.pMethods = nullptr;
    const int rc = real_->xOpen(real_, name, f->real(), flags, outFlags);
    if (rc != SQLITE_OK || !f->real()->pMethods) return rc;
    f->path = new std::string(name ? name : "");
    // An existing copy is left alone, because overwriting it on a second open would pass unsynced
    // writes off as synced. An empty file gets no copy, so a crash before its first sync removes
    // it.
    if (!f->path->empty() && std::filesystem::file_size(*f->path) > 0 &&
        !std::filesystem::exists(*f->path + ".synced"))
      Keep(*f->path);
    f->base.pMethods = &Methods();
    return SQLITE_OK;
  }

  // The system's VFS, set by the first MakeDefault; Open depends on it.
  static inline sqlite3_vfs* real_ = nullptr;
};

// A child process writes and is then killed, and the machine "crashes" (the
// writes it never synced are lost). Plain writes and a committed batch survive;
// a batch still open at the kill leaves the earlier values whole.
TEST_F(PrefsTest, WritesSurviveAMachineCrashRightAfterTheyReturn) {
  struct Case {
    const char* name;
    int batch;  // 0: none, 1: committed before the kill, 2: still open at the kill
    bool stored;
  } cases[] = {{"plain writes", 0, true}, {"committed batch", 1, true}, {"open batch", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case keeps the files and copies of one crash away from the next.
    const std::string dir = (root_ / c.name).string();
    {
      // The block closes this store before the fork, since an SQLite connection must not be
      // carried into a child process. The values 3 and 0 are the ones an open batch has to leave
      // intact.
      auto prefs = OpenSqlitePrefs(dir);
      prefs->SetString("prefCurrentLevel", "3");
      prefs->SetInt("loginStatus", 0);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        // Registered in the child alone and before the store opens; the parent goes on using the
        // system's VFS.
        CrashVfs::MakeDefault();
        auto prefs = OpenSqlitePrefs(dir);
        if (c.batch) prefs->BeginBatch();
        prefs->SetInt("loginStatus", 1);
        prefs->SetString("prefCurrentLevel", "5");
        prefs->SetString("prefrQRdata", "R12_AB12CD34");
        // Readable at once, inside a batch too.
        if (prefs->GetString("prefCurrentLevel") != "5") _exit(4);
        if (c.batch == 1) prefs->EndBatch();
        // SIGKILL cannot be caught and runs no destructors, so the store gets no orderly close
        // that could still write or sync.
        raise(SIGKILL);
      } catch (...) {
      }
      // Reached only after an exception. _exit ends the child without running the fixture's
      // TearDown, which would delete the folder the parent still needs. Code 3 stands for an
      // exception and 4 for a failed read-back; the assertion on the status prints it.
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
    // The child has been waited for, so its files can be swapped before the parent opens them.
    CrashVfs::Crash(dir + "/prefs.sqlite");

    auto prefs = OpenSqlitePrefs(dir);
    // The first two cases expect 1, "5" and the new key; the open batch expects the earlier 0 and
    // "3" and no new key.
    EXPECT_EQ(prefs->GetInt("loginStatus"), c.stored ? 1 : 0);
    EXPECT_EQ(prefs->GetString("prefCurrentLevel"), c.stored ? "5" : "3");
    EXPECT_EQ(prefs->HasKey("prefrQRdata"), c.stored);
  }
}

TEST_F(PrefsTest, NestedBatchesCommitAtTheOutermostEnd) {
  auto a = OpenSqlitePrefs(dir_);
  auto b = OpenSqlitePrefs(dir_);
  {
    PrefsBatch outer(*a);
    {
      PrefsBatch inner(*a);
      a->SetString("prefPname", "Asha Rao");
      inner.Commit();
    }
    // The inner commit stores nothing by itself: the second store still misses the key, while the
    // writer already reads its own value.
    EXPECT_FALSE(b->HasKey("prefPname"));
    EXPECT_EQ(a->GetString("prefPname"), "Asha Rao");
    outer.Commit();
  }
  EXPECT_EQ(b->GetString("prefPname"), "Asha Rao");
  {
    PrefsBatch left(*a);  // left without a commit: nothing of it is stored
    a->SetString("prefPname", "Someone Else");
  }
  EXPECT_EQ(b->GetString("prefPname"), "Asha Rao");
  // The writer too must fall back to the committed name once its batch is dropped.
  EXPECT_EQ(a->GetString("prefPname"), "Asha Rao");
  a->EndBatch();  // an unmatched end changes nothing
  // Had the unmatched end upset the nesting count, this write could be left in an open batch and b
  // would not see it.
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
  // A plain file stands where a parent folder is needed, so the store's folder cannot be created.
  EXPECT_THROW(OpenSqlitePrefs((file / "sub").string()), std::runtime_error);
}

// A store that refuses writes says so to the writer, keeps what it held, and
// stores nothing of a batch a refused write was part of.
void ExpectRefusedWritesKeepTheStore(Prefs& prefs, const std::string& dir) {
  // 256 KiB, or 262144 bytes, which is four times the 64 KiB file limit used by the last test.
  const std::string big(256u << 10, 'x');
  EXPECT_THROW(prefs.SetString("prefrImageUrl", big), PrefsWriteError);
  EXPECT_FALSE(prefs.HasKey("prefrImageUrl"));
  {
    PrefsBatch batch(prefs);
    prefs.SetInt("loginStatus", 1);
    // The refusal may come here or at the commit, so an exception at this point is accepted but
    // not required. The commit below has to throw in both cases.
    try {
      prefs.SetString("prefrQRdata", big);  // refused at once, or by the commit
    } catch (const PrefsWriteError&) {
    }
    EXPECT_THROW(batch.Commit(), PrefsWriteError);
  }
  // The write of 1 was part of the failed batch, so the value is back to the 0 stored by the
  // caller.
  EXPECT_EQ(prefs.GetInt("loginStatus"), 0);
  EXPECT_EQ(prefs.GetString("prefCurrentLevel"), "3");
  // A second store on the same folder checks what is on disk, apart from anything the first one
  // might remember.
  auto reopened = OpenSqlitePrefs(dir);
  EXPECT_EQ(reopened->GetInt("loginStatus"), 0);
  EXPECT_EQ(reopened->GetString("prefCurrentLevel"), "3");
  EXPECT_FALSE(reopened->HasKey("prefrImageUrl"));
  EXPECT_FALSE(reopened->HasKey("prefrQRdata"));
}

TEST_F(PrefsTest, AFullDiskRefusesTheWriteAndKeepsTheStore) {
  std::unique_ptr<Prefs> prefs;
  {
    // The limit object lives only while the store is opened and filled, yet the store is expected
    // to refuse big values after the block, so it must be opened inside.
    testing_support::PageLimit full(16);
    prefs = OpenSqlitePrefs(dir_);
    prefs->SetString("prefCurrentLevel", "3");
    prefs->SetInt("loginStatus", 0);
  }
  ExpectRefusedWritesKeepTheStore(*prefs, dir_);
  prefs->SetString("prefYTLink", "https://example.org/live");  // small values still fit
  EXPECT_EQ(OpenSqlitePrefs(dir_)->GetString("prefYTLink"), "https://example.org/live");
}

TEST_F(PrefsTest, AFileThatMayNotGrowRefusesTheWriteAndKeepsTheStore) {
  auto prefs = OpenSqlitePrefs(dir_);
  prefs->SetString("prefCurrentLevel", "3");
  prefs->SetInt("loginStatus", 0);
  {
    // Here the store is opened first and the limit covers just the helper. The write after the
    // block shows that the same store works again once the file may grow.
    testing_support::FileSizeLimit limit(64u << 10);
    ExpectRefusedWritesKeepTheStore(*prefs, dir_);
  }
  prefs->SetString("prefYTLink", "https://example.org/live");
  EXPECT_EQ(OpenSqlitePrefs(dir_)->GetString("prefYTLink"), "https://example.org/live");
}
