/*
 * Runs SQL on one SQLite connection and reports failures as DbError. Query, which Run, QueryInt
 * and HasColumn go through, has Prepare fetch or compile a cached statement and then calls Step
 * until no row is left. Exec bypasses that cache, and Transaction uses it to send BEGIN, COMMIT
 * and ROLLBACK.
 */
#include "Db.h"

#include <sqlite3.h>

namespace hunt {

// Extended codes keep the primary code in the low byte: 2067 & 0xff is 19, SQLITE_CONSTRAINT.
bool DbError::IsConstraint() const { return (code & 0xff) == SQLITE_CONSTRAINT; }

long long Row::Int(int col) const { return sqlite3_column_int64(stmt, col); }

std::string Row::Text(int col) const {
  auto p = sqlite3_column_text(stmt, col);
  if (!p) return {};
  // The length is read after the text, since fetching text may convert the column; using it keeps
  // embedded zero bytes.
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
}

Blob Row::Bytes(int col) const {
  auto p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, col));
  int n = sqlite3_column_bytes(stmt, col);
  return p ? Blob(p, p + n) : Blob{};
}

bool Row::IsNull(int col) const { return sqlite3_column_type(stmt, col) == SQLITE_NULL; }

Db::Db(const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, and its message must be read before the handle
    // is closed.
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    db = nullptr;
    throw DbError("cannot open database " + path + ": " + msg, rc);
  }
  sqlite3_busy_timeout(db, 5000);
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=NORMAL");
  Exec("PRAGMA foreign_keys=ON");
}

Db::~Db() {
  // sqlite3_close refuses to close while prepared statements remain, so they go first.
  for (auto& [sql, s] : cache) sqlite3_finalize(s);
  sqlite3_close(db);
}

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
    if (rc != SQLITE_OK) Fail("prepare", rc);
    cache.emplace(sql, s);
  } else {
    s = it->second;
    // Binding fails on a stepped statement that was not reset; clearing then leaves NULL in
    // parameters that get no new argument.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
  for (size_t i = 0; i < args.size(); ++i) {
    int idx = static_cast<int>(i) + 1;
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

bool Db::Step(sqlite3_stmt* s) {
  int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    // Resetting ends the statement's read, so a cached statement holds no lock while idle.
    sqlite3_reset(s);
    return false;
  }
  sqlite3_reset(s);
  Fail("step", rc);
}

void Db::Run(const std::string& sql, const std::vector<Value>& args) {
  Query(sql, args, [](const Row&) {});
}

std::optional<long long> Db::QueryInt(const std::string& sql, const std::vector<Value>& args) {
  std::optional<long long> v;
  Query(sql, args, [&](const Row& r) {
    // Keeps the first non-NULL value; MAX over an empty table gives one NULL row and so no value.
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

// IMMEDIATE takes the write lock here, so waiting for another writer happens before any work is
// done.
Db::Transaction::Transaction(Db& d) : db(d) { db.Exec("BEGIN IMMEDIATE"); }
Db::Transaction::~Transaction() {
  if (!done) {
    try {
      db.Exec("ROLLBACK");
    } catch (...) {
    }
  }
}
void Db::Transaction::Commit() {
  db.Exec("COMMIT");
  // Set after COMMIT succeeds: if it throws, the destructor still rolls back.
  done = true;
}

}  // namespace hunt
