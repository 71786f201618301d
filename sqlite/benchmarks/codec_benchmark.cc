// Cost of the page codec: the same work on a keyed and on an unkeyed database, in WAL mode, opened as the
// client opens its databases. Not a test; run by hand (interleaving evens out a busy machine):
//   build/bin/vonmir_sqlite3_benchmark --benchmark_repetitions=6 --benchmark_enable_random_interleaving=true
// Argument 0 is unkeyed, 1 keyed. Each read starts on a fresh connection, so every page passes the codec.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "SQLiteCpp/SQLiteCpp.h"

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

SQLiteCpp::Database Open(const std::string& path, bool keyed) {
  return SQLiteCpp::Database(path, SQLiteCpp::OPEN_READWRITE | SQLiteCpp::OPEN_CREATE, 1000, keyed ? kKey : "");
}

void InsertSmallRows(const std::string& path, bool keyed) {
  SQLiteCpp::Database db = Open(path, keyed);
  db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, value INTEGER)");
  SQLiteCpp::Transaction tx(db);
  SQLiteCpp::Statement insert(db, "INSERT INTO t(id, name, value) VALUES(?, ?, ?)");
  for (int i = 0; i < kSmallRows; ++i) {
    insert.bind(1, i);
    insert.bind(2, "name-" + std::to_string(i));
    insert.bind(3, i * 7);
    insert.exec();
    insert.reset();
  }
  tx.commit();
}

void InsertBlobs(const std::string& path, bool keyed) {
  SQLiteCpp::Database db = Open(path, keyed);
  db.exec("CREATE TABLE b(id INTEGER PRIMARY KEY, data BLOB)");
  std::string blob(kBlobSize, '\0');
  for (int i = 0; i < kBlobSize; ++i)
    blob[i] = static_cast<char>(i * 31 + 7);
  SQLiteCpp::Transaction tx(db);
  SQLiteCpp::Statement insert(db, "INSERT INTO b(id, data) VALUES(?, ?)");
  for (int i = 0; i < kBlobRows; ++i) {
    insert.bind(1, i);
    insert.bind(2, blob.data(), kBlobSize);
    insert.exec();
    insert.reset();
  }
  tx.commit();
}

void BM_InsertSmallRows(benchmark::State& state) {
  const bool keyed = state.range(0) != 0;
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

// Reads every row on a fresh connection, so that every page passes the codec once.
int64_t ReadAll(const std::string& path, bool keyed, const char* sql) {
  SQLiteCpp::Database db = Open(path, keyed);
  SQLiteCpp::Statement query(db, sql);
  int64_t bytes = 0;
  while (query.executeStep()) {
    for (int i = 0; i < query.getColumnCount(); ++i)
      bytes += query.getColumn(i).getBytes();
  }
  return bytes;
}

void BM_ReadSmallRows(benchmark::State& state) {
  const bool keyed = state.range(0) != 0;
  ScratchDir dir;
  InsertSmallRows(dir.File("small.db"), keyed);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadAll(dir.File("small.db"), keyed, "SELECT id, name, value FROM t"));
  state.SetItemsProcessed(state.iterations() * kSmallRows);
}

void BM_InsertBlobs(benchmark::State& state) {
  const bool keyed = state.range(0) != 0;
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
  const bool keyed = state.range(0) != 0;
  ScratchDir dir;
  InsertBlobs(dir.File("blobs.db"), keyed);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadAll(dir.File("blobs.db"), keyed, "SELECT data FROM b"));
  state.SetBytesProcessed(state.iterations() * int64_t{kBlobSize} * kBlobRows);
}

BENCHMARK(BM_InsertSmallRows)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadSmallRows)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertBlobs)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBlobs)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
