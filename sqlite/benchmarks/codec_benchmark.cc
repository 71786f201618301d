// Cost of the page codec: the same work on a keyed and on an unkeyed database, in WAL mode, opened as the
// client opens its databases. Not a test; run by hand (interleaving evens out a busy machine):
//   build/bin/vonmir_sqlite3_benchmark --benchmark_repetitions=6 --benchmark_enable_random_interleaving=true
// Argument 0 is unkeyed, 1 keyed. Each read starts on a fresh connection, so every page passes the codec.
// Written against SQLite's C interface alone, so that the same work also runs on SQLite 3.15.2 without the
// project's changes (vonmir_sqlite3_stock_benchmark) and on the system's SQLite
// (vonmir_sqlite3_system_benchmark); those have no codec and run the unkeyed cases only.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

constexpr int kSmallRows = 100000;
constexpr int kBlobSize = 64 * 1024;
constexpr int kBlobRows = 160;  // 10 MiB in all
const char kKey[] = "31415926535897932384626433832795";

class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/vonmir_sqlite_bench_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A connection opened as the client's database wrapper opens one: busy time-out, key, WAL, and a first
// statement that reads the schema through the codec.
class Connection {
 public:
  Connection(const std::string& path, bool keyed) {
    Check(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
    sqlite3_busy_timeout(db_, 1000);
#ifdef SQLITE_HAS_CODEC
    // The wrapper gives the empty key to an unkeyed database.
    sqlite3_key(db_, keyed ? kKey : "", keyed ? static_cast<int>(sizeof(kKey) - 1) : 0);
#else
    (void)keyed;
#endif
    Exec("PRAGMA journal_mode=WAL");
    Exec("DROP TABLE IF EXISTS _table_xxxxx_");
  }
  ~Connection() {
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Exec(const char* sql) {
    Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr));
    return stmt;
  }
  // Runs a prepared insert once and readies it for the next values.
  void Insert(sqlite3_stmt* stmt) {
    Check(sqlite3_step(stmt));
    sqlite3_reset(stmt);
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
      throw std::runtime_error(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
  }

  sqlite3* db_ = nullptr;
};

void InsertSmallRows(const std::string& path, bool keyed) {
  Connection db(path, keyed);
  db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, value INTEGER)");
  db.Exec("BEGIN");
  sqlite3_stmt* insert = db.Prepare("INSERT INTO t(id, name, value) VALUES(?, ?, ?)");
  for (int i = 0; i < kSmallRows; ++i) {
    const std::string name = "name-" + std::to_string(i);
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, i * 7);
    db.Insert(insert);
  }
  sqlite3_finalize(insert);
  db.Exec("COMMIT");
}

void InsertBlobs(const std::string& path, bool keyed) {
  Connection db(path, keyed);
  db.Exec("CREATE TABLE b(id INTEGER PRIMARY KEY, data BLOB)");
  std::string blob(kBlobSize, '\0');
  for (int i = 0; i < kBlobSize; ++i)
    blob[i] = static_cast<char>(i * 31 + 7);
  db.Exec("BEGIN");
  sqlite3_stmt* insert = db.Prepare("INSERT INTO b(id, data) VALUES(?, ?)");
  for (int i = 0; i < kBlobRows; ++i) {
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_blob(insert, 2, blob.data(), kBlobSize, SQLITE_STATIC);
    db.Insert(insert);
  }
  sqlite3_finalize(insert);
  db.Exec("COMMIT");
}

// Reads every row on a fresh connection, so that every page passes the codec once.
int64_t ReadAll(const std::string& path, bool keyed, const char* sql) {
  Connection db(path, keyed);
  sqlite3_stmt* query = db.Prepare(sql);
  int64_t bytes = 0;
  while (sqlite3_step(query) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(query); ++i)
      bytes += sqlite3_column_bytes(query, i);
  }
  sqlite3_finalize(query);
  return bytes;
}

// Whether the case is keyed; a keyed case ends with an error where this SQLite has no codec to key with.
bool Keyed(benchmark::State& state) {
  const bool keyed = state.range(0) != 0;
#ifndef SQLITE_HAS_CODEC
  if (keyed)
    state.SkipWithError("this SQLite has no codec");
#endif
  return keyed;
}

void BM_InsertSmallRows(benchmark::State& state) {
  const bool keyed = Keyed(state);
  ScratchDir dir;
  int round = 0;
  for (auto _ : state) {
    const std::string path = dir.File(std::to_string(round++) + ".db");
    InsertSmallRows(path, keyed);  // includes the checkpoint at close
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSmallRows);
}

void BM_ReadSmallRows(benchmark::State& state) {
  const bool keyed = Keyed(state);
  ScratchDir dir;
  InsertSmallRows(dir.File("small.db"), keyed);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadAll(dir.File("small.db"), keyed, "SELECT id, name, value FROM t"));
  state.SetItemsProcessed(state.iterations() * kSmallRows);
}

void BM_InsertBlobs(benchmark::State& state) {
  const bool keyed = Keyed(state);
  ScratchDir dir;
  int round = 0;
  for (auto _ : state) {
    const std::string path = dir.File(std::to_string(round++) + ".db");
    InsertBlobs(path, keyed);
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kBlobSize} * kBlobRows);
}

void BM_ReadBlobs(benchmark::State& state) {
  const bool keyed = Keyed(state);
  ScratchDir dir;
  InsertBlobs(dir.File("blobs.db"), keyed);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadAll(dir.File("blobs.db"), keyed, "SELECT data FROM b"));
  state.SetBytesProcessed(state.iterations() * int64_t{kBlobSize} * kBlobRows);
}

// Opening a connection, reading one row and closing it: the first connection of the process to a WAL
// database truncates its -shm file, which the last one closes.
void BM_OpenReadClose(benchmark::State& state) {
  const bool keyed = Keyed(state);
  ScratchDir dir;
  {
    Connection db(dir.File("one.db"), keyed);
    db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t VALUES(1, 'one')");
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadAll(dir.File("one.db"), keyed, "SELECT id, name FROM t"));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_InsertSmallRows)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadSmallRows)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertBlobs)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBlobs)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenReadClose)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
