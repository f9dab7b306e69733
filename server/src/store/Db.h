#pragma once
// A small SQLite wrapper: parameterised statements only, cached per SQL text.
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

  sqlite3* db = nullptr;
  std::map<std::string, sqlite3_stmt*> cache;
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
