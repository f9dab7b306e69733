#pragma once
// A small SQLite wrapper: parameterised statements only, cached per SQL text.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace server {

struct DbError : std::runtime_error {
  DbError(const std::string& what, int rc) : std::runtime_error(what), code(rc) {}
  int code;
  bool IsConstraint() const;
};

struct Null {};
using Blob = std::vector<unsigned char>;
using Value = std::variant<Null, long long, std::string, Blob>;

// The write-ahead log is copied into the database by a connection of its own, beside the
// writer, so that no commit waits for the database file to be written and synced.
struct CheckpointOptions {
  int pages = 1000;  // a checkpoint is asked for once the log holds this many pages
  // Past this many pages (readers kept the log from being copied whole, or commits came faster
  // than it was copied) the log is copied whole and emptied: writers and readers then wait,
  // each for at most waitMs, so the log cannot grow without end.
  int limitPages = 16000;
  int waitMs = 1000;
};

struct CheckpointCounts {
  long long passive = 0;    // checkpoints run beside the writer
  long long truncated = 0;  // the log copied whole and emptied, past its limit
  long long busy = 0;       // such a truncation that had to give up (to be tried again)
};

class Row {
 public:
  explicit Row(sqlite3_stmt* s) : stmt(s) {}
  long long Int(int col) const;
  std::string Text(int col) const;
  Blob Bytes(int col) const;
  bool IsNull(int col) const;

 private:
  sqlite3_stmt* stmt;
};

class Db {
 public:
  // A reader never writes: it serves reads beside the one writing connection.
  enum class Role { writer, reader };
  explicit Db(const std::string& path, Role role = Role::writer);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void Exec(const std::string& sql);  // for fixed schema text only
  // Runs a statement; calls onRow for each result row. Returns rows seen.
  template <class F>
  int Query(const std::string& sql, const std::vector<Value>& args, F&& onRow) {
    sqlite3_stmt* s = Prepare(sql, args);
    // A statement left open would hold its read snapshot until its next use.
    struct Reset {
      sqlite3_stmt* s;
      ~Reset() { ResetStatement(s); }
    } reset{s};
    int n = 0;
    while (Step(s)) {
      onRow(Row(s));
      ++n;
    }
    return n;
  }
  void Run(const std::string& sql, const std::vector<Value>& args);
  std::optional<long long> QueryInt(const std::string& sql, const std::vector<Value>& args);
  bool HasColumn(const std::string& table, const std::string& column);
  long long LastInsertId() const;
  int Changes() const;
  // Changes whenever another connection (of this process or another) commits.
  long long DataVersion();
  // Commits made on this connection so far, but for those counted apart.
  long long Commits() const { return commits.load(); }
  // While one stands, the connection's commits are not counted in Commits(): a change whose
  // owner counts it itself (a team's own level, by the team).
  class CountedApart {
   public:
    explicit CountedApart(Db& of) : db(of) { db.apart = true; }
    ~CountedApart() { db.apart = false; }
    CountedApart(const CountedApart&) = delete;
    CountedApart& operator=(const CountedApart&) = delete;

   private:
    Db& db;
  };
  // A writer's log is checkpointed from now on by a background connection, not by the commits.
  void CheckpointInBackground(CheckpointOptions options = {});
  // Returns once the checkpoints asked for so far have run.
  void WaitForCheckpoints();
  CheckpointCounts Checkpoints();
  // Copies the whole database into `path` as one consistent picture, while
  // others go on reading and writing.
  void BackupTo(const std::string& path);
  // Replaces this database's content with the one in `path`.
  void RestoreFrom(const std::string& path);

  class Transaction {
   public:
    explicit Transaction(Db& db);
    ~Transaction();
    void Commit();

   private:
    Db& db;
    bool done = false;
  };

  // Several reads that see one state of the database.
  class ReadTransaction {
   public:
    explicit ReadTransaction(Db& db);
    ~ReadTransaction();

   private:
    Db& db;
  };

 private:
  static void ResetStatement(sqlite3_stmt* s);
  sqlite3_stmt* Prepare(const std::string& sql, const std::vector<Value>& args);
  bool Step(sqlite3_stmt* s);
  [[noreturn]] void Fail(const std::string& what, int code);
  static int OnCommit(void* self, sqlite3* conn, const char* name, int pages);

  struct Checkpointer;
  sqlite3* db = nullptr;
  std::map<std::string, sqlite3_stmt*> cache;
  std::atomic<long long> commits{0};
  bool apart = false;  // on the writing thread only
  std::unique_ptr<Checkpointer> checkpointer;
};

// Reading connections, each used by one thread at a time; opened as needed and kept.
class ReaderPool {
 public:
  explicit ReaderPool(std::string file) : path(std::move(file)) {}
  class Lease {
   public:
    Lease(ReaderPool& owner, std::unique_ptr<Db> conn) : pool(owner), db(std::move(conn)) {}
    Lease(Lease&&) = default;
    ~Lease();
    Db& operator*() const { return *db; }
    Db* operator->() const { return db.get(); }

   private:
    ReaderPool& pool;
    std::unique_ptr<Db> db;
  };
  Lease Take();

 private:
  const std::string path;
  std::mutex mutex;
  std::vector<std::unique_ptr<Db>> idle;
};

}  // namespace server
