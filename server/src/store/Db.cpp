/*
 * Wraps one SQLite connection: SQL text becomes a cached statement, values are bound, rows are
 * stepped through and failures turn into DbError. The writer puts the file in write-ahead mode and
 * counts its commits in a hook, which also passes the log's size to a background thread that
 * copies the log into the database on a second connection. Readers are opened on demand, lent out
 * and taken back by a pool. These connections are opened without SQLite's own mutex, so two
 * threads must not use one at once.
 */
#include "store/Db.h"

#include <pthread.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <thread>

namespace server {

// Extended codes keep the primary one in the low byte: 2067 (a unique index violated) & 0xff is
// 19, SQLITE_CONSTRAINT.
bool DbError::IsConstraint() const { return (code & 0xff) == SQLITE_CONSTRAINT; }

long long Row::Int(int col) const { return sqlite3_column_int64(stmt, col); }

std::string Row::Text(int col) const {
  auto p = sqlite3_column_text(stmt, col);
  if (!p) return {};
  // The length comes from SQLite, asked after the text itself, so a zero byte inside the text does
  // not cut it short.
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
}

Blob Row::Bytes(int col) const {
  auto p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, col));
  int n = sqlite3_column_bytes(stmt, col);
  return p ? Blob(p, p + n) : Blob{};
}

bool Row::IsNull(int col) const { return sqlite3_column_type(stmt, col) == SQLITE_NULL; }

Db::Db(const std::string& path, Role role) {
  // A reader lacks the create flag: a missing file is an error for it, not a new empty database.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (role == Role::writer ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    // SQLite may hand out a handle even when opening fails, so it is closed here, after its
    // message was copied.
    sqlite3_close(db);
    db = nullptr;
    throw DbError("cannot open database " + path + ": " + msg, rc);
  }
  sqlite3_busy_timeout(db, 5000);
  if (role == Role::reader) {
    Exec("PRAGMA query_only=ON");
    return;
  }
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=NORMAL");
  Exec("PRAGMA foreign_keys=ON");
  // Counts the commits; it takes the place of SQLite's own checkpoint after a commit.
  sqlite3_wal_hook(db, &Db::OnCommit, this);
}

// A connection of its own that copies the log into the database when asked, passively (the
// writer and the readers go on), and empties it whole only past its limit.
struct Db::Checkpointer {
  Checkpointer(const std::string& path, CheckpointOptions o) : options(o) {
    int rc = sqlite3_open_v2(path.c_str(), &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(conn, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = conn ? sqlite3_errmsg(conn) : "out of memory";
      // A constructor that throws gets no destructor call, so the connection is closed by hand.
      sqlite3_close(conn);
      throw DbError("cannot open database " + path + " for checkpoints: " + msg, rc);
    }
    sqlite3_busy_timeout(conn, options.waitMs);
    // Signals stay with the program's own threads (one of them may wait for SIGTERM).
    sigset_t all, before;
    sigfillset(&all);
    // A new thread inherits the mask of the thread that starts it; the old mask returns right
    // after the start.
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread = std::thread([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex);
      // Set under the mutex, so the thread cannot miss it between testing its condition and going
      // to sleep. The join then lets a running checkpoint end before its connection is closed.
      stop = true;
    }
    wake.notify_all();
    thread.join();
    sqlite3_close(conn);
  }
  // After a commit on the writer, with the pages the log holds.
  void Ask(int pages) {
    if (pages < options.pages) return;
    {
      std::lock_guard lock(mutex);
      ++asked;
    }
    wake.notify_one();
  }
  void Wait() {
    std::unique_lock lock(mutex);
    idle.wait(lock, [&] { return done == asked || stop; });
  }
  CheckpointCounts Counts() {
    std::lock_guard lock(mutex);
    return counts;
  }

 private:
  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stop || done != asked; });
      if (stop) return;
      // Taken before the work: with 3 asked at the start and 5 at the end, done becomes 3 and one
      // more round covers the other two.
      const long long upto = asked;
      // Ask runs inside a commit and needs this mutex, so it must be free while the log is copied.
      lock.unlock();
      CheckpointCounts ran = Checkpoint();
      lock.lock();
      counts.passive += ran.passive;
      counts.truncated += ran.truncated;
      counts.busy += ran.busy;
      done = upto;
      idle.notify_all();
    }
  }
  CheckpointCounts Checkpoint() {
    CheckpointCounts ran;
    int log = -1, copied = -1;
    if (sqlite3_wal_checkpoint_v2(conn, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied) == SQLITE_OK)
      ++ran.passive;
    // A writer starts the log again from its beginning only once all of it was copied: a log that
    // still grows had readers in the way, or commits that outran the copying.
    if (log < options.limitPages) return ran;
    int rc = sqlite3_wal_checkpoint_v2(conn, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &copied);
    ++(rc == SQLITE_OK ? ran.truncated : ran.busy);
    return ran;
  }

  const CheckpointOptions options;
  sqlite3* conn = nullptr;
  std::mutex mutex;
  std::condition_variable wake, idle;
  long long asked = 0, done = 0;
  bool stop = false;
  CheckpointCounts counts;
  std::thread thread;
};

Db::~Db() {
  // First, so that the thread and its connection are gone before this one closes. The statements
  // follow, because sqlite3_close refuses a connection that still has some.
  checkpointer.reset();
  for (auto& [sql, s] : cache) sqlite3_finalize(s);
  sqlite3_close(db);
}

// Called by SQLite on the committing thread after a commit in write-ahead mode. An error returned
// here would surface in the statement that committed, although its data is in.
int Db::OnCommit(void* self, sqlite3* conn, const char* name, int pages) {
  auto* d = static_cast<Db*>(self);
  if (!d->apart) ++d->commits;
  if (d->checkpointer)
    d->checkpointer->Ask(pages);
  else if (pages >= 1000)  // as SQLite does by itself
    sqlite3_wal_checkpoint_v2(conn, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

void Db::CheckpointInBackground(CheckpointOptions options) {
  checkpointer = std::make_unique<Checkpointer>(sqlite3_db_filename(db, "main"), options);
}

void Db::WaitForCheckpoints() {
  if (checkpointer) checkpointer->Wait();
}

CheckpointCounts Db::Checkpoints() { return checkpointer ? checkpointer->Counts() : CheckpointCounts{}; }

void Db::Fail(const std::string& what, int code) { throw DbError(what + ": " + sqlite3_errmsg(db), code); }

void Db::Exec(const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : "error";
    sqlite3_free(err);
    throw DbError("sql: " + msg, rc);
  }
}

sqlite3_stmt* Db::Prepare(const std::string& sql, const std::vector<Value>& args) {
  sqlite3_stmt* s;
  auto it = cache.find(sql);
  if (it == cache.end()) {
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr);
    // Fail throws, so a text that does not compile is not cached.
    if (rc != SQLITE_OK) Fail("prepare", rc);
    cache.emplace(sql, s);
  } else {
    s = it->second;
    // A parameter without an argument is then NULL, not the value of the previous call. The
    // statement is shared by its text: a row callback must not run the same SQL again while it is
    // being stepped.
    sqlite3_clear_bindings(s);
  }
  for (size_t i = 0; i < args.size(); ++i) {
    int idx = static_cast<int>(i) + 1;
    // SQLITE_TRANSIENT makes SQLite copy texts and blobs, so the arguments need not outlive this
    // call.
    int rc = std::visit(
        [&](auto&& v) -> int {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, Null>)
            return sqlite3_bind_null(s, idx);
          else if constexpr (std::is_same_v<T, long long>)
            return sqlite3_bind_int64(s, idx, v);
          else if constexpr (std::is_same_v<T, std::string>)
            return sqlite3_bind_text(s, idx, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
          else
            return sqlite3_bind_blob(s, idx, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        },
        args[i]);
    if (rc != SQLITE_OK) Fail("bind", rc);
  }
  return s;
}

void Db::ResetStatement(sqlite3_stmt* s) { sqlite3_reset(s); }

bool Db::Step(sqlite3_stmt* s) {
  int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Copied before the reset, which may replace the connection's message.
  std::string msg = sqlite3_errmsg(db);
  sqlite3_reset(s);
  throw DbError("step: " + msg, rc);
}

void Db::Run(const std::string& sql, const std::vector<Value>& args) {
  Query(sql, args, [](const Row&) {});
}

// The first row's first column; no row and NULL both give nullopt.
std::optional<long long> Db::QueryInt(const std::string& sql, const std::vector<Value>& args) {
  std::optional<long long> v;
  Query(sql, args, [&](const Row& r) {
    if (!v && !r.IsNull(0)) v = r.Int(0);
  });
  return v;
}

bool Db::HasColumn(const std::string& table, const std::string& column) {
  bool found = false;
  Query("SELECT 1 FROM pragma_table_info(?) WHERE name = ?", {table, column},
        [&](const Row&) { found = true; });
  return found;
}

long long Db::LastInsertId() const { return sqlite3_last_insert_rowid(db); }
int Db::Changes() const { return sqlite3_changes(db); }

// This connection's own commits do not move the number; Commits() counts those.
long long Db::DataVersion() { return QueryInt("PRAGMA data_version", {}).value_or(0); }

namespace {
// Copies every page of `from` into `to` in one step, so the copy is one consistent state.
int CopyDatabase(sqlite3* from, sqlite3* to) {
  sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
  if (!b) return sqlite3_errcode(to);
  int rc;
  // At most 101 attempts with 100 pauses of 50 ms, so about 5 s of pauses on top of SQLite's own
  // waiting.
  for (int tries = 0;; ++tries) {
    rc = sqlite3_backup_step(b, -1);
    if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || tries == 100) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  int finish = sqlite3_backup_finish(b);
  return rc == SQLITE_DONE ? finish : rc;
}
}  // namespace

void Db::BackupTo(const std::string& path) {
  // Written beside the target and renamed over it, so the target is never a half-written copy.
  const std::string part = path + ".part";
  // A leftover of an interrupted backup would otherwise be opened as an existing database.
  std::remove(part.c_str());
  sqlite3* out = nullptr;
  int rc = sqlite3_open_v2(part.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) rc = CopyDatabase(db, out);
  // The copy stands alone: no write-ahead log beside it.
  if (rc == SQLITE_OK) rc = sqlite3_exec(out, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  std::string msg = out ? sqlite3_errmsg(out) : "out of memory";
  sqlite3_close(out);
  if (rc != SQLITE_OK) {
    std::remove(part.c_str());
    throw DbError("backup to " + path + ": " + msg, rc);
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    throw DbError("backup: cannot write " + path, SQLITE_CANTOPEN);
  }
}

void Db::RestoreFrom(const std::string& path) {
  sqlite3* in = nullptr;
  auto fail = [&](const std::string& what, int rc) {
    // The message is already a string of its own here, so closing the connection cannot take it
    // away.
    sqlite3_close(in);
    throw DbError("restore from " + path + ": " + what, rc);
  };
  int rc = sqlite3_open_v2(path.c_str(), &in, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) fail(in ? sqlite3_errmsg(in) : "out of memory", rc);
  // A damaged copy is refused before it replaces anything.
  std::string check;
  sqlite3_stmt* s = nullptr;
  rc = sqlite3_prepare_v2(in, "PRAGMA integrity_check", -1, &s, nullptr);
  if (rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    check = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  std::string msg = sqlite3_errmsg(in);
  sqlite3_finalize(s);
  // An empty result means that the check itself could not run, so SQLite's message is reported
  // instead.
  if (check != "ok") fail(check.empty() ? msg : "not a sound database: " + check, SQLITE_CORRUPT);
  rc = CopyDatabase(in, db);
  if (rc != SQLITE_OK) fail(sqlite3_errmsg(db), rc);
  sqlite3_close(in);
}

ReaderPool::Lease ReaderPool::Take() {
  {
    std::lock_guard lock(mutex);
    if (!idle.empty()) {
      auto db = std::move(idle.back());
      idle.pop_back();
      return Lease(*this, std::move(db));
    }
  }
  // Opened outside the lock, so other threads can still take and return connections meanwhile.
  return Lease(*this, std::make_unique<Db>(path, Db::Role::reader));
}

ReaderPool::Lease::~Lease() {
  // A lease that was moved from holds no connection and returns nothing. The pool must outlive its
  // leases.
  if (!db) return;
  std::lock_guard lock(pool.mutex);
  pool.idle.push_back(std::move(db));
}

// A plain BEGIN takes no snapshot yet: the first read fixes the state that the later ones see.
Db::ReadTransaction::ReadTransaction(Db& d) : db(d) { db.Exec("BEGIN"); }
Db::ReadTransaction::~ReadTransaction() {
  try {
    db.Exec("COMMIT");
  } catch (...) {
  }
}

// Takes the write lock at once, so what the transaction reads cannot be changed by another
// connection before it writes.
Db::Transaction::Transaction(Db& d) : db(d) { db.Exec("BEGIN IMMEDIATE"); }
Db::Transaction::~Transaction() {
  // Also reached when COMMIT threw: done is then still false and the changes are rolled back.
  if (!done) {
    try {
      db.Exec("ROLLBACK");
    } catch (...) {
    }
  }
}
void Db::Transaction::Commit() {
  db.Exec("COMMIT");
  done = true;
}

}  // namespace server
