// SQLite access: one connection per worker (leased from a pool), every statement prepared
// once per connection and run with bound parameters.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ombrel {

struct DbError : std::runtime_error {
  int code;
  DbError(int c, const std::string& what) : std::runtime_error(what), code(c) {}
};

// A prepared statement borrowed from a connection's cache. Reset when it goes out of scope.
class Stmt {
 public:
  Stmt(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt(Stmt&& o) noexcept : db_(o.db_), s_(o.s_) { o.s_ = nullptr; }
  ~Stmt();

  Stmt& bind(int i, std::string_view v);
  Stmt& bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
  Stmt& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Stmt& bind(int i, int64_t v);
  Stmt& bind(int i, int v) { return bind(i, static_cast<int64_t>(v)); }
  Stmt& bind(int i, bool v) { return bind(i, static_cast<int64_t>(v ? 1 : 0)); }
  Stmt& bind(int i, double v);
  Stmt& bind(int i, std::nullptr_t);
  template <typename T>
  Stmt& bind(int i, const std::optional<T>& v) {
    return v ? bind(i, *v) : bind(i, nullptr);
  }
  Stmt& bind_blob(int i, const void* data, size_t size);

  int param_count() const { return sqlite3_bind_parameter_count(s_); }
  // Advances to the next row; false when done. Throws DbError on failure.
  bool step();
  // Runs a statement that returns no rows.
  void run();

  bool is_null(int col) const;
  std::string text(int col) const;
  // The text of a column without a copy; valid until the next step or the statement's end.
  std::string_view view(int col) const;
  std::optional<std::string> opt_text(int col) const;
  int64_t int64(int col) const;
  double real(int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* s_;
};

class Connection {
 public:
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A cached prepared statement for this SQL text, parameters bound in order (1-based).
  template <typename... Args>
  Stmt query(std::string_view sql, const Args&... args) {
    Stmt s = prepare(sql);
    int i = 1;
    (s.bind(i++, args), ...);
    return s;
  }
  template <typename... Args>
  void exec(std::string_view sql, const Args&... args) {
    query(sql, args...).run();
  }
  // Runs a script of statements without parameters (schema only).
  void exec_script(const std::string& sql);
  int64_t changes() const { return sqlite3_changes64(db_); }
  sqlite3* handle() { return db_; }

 private:
  Stmt prepare(std::string_view sql);
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// A write transaction (BEGIN IMMEDIATE): rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& c);
  ~Transaction();
  void commit();

 private:
  Connection& c_;
  bool done_ = false;
};

class Pool;
// A connection on loan from the pool; goes back when the lease ends.
class Lease {
 public:
  Lease(Pool& p, std::unique_ptr<Connection> c) : pool_(&p), conn_(std::move(c)) {}
  Lease(Lease&& o) noexcept = default;
  ~Lease();
  Connection& operator*() { return *conn_; }
  Connection* operator->() { return conn_.get(); }

 private:
  Pool* pool_;
  std::unique_ptr<Connection> conn_;
};

class Pool {
 public:
  explicit Pool(std::string path) : path_(std::move(path)) {}
  Lease acquire();
  void give_back(std::unique_ptr<Connection> c);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::mutex mu_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace ombrel
