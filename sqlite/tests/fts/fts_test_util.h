// Helpers of the full-text tests: the engine's error log captured, a keyed main database with background
// indexing on, and waits for the worker, as another library of the process would use the engine.
#ifndef VONMIR_SQLITE_TESTS_FTS_FTS_TEST_UTIL_H_
#define VONMIR_SQLITE_TESTS_FTS_FTS_TEST_UTIL_H_

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "sqlite/fts/fts5_async_testing.h"
#include "sqlite/fts/sqlite3_fts5_ext.h"
#include "sqlite/tests/engine_test_util.h"

namespace fts_test {

using engine_test::RawDb;
using engine_test::ScratchDir;

struct LogLine {
  int code;
  std::string message;
};

// The engine's error log, installed before main() runs (the engine takes its log callback only before
// it is initialised).
class LogCapture {
 public:
  LogCapture() { sqlite3_config(SQLITE_CONFIG_LOG, &LogCapture::OnLog, this); }

  std::vector<LogLine> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  bool Contains(const std::string& part) {
    for (const auto& line : Lines()) {
      if (line.message.find(part) != std::string::npos)
        return true;
    }
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  static void OnLog(void* arg, int code, const char* message) {
    auto* self = static_cast<LogCapture*>(arg);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.push_back({code, message ? message : ""});
  }

  std::mutex mutex_;
  std::vector<LogLine> lines_;
};

inline LogCapture g_log;

// Polls until done() holds; false after a generous time-out.
inline bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 30000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// One value of the first row of sql, or "" (rows are "|"-joined by RawDb::Query).
inline std::string One(RawDb& db, const std::string& sql) {
  std::string out = db.Query(sql);
  if (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

// The terms of an FTS5 table, from an fts5vocab table of kind "row" made for it.
inline std::set<std::string> Terms(RawDb& db, const std::string& table) {
  db.Exec("CREATE VIRTUAL TABLE IF NOT EXISTS temp." + table + "_terms USING fts5vocab(main, " + table + ", row)");
  std::set<std::string> terms;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db.get(), ("SELECT term FROM temp." + table + "_terms").c_str(), -1, &stmt, nullptr);
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    const char* term = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    terms.insert(term ? std::string(term, sqlite3_column_bytes(stmt, 0)) : std::string());
  }
  sqlite3_finalize(stmt);
  return terms;
}

// Row ids matching a full-text query, in order.
inline std::vector<sqlite3_int64> Matches(RawDb& db, const std::string& table, const std::string& query) {
  std::vector<sqlite3_int64> ids;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db.get(), ("SELECT rowid FROM " + table + " WHERE " + table + " MATCH ? ORDER BY rowid").c_str(),
                     -1, &stmt, nullptr);
  sqlite3_bind_text(stmt, 1, query.c_str(), -1, SQLITE_TRANSIENT);
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
    ids.push_back(sqlite3_column_int64(stmt, 0));
  sqlite3_finalize(stmt);
  return ids;
}

// A main database and its full-text database under one key, with background indexing switched on by
// Start(); the worker pauses 20 ms between rounds.
class BackgroundIndexingTest : public ::testing::Test {
 protected:
  static constexpr const char* kKey = "main key \"with\" 'quotes'";
  static constexpr const char* kAlias = "bizdb";

  void SetUp() override {
    sqlite3_fts5_async_test_set_pause(20);
    sqlite3_fts5_async_test_set_observer(nullptr, nullptr);
    sqlite3_fts5_async_test_fail_thread_create(0);
    g_log.Clear();
    main_path_ = dir_.File("main.db");
    fts_path_ = dir_.File("fts.db");
  }
  void TearDown() override { sqlite3_fts5_async_test_set_observer(nullptr, nullptr); }

  // A keyed connection with a busy time-out, as the caller's own connections have.
  std::unique_ptr<RawDb> Open(const std::string& path, const std::string& key = kKey) {
    auto db = std::make_unique<RawDb>(path, key);
    EXPECT_EQ(SQLITE_OK, db->open_rc());
    sqlite3_busy_timeout(db->get(), 10000);
    return db;
  }

  int Start(RawDb& db, const std::string& alias = kAlias, const std::string& key = kKey,
            const std::string* fts_path = nullptr) {
    const std::string& path = fts_path ? *fts_path : fts_path_;
    Fts5AsyncParam param = {alias.data(), static_cast<int>(alias.size()), key.data(), static_cast<int>(key.size()),
                            path.data(),  static_cast<int>(path.size())};
    return sqlite3_fts5_async_init(db.get(), &param);
  }

  // Creates the same FTS5 table in the main and the full-text database.
  void CreateInBoth(RawDb& main, const std::string& create) {
    ASSERT_EQ(SQLITE_OK, main.Exec(create)) << sqlite3_errmsg(main.get());
    auto fts = Open(fts_path_);
    ASSERT_EQ(SQLITE_OK, fts->Exec(create)) << sqlite3_errmsg(fts->get());
  }

  sqlite3_int64 DeltaPosition() {
    auto fts = Open(fts_path_);
    return sqlite3_int64(std::stoll("0" + One(*fts, "SELECT nextDeltaSyncRowID FROM sql_tbl_pos_v1 WHERE rowid=1")));
  }
  sqlite3_int64 FullPosition() {
    auto fts = Open(fts_path_);
    return sqlite3_int64(std::stoll("0" + One(*fts, "SELECT nextFullSyncRowID FROM sql_tbl_pos_v1 WHERE rowid=1")));
  }
  static sqlite3_int64 MaxTaskRowid(RawDb& main, const char* table) {
    return std::stoll("0" + One(main, std::string("SELECT max(rowid) FROM ") + table));
  }

  // Waits until the worker has executed every queued delta (and full) task.
  bool WaitForWorker(RawDb& main) {
    sqlite3_int64 delta = MaxTaskRowid(main, "sql_tbl_delta_v1");
    sqlite3_int64 full = MaxTaskRowid(main, "sql_tbl_full_v1");
    return WaitUntil([&] { return DeltaPosition() > delta && FullPosition() > full; });
  }

  ScratchDir dir_;
  std::string main_path_;
  std::string fts_path_;
};

}  // namespace fts_test

#endif  // VONMIR_SQLITE_TESTS_FTS_FTS_TEST_UTIL_H_
