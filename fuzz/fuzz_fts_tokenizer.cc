// The full-text tokenizer "mobile" over text from messages and names, through the engine's SQL interface:
// every column kind indexes the input, the index stays sound, and the input as a query is answered.
#include <sqlite3.h>
#include <stdint.h>

#include <cstdlib>
#include <string>

#include "sqlite/fts/sqlite3_fts5_ext.h"

namespace {

// Indexes the input in an in-memory FTS5 table shared by all inputs of the process, searches for
// it, deletes it again, and then calls the conversion functions on it directly. Insert, integrity
// check and delete must succeed or the process aborts, while search and pinyin results are
// ignored.
sqlite3* OpenIndex() {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK)
    abort();
  const char* schema =
      "CREATE VIRTUAL TABLE t USING fts5(name, number, one, plain, "
      "tokenize = \"mobile fields_explain 'name,number,one,'\")";
  if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
    abort();
  return db;
}

// Steps through all rows without reading them and maps SQLITE_DONE to SQLITE_OK, so callers test
// for one success code.
int Run(sqlite3* db, const char* sql, const std::string& text) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK)
    return rc;
  if (sqlite3_bind_parameter_count(stmt) > 0)
    sqlite3_bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sqlite3* db = OpenIndex();
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The repeated ?1 is a single parameter, so one bind fills all four columns.
  if (Run(db, "INSERT INTO t VALUES(?1, ?1, ?1, ?1)", text) != SQLITE_OK)
    abort();
  if (Run(db, "INSERT INTO t(t) VALUES('integrity-check')", "") != SQLITE_OK)
    abort();
  // Inner quotes are doubled to keep the input one FTS5 string: a"b becomes "a""b".
  std::string phrase = "\"";
  for (char c : text)
    phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
  phrase += "\"";
  Run(db, "SELECT rowid FROM t WHERE t MATCH ?1", phrase);
  // Unquoted, the input is parsed as FTS5 query syntax, so an error is an ordinary outcome.
  Run(db, "SELECT rowid FROM t WHERE t MATCH ?1", text);
  Run(db, "SELECT chinese_to_pinyin(?1)", text);
  if (Run(db, "DELETE FROM t", "") != SQLITE_OK)
    abort();

  // Cuts the text at its first NUL, since these functions take C strings.
  const std::string terminated = text.c_str();
  utf8_to_code(terminated.c_str());
  chinese_to_pinyin_multi(terminated.c_str());
  char reading[64] = {0};
  chinese_to_pinyin_single(terminated.c_str(), reading);
  chinese_to_family_pinyin_single(terminated.c_str(), reading);
  return 0;
}
