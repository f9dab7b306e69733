/*
 * Keeps preferences as typed rows in an SQLite database, over one connection with four statements
 * prepared once and reused. Every public method runs under one mutex, because the statements,
 * their bindings and the batch state are shared by all callers. Reads go through Lookup and single
 * writes through Write, which reset the statement before the lock is released. Batches nest by
 * counting, and only the outermost end commits or rolls back; since the transaction belongs to the
 * connection, writes from other threads in the meantime join it.
 */
#include "native/Facilities.h"

#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "engine/Log.h"

namespace native {
using namespace engine;
namespace {

// These numbers are stored in the kind column and repeated as literals in the SQL of the two
// setters, so changing them would misread existing stores.
enum Kind { kInt = 0, kText = 1 };

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// One row per key. Each write is its own transaction, committed with a full sync of
// the write-ahead log, so a value is on disk when the setter returns; in a batch
// the writes share one transaction and one sync.
class SqlitePrefs : public Prefs {
 public:
  // The order matters: the folder must exist before the file is opened, and the table before the
  // statements naming it are prepared. Any failure throws, and the members built so far release
  // the connection.
  explicit SqlitePrefs(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw std::runtime_error("preference store: cannot create " + dir + ": " + ec.message());
    const std::string file = (std::filesystem::path(dir) / "prefs.sqlite").string();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Owned before the result is checked: SQLite usually hands back a handle even when opening
    // fails, and it must be closed. Fail also reads the error message from it.
    db_.reset(db);
    if (rc != SQLITE_OK) Fail("cannot open " + file);
    // A lock held by another connection is waited for up to 5000 ms before a statement fails as
    // busy.
    sqlite3_busy_timeout(db_.get(), 5000);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec(
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ivalue INTEGER, "
        "tvalue TEXT)");
    get_ = Prepare("SELECT kind, ivalue, tvalue FROM prefs WHERE key = ?1");
    // Writing a key that exists replaces its kind too and clears the other value column, so a key
    // holds either a number or a text.
    setInt_ = Prepare(
        "INSERT INTO prefs(key, kind, ivalue, tvalue) VALUES(?1, 0, ?2, NULL) "
        "ON CONFLICT(key) DO UPDATE SET kind = 0, ivalue = excluded.ivalue, tvalue = NULL");
    setText_ = Prepare(
        "INSERT INTO prefs(key, kind, ivalue, tvalue) VALUES(?1, 1, NULL, ?2) "
        "ON CONFLICT(key) DO UPDATE SET kind = 1, ivalue = NULL, tvalue = excluded.tvalue");
    all_ = Prepare("SELECT key, kind, ivalue, tvalue FROM prefs ORDER BY key");
  }

  bool HasKey(const std::string& key) const override {
    std::lock_guard lock(mutex_);
    return Lookup(key, [](sqlite3_stmt*) {});
  }

  int GetInt(const std::string& key) const override {
    std::lock_guard lock(mutex_);
    int value = 0;
    Lookup(key, [&](sqlite3_stmt* s) {
      // A key holding text leaves the value at 0, the same answer as for a missing key; HasKey
      // tells these apart.
      if (sqlite3_column_int(s, 0) == kInt) value = static_cast<int>(sqlite3_column_int64(s, 1));
    });
    return value;
  }

  std::string GetString(const std::string& key) const override {
    std::lock_guard lock(mutex_);
    std::string value;
    Lookup(key, [&](sqlite3_stmt* s) {
      if (sqlite3_column_int(s, 0) == kText) value = ColumnText(s, 2);
    });
    return value;
  }

  void SetInt(const std::string& key, int value) override {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* s = setInt_.get();
    // If the key cannot be bound, its error code goes to Write, which then skips the step and
    // reports the failure.
    const int rc = BindText(s, 1, key);
    Write(s, key, rc != SQLITE_OK ? rc : sqlite3_bind_int64(s, 2, value));
  }

  void SetString(const std::string& key, const std::string& value) override {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* s = setText_.get();
    const int rc = BindText(s, 1, key);
    Write(s, key, rc != SQLITE_OK ? rc : BindText(s, 2, value));
  }

  void BeginBatch() override {
    std::lock_guard lock(mutex_);
    // Only the outermost call starts a transaction. Begin, Begin, End, End takes the depth through
    // 1, 2, 1, 0, and the commit happens at 0.
    if (batchDepth_++ > 0) return;
    failed_.clear();
    // IMMEDIATE takes the write lock now, so a competing writer shows up here instead of at the
    // first write of the batch.
    batchOpen_ = sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Without the transaction each write still commits on its own.
    if (!batchOpen_) Log(std::string("Prefs: cannot start a batch: ") + sqlite3_errmsg(db_.get()));
  }

  // CloseBatch takes the mutex itself; locking here as well would deadlock, as std::mutex is not
  // recursive.
  void EndBatch() override { CloseBatch(false); }
  void CancelBatch() override { CloseBatch(true); }

  std::map<std::string, Value> All() const override {
    std::lock_guard lock(mutex_);
    std::map<std::string, Value> out;
    sqlite3_stmt* s = all_.get();
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      std::string key = ColumnText(s, 0);
      if (sqlite3_column_int(s, 1) == kInt)
        out.emplace(std::move(key), static_cast<int>(sqlite3_column_int64(s, 2)));
      else
        out.emplace(std::move(key), ColumnText(s, 3));
    }
    // A listing that breaks off is logged, and the rows read until then are returned.
    if (rc != SQLITE_DONE) Log(std::string("Prefs: listing failed: ") + sqlite3_errmsg(db_.get()));
    sqlite3_reset(s);
    return out;
  }

 private:
  struct DbDeleter {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };

  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("preference store: " + what + ": " +
                             (db_ ? sqlite3_errmsg(db_.get()) : "out of memory"));
  }

  void Exec(const char* sql) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
  }

  Stmt Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
      Fail(sql);
    return Stmt(s);
  }

  static int BindText(sqlite3_stmt* s, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the text need not outlive the call. The
    // explicit length keeps zero bytes inside it.
    return sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }

  static std::string ColumnText(sqlite3_stmt* s, int column) {
    // The text must be asked for before its byte count, since the first call may convert the value
    // and the count refers to the converted form. The pointer is valid only until the statement
    // moves on, hence the copy.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
  }

  // Runs `onRow` on the key's row; returns whether the key exists.
  template <typename F>
  bool Lookup(const std::string& key, F onRow) const {
    sqlite3_stmt* s = get_.get();
    BindText(s, 1, key);
    const int rc = sqlite3_step(s);
    const bool found = rc == SQLITE_ROW;
    if (found) onRow(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      Log(std::string("Prefs: read failed: ") + sqlite3_errmsg(db_.get()));
    // Resetting ends the read, which would otherwise hold its snapshot open; clearing the bindings
    // drops the copied key.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return found;
  }

  // Runs a bound write; `rc` is the binding's result. A write that fails inside a
  // batch dooms the batch, so that none of it is stored.
  void Write(sqlite3_stmt* s, const std::string& key, int rc) {
    if (rc == SQLITE_OK) rc = sqlite3_step(s) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
    // The message is taken before the reset, because later calls on the connection may replace it.
    const std::string error =
        rc == SQLITE_OK ? std::string() : "cannot store " + key + ": " + sqlite3_errmsg(db_.get());
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (error.empty()) return;
    if (batchDepth_ > 0 && failed_.empty()) failed_ = error;
    Log("Prefs: " + error);
    throw PrefsWriteError("preference store: " + error);
  }

  void CloseBatch(bool cancel) {
    std::lock_guard lock(mutex_);
    if (batchDepth_ == 0) return;
    // Cancelling an inner batch dooms the whole nest: the outer EndBatch finds this text, rolls
    // back and throws.
    if (cancel && failed_.empty()) failed_ = "the batch was abandoned";
    if (--batchDepth_ > 0) return;
    // The batch state is cleared before anything can throw, so the next BeginBatch starts afresh.
    const bool open = std::exchange(batchOpen_, false);
    std::string error = std::exchange(failed_, std::string());
    if (open && error.empty() && sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      error = std::string("batch not stored: ") + sqlite3_errmsg(db_.get());
    // A failed statement or commit may already have ended the transaction.
    if (open && !sqlite3_get_autocommit(db_.get()))
      sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    // A caller that cancels already knows nothing is stored, so only EndBatch throws.
    if (error.empty() || cancel) return;
    Log("Prefs: " + error);
    throw PrefsWriteError("preference store: " + error);
  }

  mutable std::mutex mutex_;
  int batchDepth_ = 0;
  bool batchOpen_ = false;
  std::string failed_;  // the first failure inside the open batch
  // Declared before the statements: members are destroyed in reverse order, so the statements are
  // finalized before the connection closes.
  std::unique_ptr<sqlite3, DbDeleter> db_;
  Stmt get_, setInt_, setText_, all_;
};

}  // namespace

std::unique_ptr<Prefs> OpenSqlitePrefs(const std::string& dir) { return std::make_unique<SqlitePrefs>(dir); }

}  // namespace native
