/*
 * Wraps SQLite: a Connection compiles and caches statements, a Stmt binds values and reads rows
 * from one of them, and a Transaction groups writes. SQLite errors become DbError exceptions. A
 * Pool lends out connections through Leases, which hand them back on destruction, so a
 * connection's statement cache survives from one user to the next.
 */
#include "store/db.hpp"

namespace ombrel {

namespace {
[[noreturn]] void fail(sqlite3* db, int rc) {
  // Without a handle only the general text for the code is available.
  throw DbError(rc, std::string("database: ") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}
}  // namespace

// The statement belongs to the connection's cache, so it is reset rather than finalized. The reset
// ends any read still open, and clearing the bindings keeps old values out of the next use.
Stmt::~Stmt() {
  if (s_) {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
}

Stmt& Stmt::bind(int i, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may go away before
  // step().
  int rc = sqlite3_bind_text64(s_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) fail(db_, rc);
  return *this;
}
Stmt& Stmt::bind(int i, int64_t v) {
  int rc = sqlite3_bind_int64(s_, i, v);
  if (rc != SQLITE_OK) fail(db_, rc);
  return *this;
}
Stmt& Stmt::bind(int i, double v) {
  int rc = sqlite3_bind_double(s_, i, v);
  if (rc != SQLITE_OK) fail(db_, rc);
  return *this;
}
Stmt& Stmt::bind(int i, std::nullptr_t) {
  int rc = sqlite3_bind_null(s_, i);
  if (rc != SQLITE_OK) fail(db_, rc);
  return *this;
}
Stmt& Stmt::bind_blob(int i, const void* data, size_t size) {
  int rc = sqlite3_bind_blob64(s_, i, data, size, SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail(db_, rc);
  return *this;
}

bool Stmt::step() {
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, rc);
}

// Steps to the end and discards any rows, so the statement completes.
void Stmt::run() {
  while (step()) {
  }
}

bool Stmt::is_null(int col) const {
  return sqlite3_column_type(s_, col) == SQLITE_NULL;
}
std::string Stmt::text(int col) const {
  const unsigned char* t = sqlite3_column_text(s_, col);
  if (!t) return {};
  // The byte count is asked for after the text, since fetching the text may convert the value.
  // Using the count keeps embedded zero bytes.
  return std::string(reinterpret_cast<const char*>(t),
                     static_cast<size_t>(sqlite3_column_bytes(s_, col)));
}
// Avoids a copy, but the view is valid only until the next step or reset of this statement, so it
// must not outlive the Stmt.
std::string_view Stmt::view(int col) const {
  const unsigned char* t = sqlite3_column_text(s_, col);
  if (!t) return {};
  return {reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s_, col))};
}
std::optional<std::string> Stmt::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}
int64_t Stmt::int64(int col) const {
  return sqlite3_column_int64(s_, col);
}
double Stmt::real(int col) const {
  return sqlite3_column_double(s_, col);
}

Connection::Connection(const std::string& path) {
  int rc =
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    // SQLite can hand back a handle even when opening fails. It must be closed here, after the
    // message is copied out of it, because a constructor that throws gets no destructor call.
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError(rc, "database: cannot open " + path + ": " + msg);
  }
  // A locked database is retried for up to 15 seconds before the call fails.
  sqlite3_busy_timeout(db_, 15000);
  // Pages are read from the mapped file instead of being copied in through a read call each:
  // a large office's case list reads tens of megabytes of rows.
  exec_script(
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
      "PRAGMA temp_store=MEMORY; PRAGMA cache_size=-16000; PRAGMA mmap_size=268435456;");
}

Connection::~Connection() {
  // Statements go first, because sqlite3_close refuses to close a connection that still has some.
  for (auto& [sql, s] : cache_) sqlite3_finalize(s);
  sqlite3_close(db_);
}

void Connection::exec_script(const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw DbError(rc, "database: " + msg);
  }
}

// Equal SQL text shares one compiled statement, so two Stmt objects for the same text must not be
// in use at once on a connection: they would share bindings and position.
Stmt Connection::prepare(std::string_view sql) {
  std::string key(sql);
  auto it = cache_.find(key);
  if (it != cache_.end()) return Stmt(db_, it->second);
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()),
                              SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  if (rc != SQLITE_OK) fail(db_, rc);
  cache_.emplace(std::move(key), s);
  return Stmt(db_, s);
}

Transaction::Transaction(Connection& c) : c_(c) {
  // Takes the write lock at the start, so waiting for another writer happens here and not halfway
  // through the work.
  c_.exec("BEGIN IMMEDIATE");
}
Transaction::~Transaction() {
  if (!done_) {
    // A destructor must not throw, and it may already be running because of another exception.
    try {
      c_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}
void Transaction::commit() {
  c_.exec("COMMIT");
  // Reached only when COMMIT succeeds; if it throws, the destructor still attempts a rollback.
  done_ = true;
}

Lease::~Lease() {
  if (pool_ && conn_) pool_->give_back(std::move(conn_));
}

Lease Pool::acquire() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(c));
    }
  }
  // Opened outside the lock, so a slow open does not hold up other threads. The pool sets no upper
  // limit on connections.
  return Lease(*this, std::make_unique<Connection>(path_));
}

void Pool::give_back(std::unique_ptr<Connection> c) {
  std::lock_guard<std::mutex> lock(mu_);
  idle_.push_back(std::move(c));
}

}  // namespace ombrel
