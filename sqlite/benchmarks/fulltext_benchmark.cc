// Cost of the full-text additions, beside FTS5's own work on the same messages: 100,000 mixed Chinese and
// ASCII messages, the same on every run. Not a test; run by hand, for example
//   build/bin/vonmir_sqlite3_benchmark --benchmark_filter='Messages' --benchmark_repetitions=3
// BM_WriteMessages: the messages written in transactions of 1,000 into a message table alone (indexing:0),
// and also into an FTS5 table on a connection with background indexing, which queues one task per message
// (indexing:1), or with FTS5 indexing them at once (indexing:2). Only the writes are timed.
// BM_IndexMessages and BM_TokenizeMessages: FTS5's unicode61 (tokenizer:0) and the "mobile" tokenizer
// (tokenizer:1) indexing the messages in one transaction, and tokenizing them alone.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sqlite/fts/sqlite3_fts5_ext.h"

namespace {

// Times how fast messages are written, indexed and tokenized, using a generated message list that
// all three benchmarks share. Each benchmark builds that list before its timed loop, so generation
// is never measured. The writing and indexing benchmarks create a new database in a scratch
// directory per iteration, with the timer paused around set-up and clean-up. The tokenizing
// benchmark calls the tokenizer directly through the FTS5 API and stores nothing. Failures in the
// checked SQLite calls abort the process instead of yielding a time for incomplete work.
constexpr int kMessages = 100000;
// Has to divide kMessages evenly: WriteMessages commits only after a full batch, so a remainder
// would be left in an open transaction.
constexpr int kMessagesPerTransaction = 1000;

// Owns a unique temporary directory and deletes it with its contents on destruction, so databases
// inside should be closed before it goes out of scope.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/vonmir_fulltext_bench_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Chat-like messages: Chinese phrases of 1 to 8 characters (CJK Unified Ideographs, where every character
// has readings) between ASCII words, numbers and punctuation.
const std::vector<std::string>& Messages() {
  // Built once, on the first call, and kept until the process ends; the SQLITE_STATIC bindings
  // below rely on the texts staying in place.
  static const std::vector<std::string> messages = [] {
    std::vector<std::string> out;
    uint64_t seed = 20161128;
    auto next = [&seed](uint32_t bound) {
      // A linear congruential step on 64 bits, where unsigned overflow simply wraps. The shift by
      // 33 keeps the top 31 bits, since the low bits of such a generator repeat with short
      // periods. The fixed seed makes the sequence repeatable.
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<uint32_t>(seed >> 33) % bound;
    };
    out.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
      std::string text;
      // 3 to 10 pieces. Each is Chinese with a chance of 1/2, a number with 1/8 and an ASCII word
      // with 3/8.
      const int pieces = 3 + next(8);
      for (int p = 0; p < pieces; ++p) {
        if (p > 0)
          text += next(3) == 0 ? "\xEF\xBC\x8C" : " ";  // a full-width comma, or a space
        if (next(2) == 0) {
          const int chars = 1 + next(8);
          for (int c = 0; c < chars; ++c) {
            // The + 1 makes the upper bound 0x9FA5 itself reachable.
            const uint32_t code = 0x4E00 + next(0x9FA5 - 0x4E00 + 1);
            // Encodes the code point as three UTF-8 bytes, which fits the whole range used here.
            // For 0x4E2D: 0xE0 | 4 = E4, 0x80 | 0x38 = B8, 0x80 | 0x2D = AD.
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
          }
        } else if (next(4) == 0) {
          text += std::to_string(next(100000000));
        } else {
          // 2 to 9 letters, of which only the first may be a capital.
          const int letters = 2 + next(8);
          for (int c = 0; c < letters; ++c)
            text += static_cast<char>((c == 0 && next(4) == 0 ? 'A' : 'a') + next(26));
        }
      }
      out.push_back(std::move(text));
    }
    return out;
  }();
  return messages;
}

sqlite3* OpenDb(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    abort();
  // Waits up to ten seconds for a lock held by another connection before SQLite reports it as
  // busy.
  sqlite3_busy_timeout(db, 10000);
  return db;
}

void Exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    abort();
}

const char* TokenizerName(int64_t arg) {
  return arg == 0 ? "unicode61" : "mobile";
}

// Writes the messages, kMessagesPerTransaction at a time, into msg and, when given, msg_fts.
void WriteMessages(sqlite3* db, bool fulltext) {
  // `indexed` stays null without full text; the loop then skips it, and finalizing a null
  // statement does nothing.
  sqlite3_stmt* plain = nullptr;
  sqlite3_stmt* indexed = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO msg(id, body) VALUES(?1, ?2)", -1, &plain, nullptr);
  if (fulltext)
    sqlite3_prepare_v2(db, "INSERT INTO msg_fts(rowid, body) VALUES(?1, ?2)", -1, &indexed, nullptr);
  const auto& messages = Messages();
  for (int i = 0; i < kMessages; ++i) {
    // Message 0 opens a transaction and message 999 commits it, then 1000 opens the next.
    if (i % kMessagesPerTransaction == 0)
      Exec(db, "BEGIN");
    for (sqlite3_stmt* stmt : {plain, indexed}) {
      if (!stmt)
        continue;
      // The same id goes to both tables, so a row in msg_fts can be matched to its message.
      sqlite3_bind_int64(stmt, 1, i + 1);
      sqlite3_bind_text(stmt, 2, messages[i].data(), static_cast<int>(messages[i].size()), SQLITE_STATIC);
      if (sqlite3_step(stmt) != SQLITE_DONE)
        abort();
      // A stepped statement must be reset before new values can be bound to it.
      sqlite3_reset(stmt);
    }
    if (i % kMessagesPerTransaction == kMessagesPerTransaction - 1)
      Exec(db, "COMMIT");
  }
  sqlite3_finalize(plain);
  sqlite3_finalize(indexed);
}

void BM_WriteMessages(benchmark::State& state) {
  const int64_t mode = state.range(0);
  const char* create_fts = "CREATE VIRTUAL TABLE msg_fts USING fts5(body, tokenize = 'mobile')";
  // Generates the messages now, so that the first timed iteration does not pay for it.
  Messages();
  for (auto _ : state) {
    state.PauseTiming();
    {
      // The inner block ends while the timer is paused, so deleting the directory is not timed
      // either.
      ScratchDir dir;
      sqlite3* db = OpenDb(dir.File("main.db"));
      Exec(db, "PRAGMA journal_mode=WAL");
      Exec(db, "CREATE TABLE msg(id INTEGER PRIMARY KEY, body TEXT)");
      if (mode != 0)
        Exec(db, create_fts);
      // Background indexing gets a second database file with the same FTS5 table. That table is
      // created and its connection closed before sqlite3_fts5_async_init is given the path.
      if (mode == 1) {
        const std::string alias = "bizdb";
        const std::string fts_path = dir.File("fts.db");
        sqlite3* fts = OpenDb(fts_path);
        Exec(fts, create_fts);
        sqlite3_close(fts);
        Fts5AsyncParam param = {alias.data(),    static_cast<int>(alias.size()),   nullptr, 0,
                                fts_path.data(), static_cast<int>(fts_path.size())};
        if (sqlite3_fts5_async_init(db, &param) != SQLITE_OK)
          abort();
      }
      state.ResumeTiming();
      WriteMessages(db, mode != 0);
      state.PauseTiming();
      // Closed with the timer paused, so whatever work the close does is left out of the result.
      sqlite3_close(db);  // stops the worker
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_IndexMessages(benchmark::State& state) {
  const std::string create =
      std::string("CREATE VIRTUAL TABLE msg_fts USING fts5(body, tokenize = '") + TokenizerName(state.range(0)) + "')";
  Messages();
  for (auto _ : state) {
    state.PauseTiming();
    {
      ScratchDir dir;
      sqlite3* db = OpenDb(dir.File("index.db"));
      Exec(db, create);
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(db, "INSERT INTO msg_fts(rowid, body) VALUES(?1, ?2)", -1, &insert, nullptr);
      state.ResumeTiming();
      // One transaction around all inserts keeps the cost of a commit per row out of the
      // comparison between tokenizers. Its COMMIT is timed as well.
      Exec(db, "BEGIN");
      const auto& messages = Messages();
      for (int i = 0; i < kMessages; ++i) {
        sqlite3_bind_int64(insert, 1, i + 1);
        sqlite3_bind_text(insert, 2, messages[i].data(), static_cast<int>(messages[i].size()), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE)
          abort();
        sqlite3_reset(insert);
      }
      Exec(db, "COMMIT");
      state.PauseTiming();
      // sqlite3_close refuses to close a connection that still has unfinalized statements.
      sqlite3_finalize(insert);
      sqlite3_close(db);
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_TokenizeMessages(benchmark::State& state) {
  // The in-memory database serves only to reach the FTS5 API and look up the tokenizer by name; no
  // table is made.
  sqlite3* db = OpenDb(":memory:");
  fts5_api* api = fts5_api_from_db(db);
  void* user = nullptr;
  fts5_tokenizer module = {};
  Fts5Tokenizer* tokenizer = nullptr;
  if (!api || api->xFindTokenizer(api, TokenizerName(state.range(0)), &user, &module) != SQLITE_OK ||
      module.xCreate(user, nullptr, 0, &tokenizer) != SQLITE_OK)
    abort();
  const auto& messages = Messages();
  int64_t tokens = 0;
  for (auto _ : state) {
    for (const auto& text : messages) {
      // The callback runs once per token and receives &tokens as its first argument. Returning
      // SQLITE_OK lets the tokenizer go on to the next token.
      module.xTokenize(tokenizer, &tokens, FTS5_TOKENIZE_DOCUMENT, text.data(), static_cast<int>(text.size()),
                       [](void* count, int, const char*, int, int, int) {
                         ++*static_cast<int64_t*>(count);
                         return SQLITE_OK;
                       });
    }
  }
  // Uses the count, so the compiler cannot treat the counting as dead work.
  benchmark::DoNotOptimize(tokens);
  // The tokenizer is deleted before the connection that supplied its module is closed.
  module.xDelete(tokenizer);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kMessages);
}

// One iteration already writes all 100,000 messages, so the library is kept from repeating it to
// lengthen the run. Real time also covers waiting, which CPU time of the calling thread would
// leave out.
BENCHMARK(BM_WriteMessages)
    ->ArgName("indexing")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_IndexMessages)
    ->ArgName("tokenizer")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// With no fixed iteration count, the library repeats the pass until the timing is steady enough;
// it reports by CPU time, which suits work done on one thread without files.
BENCHMARK(BM_TokenizeMessages)->ArgName("tokenizer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
