#pragma once
// Stores that refuse writes, for the failure paths of the preference store.
#include <sqlite3.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

namespace testing_support {

// While it lives, every SQLite database opened in this process may grow to
// `pages` pages and no further: a full disk as SQLite sees one.
class PageLimit {
 public:
  explicit PageLimit(int pages) {
    pages_ = pages;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Entry));
  }
  ~PageLimit() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Entry)); }
  PageLimit(const PageLimit&) = delete;
  PageLimit& operator=(const PageLimit&) = delete;

 private:
  static int Entry(sqlite3* db, char**, const sqlite3_api_routines*) {
    const std::string sql = "PRAGMA max_page_count=" + std::to_string(pages_);
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  static inline int pages_ = 0;
};

// While it lives, no file of this process may grow past `bytes` (the kernel
// answers EFBIG, as a full file system answers ENOSPC); root is not exempt.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

}  // namespace testing_support
