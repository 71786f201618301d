// The background-index task text: a write's values written into the text of a queued statement and
// replayed from it. Every value must come back as it was written.
#include <sqlite3.h>
#include <stdint.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sqlite/fts/sqlite3_fts5_ext.h"

namespace {

// Turns the input into one to four column values, passes them through a SELECT to get engine
// values, and has buildFts5QueryTask write a statement from them. Running that statement queues a
// second one as text in sql_tbl_delta_v1, and running the queued text must produce row 1 of t,
// whose columns are compared with the originals. One in-memory database serves the whole process,
// so both tables must be empty when an input starts.
constexpr int kMaxColumns = 4;
constexpr int kTaskMargin = 128;

sqlite3* OpenReplayDatabase() {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK)
    abort();
  const char* schema =
      "CREATE TABLE sql_tbl_delta_v1(tblName text, sql_task text, fts_rowid INTEGER);"
      "CREATE TABLE t(c0, c1, c2, c3);";
  if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
    abort();
  return db;
}

// Reads the write's values from the input: per value a kind byte, then its bytes.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Bind(sqlite3_stmt* stmt, int index) {
    if (pos_ >= size_)
      return false;
    // Kinds are 0 integer, 1 double, 2 text, 3 blob and 4 null, so a byte of 7 gives 7 % 5 = 2, a
    // text.
    const uint8_t kind = data_[pos_++] % 5;
    if (kind == 0 || kind == 1) {
      uint64_t bits = 0;
      // The first byte is the highest and missing bytes count as 0: a lone final 01 gives
      // 0x0100000000000000.
      for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | (pos_ < size_ ? data_[pos_++] : 0);
      if (kind == 0)
        return sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(bits)) == SQLITE_OK;
      double real = 0;
      memcpy(&real, &bits, sizeof(real));
      if (std::isnan(real))  // the engine stores NaN as NULL
        real = 0;
      return sqlite3_bind_double(stmt, index, real) == SQLITE_OK;
    }
    if (kind == 4)
      return sqlite3_bind_null(stmt, index) == SQLITE_OK;
    size_t length = pos_ < size_ ? data_[pos_++] : 0;
    // With a length byte of 200 and 3 bytes left, the value takes 3, so pos_ never passes size_.
    if (length > size_ - pos_)
      length = size_ - pos_;
    const char* bytes = reinterpret_cast<const char*>(data_ + pos_);
    pos_ += length;
    if (kind == 2)
      return sqlite3_bind_text(stmt, index, bytes, static_cast<int>(length), SQLITE_TRANSIENT) == SQLITE_OK;
    return sqlite3_bind_blob(stmt, index, bytes, static_cast<int>(length), SQLITE_TRANSIENT) == SQLITE_OK;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Types are compared first, so integer 1 and double 1.0 differ. An empty text or blob skips
// memcmp, because its pointer may be null.
bool SameValue(sqlite3_value* a, sqlite3_value* b) {
  const int type = sqlite3_value_type(a);
  if (type != sqlite3_value_type(b))
    return false;
  switch (type) {
    case SQLITE_INTEGER:
      return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    case SQLITE_FLOAT:
      return sqlite3_value_double(a) == sqlite3_value_double(b);
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* pa = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(a)) : sqlite3_value_blob(a);
      const void* pb = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(b)) : sqlite3_value_blob(b);
      const int n = sqlite3_value_bytes(a);
      return n == sqlite3_value_bytes(b) && (n == 0 || memcmp(pa, pb, n) == 0);
    }
    default:
      return true;
  }
}

std::string Column(sqlite3_stmt* stmt, int index) {
  const unsigned char* text = sqlite3_column_text(stmt, index);
  return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, index)) : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sqlite3* db = OpenReplayDatabase();
  if (size < 2)
    return 0;
  const int columns = 1 + data[0] % kMaxColumns;
  Input input(data + 1, size - 1);

  // The write's values as the engine hands them to a table's update method: the row id, then the columns.
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT ?1, ?2, ?3, ?4, ?5", -1, &select, nullptr) != SQLITE_OK)
    abort();
  sqlite3_bind_int64(select, 1, 1);
  // The result can be ignored: a parameter left unbound reads as NULL, so columns the input does
  // not reach are NULL.
  for (int i = 0; i < columns; ++i)
    input.Bind(select, i + 2);
  if (sqlite3_step(select) != SQLITE_ROW)
    abort();
  // Column values belong to their statement, so each is duplicated to outlive the finalize and
  // freed at the end. values[0] is the row id, which shifts the columns by one.
  std::vector<sqlite3_value*> values;
  for (int i = 0; i <= columns; ++i)
    values.push_back(sqlite3_value_dup(sqlite3_column_value(select, i)));
  sqlite3_finalize(select);

  char name0[] = "c0", name1[] = "c1", name2[] = "c2", name3[] = "c3";
  char* names[kMaxColumns] = {name0, name1, name2, name3};
  // The row id in values[0] is not counted, so kTaskMargin has to cover it together with the
  // statement's fixed text.
  int room = kTaskMargin + getColNameLength("t", names, columns);
  for (int i = 1; i <= columns; ++i)
    room += getColValueLength(values[i]);
  std::vector<char> task(room);
  buildFts5QueryTask(task.data(), "t", names, columns, values.data());

  // Queue the task as the engine does, then replay the statement it carries.
  if (sqlite3_exec(db, task.data(), nullptr, nullptr, nullptr) != SQLITE_OK)
    abort();
  sqlite3_stmt* queued = nullptr;
  sqlite3_prepare_v2(db, "SELECT sql_task FROM sql_tbl_delta_v1", -1, &queued, nullptr);
  if (sqlite3_step(queued) != SQLITE_ROW)
    abort();
  // Column copies the text, which finalizing the statement would otherwise invalidate.
  const std::string replay = Column(queued, 0);
  sqlite3_finalize(queued);
  if (sqlite3_exec(db, replay.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    abort();

  sqlite3_stmt* stored = nullptr;
  sqlite3_prepare_v2(db, "SELECT c0, c1, c2, c3 FROM t WHERE rowid = 1", -1, &stored, nullptr);
  if (sqlite3_step(stored) != SQLITE_ROW)
    abort();
  for (int i = 0; i < columns; ++i) {
    if (!SameValue(values[i + 1], sqlite3_column_value(stored, i)))
      abort();
  }
  sqlite3_finalize(stored);
  for (sqlite3_value* value : values)
    sqlite3_value_free(value);
  // The queued SELECT is stepped once and the check looks for rowid 1, so leftover rows could be
  // mistaken for the next input's.
  sqlite3_exec(db, "DELETE FROM t; DELETE FROM sql_tbl_delta_v1;", nullptr, nullptr, nullptr);
  return 0;
}
