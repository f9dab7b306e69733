/*
 * Declares a database connection that passes each result row to a callback. Arguments travel as a
 * Value variant and are bound by position. A Transaction undoes its work when it is destroyed
 * without a completed Commit.
 */
#pragma once
// A small SQLite wrapper: parameterised statements only, cached per SQL text.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace hunt {

struct DbError : std::runtime_error {
  DbError(const std::string& what, int rc) : std::runtime_error(what), code(rc) {}
  // The SQLite result code, which IsConstraint reads to tell a broken constraint from other
  // failures.
  int code;
  bool IsConstraint() const;
};

struct Null {};
using Blob = std::vector<unsigned char>;
using Value = std::variant<Null, long long, std::string, Blob>;

// A view of the statement's current row; it owns nothing, so copy values out before the callback
// returns.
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
  explicit Db(const std::string& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void Exec(const std::string& sql);  // for fixed schema text only
  // Runs a statement; calls onRow for each result row. Returns rows seen.
  template <class F>
  int Query(const std::string& sql, const std::vector<Value>& args, F&& onRow) {
    // Equal SQL text shares one statement, so onRow must not run this same text: that would reset
    // the loop's own cursor.
    sqlite3_stmt* s = Prepare(sql, args);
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

  class Transaction {
   public:
    explicit Transaction(Db& db);
    ~Transaction();
    void Commit();

   private:
    Db& db;
    bool done = false;
  };

 private:
  sqlite3_stmt* Prepare(const std::string& sql, const std::vector<Value>& args);
  bool Step(sqlite3_stmt* s);
  [[noreturn]] void Fail(const std::string& what, int code);

  sqlite3* db = nullptr;
  std::map<std::string, sqlite3_stmt*> cache;
};

}  // namespace hunt
