/*
 * Runs the key-value store against real encrypted SQLite files in a temporary directory made for
 * each test. A test opens a Storage with Init, writes and reads through the typed setters and
 * getters, and in some cases looks at the same file through a raw SQLite connection to see what
 * the table really holds. Init has to succeed before the store gives anything but failure values.
 * Clear closes the store and leaves its rows on disk, so a second Init with the same key finds
 * them again.
 */
#include "biz/db/key_value_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_util.h"
#include "biz/db/security_key.h"
#include "gtest/gtest.h"

namespace biz {
namespace {

const char kKey[] = "a user key for the tests";

// gtest builds a new fixture object for each test, so no file is shared between tests. path_ only
// names a file; it does not exist until a test's Init creates it.
class KeyValueStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base::CreateNewTempDirectory("vonmir_kv", &dir_));
    path_ = dir_.Append("UserStorage");
  }
  // The delete is recursive, so files SQLite leaves beside the database go too. Storage objects
  // local to a test body are already destroyed when this runs.
  void TearDown() override { base::DeleteFile(dir_, true); }

  // Reads the file beside the store, as the table holds it: "type|value" per row of `key`.
  std::string RawRow(const std::string& key, const std::string& db_key = kKey) {
    sqlite3* db = nullptr;
    std::string row;
    // Read-only, so a look at a missing file cannot create it.
    if (sqlite3_open_v2(path_.value().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      // The key must be set before the first statement, because preparing that statement already
      // reads the encrypted schema.
      sqlite3_key(db, db_key.data(), static_cast<int>(db_key.size()));
      sqlite3_stmt* stmt = nullptr;
      // Under a wrong key the prepare fails and stmt stays null. SQLite then answers the bind and
      // the step with an error code, so the row stays empty, which the derived-key test relies on.
      sqlite3_prepare_v2(db, "SELECT typeof(value), value FROM KEY_VALUE WHERE key=?", -1, &stmt, nullptr);
      sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) {
        row = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // SQLite gives a null pointer for a blob of length zero, hence the fallback to "". Passing
        // the byte count keeps zero bytes inside a value.
        row += "|" +
               std::string(static_cast<const char*>(sqlite3_column_blob(stmt, 1)) ?: "", sqlite3_column_bytes(stmt, 1));
      }
      sqlite3_finalize(stmt);
    }
    // Outside the if, since SQLite usually hands back a handle even when the open fails, and it
    // has to be closed too.
    sqlite3_close(db);
    return row;
  }

  base::FilePath dir_;
  base::FilePath path_;
};

TEST_F(KeyValueStoreTest, TheDatabaseFileIsItsOwnersAlone) {
  // A mask of 022 alone would leave a new file readable by group and others (0644), so the 0600
  // expected below has to come from the store. The mask belongs to the whole process.
  const mode_t old_mask = umask(022);
  Storage storage;
  const bool opened = storage.Init(path_, kKey) && storage.SetStringItem("k", "v");
  // Restored before the first assertion, because a failing ASSERT returns from the test and would
  // leave the changed mask to later tests.
  umask(old_mask);
  ASSERT_TRUE(opened);
  struct stat info;
  ASSERT_EQ(0, stat(path_.value().c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
}

TEST_F(KeyValueStoreTest, EachKindIsStoredAsTextExceptBytes) {
  Storage store;
  ASSERT_TRUE(store.Init(path_, kKey));
  // The length is given because the literal starts with a zero byte and would otherwise make an
  // empty string.
  const std::string bytes("\0\x01'\xff", 4);
  ASSERT_TRUE(store.SetStringItem("string", "plain text"));
  ASSERT_TRUE(store.SetByteItem("bytes", bytes.data(), static_cast<int>(bytes.size())));
  ASSERT_TRUE(store.SetIntItem("int", -42));
  ASSERT_TRUE(store.SetBoolItem("true", true));
  ASSERT_TRUE(store.SetBoolItem("false", false));

  struct Case {
    const char* key;
    std::string row;        // typeof(value)|value, as SQLite holds it
    std::string as_string;  // GetStringItem
  };
  const Case cases[] = {
      {"string", "text|plain text", "plain text"},
      {"bytes", "blob|" + bytes, bytes},
      {"int", "text|-42", "-42"},
      {"true", "text|1", "1"},
      {"false", "text|0", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.row, RawRow(c.key));
    EXPECT_EQ(c.as_string, store.GetStringItem(c.key));
  }
  // Each default differs from the stored value, so a getter that fell back to its default would
  // fail here.
  EXPECT_EQ(-42, store.GetIntItem("int", 0));
  EXPECT_TRUE(store.GetBoolItem("true", false));
  EXPECT_FALSE(store.GetBoolItem("false", true));
}

TEST_F(KeyValueStoreTest, TableIsCreatedByItsStatementInAnEncryptedFile) {
  {
    // The inner scope destroys the store before the raw connection opens the file.
    Storage store;
    ASSERT_TRUE(store.Init(path_, kKey));
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path_.value().c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
  sqlite3_key(db, kKey, sizeof(kKey) - 1);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(SQLITE_OK,
            sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name='KEY_VALUE'", -1, &stmt, nullptr));
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(stmt));
  // SQLite keeps the statement's text as it was written, so even the double space after TEXT has
  // to match.
  EXPECT_STREQ("CREATE TABLE KEY_VALUE ( key TEXT  PRIMARY KEY NOT NULL , value TEXT )",
               reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  std::string head;
  ASSERT_TRUE(base::ReadFileToString(path_, &head));
  // A plain SQLite file starts with this text and its terminating zero, 16 bytes in all. The
  // explicit length keeps that zero in the comparison.
  EXPECT_NE(std::string("SQLite format 3\0", 16), head.substr(0, 16));
}

TEST_F(KeyValueStoreTest, QuotesLineBreaksAndZeroBytesSurviveInKeysAndValues) {
  Storage store;
  ASSERT_TRUE(store.Init(path_, kKey));
  // Pasted into SQL, this text would end its literal and start a second statement, so it reads
  // back unchanged only if it is handled as data.
  const std::string text = "it's a \"quoted\"\nvalue'); DROP TABLE KEY_VALUE; --";
  const std::string key = "o'key";
  ASSERT_TRUE(store.SetStringItem(key, text));
  EXPECT_EQ(text, store.GetStringItem(key));
  ASSERT_TRUE(store.SetIntItem(key, 7));
  EXPECT_EQ(7, store.GetIntItem(key, 0));
  ASSERT_TRUE(store.SetBoolItem(key, true));
  EXPECT_TRUE(store.GetBoolItem(key, false));

  const std::string bytes("a\0b\0\0c", 6);
  ASSERT_TRUE(store.SetByteItem("bytes", bytes.data(), static_cast<int>(bytes.size())));
  // On success the caller owns the buffer and releases it with delete[] as a char array.
  void* out = nullptr;
  int size = 0;
  ASSERT_TRUE(store.GetByteItem("bytes", &out, size));
  ASSERT_EQ(6, size);
  EXPECT_EQ(bytes, std::string(static_cast<char*>(out), size));
  delete[] static_cast<char*>(out);
  // "o'key" was written three times with different kinds but is one row, since each set replaces
  // the last; "bytes" is the other.
  EXPECT_EQ(2u, store.GetKeys().size());
}

TEST_F(KeyValueStoreTest, StoredTextsReadAsNumbersAndBooleansBestEffort) {
  Storage store;
  ASSERT_TRUE(store.Init(path_, kKey));
  struct Case {
    std::string text;
    int64_t as_int;  // GetIntItem with default 7
    bool as_bool;    // GetBoolItem with default true
  };
  // Integers come from the leading digits: "123abc" gives 123, "abc" gives 0, and twenty nines
  // stop at the int64 maximum. Only the exact text "1" is true. Empty text counts as no value, so
  // both getters return their default.
  const Case cases[] = {
      {"123abc", 123, false},
      {"", 7, true},
      {"abc", 0, false},
      {"1", 1, true},
      {"0", 0, false},
      {"-42", -42, false},
      {"99999999999999999999", std::numeric_limits<int64_t>::max(), false},
      {"true", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    ASSERT_TRUE(store.SetStringItem("k", c.text));
    EXPECT_EQ(c.as_int, store.GetIntItem("k", 7));
    EXPECT_EQ(c.as_bool, store.GetBoolItem("k", true));
  }
  EXPECT_EQ(7, store.GetIntItem("absent", 7));
  EXPECT_TRUE(store.GetBoolItem("message_voice", true));
}

TEST_F(KeyValueStoreTest, MissingItems) {
  Storage store;
  ASSERT_TRUE(store.Init(path_, kKey));
  EXPECT_TRUE(store.RemoveItem("absent"));
  EXPECT_FALSE(store.HasItem("absent"));
  EXPECT_EQ("", store.GetStringItem("absent"));

  // A missing key is a success for GetByteItem, yet neither output is touched. A caller has to
  // preset them to tell an absent item from a found one.
  char sentinel = 'x';
  void* out = &sentinel;
  int size = 99;
  EXPECT_TRUE(store.GetByteItem("absent", &out, size));
  EXPECT_EQ(&sentinel, out);
  EXPECT_EQ(99, size);

  ASSERT_TRUE(store.SetBoolItem("auto_update", true));
  EXPECT_TRUE(store.HasItem("auto_update"));
  EXPECT_TRUE(store.RemoveItem("auto_update"));
  EXPECT_FALSE(store.HasItem("auto_update"));
}

// A closed store, or an empty key, gives each operation's failure value: not the caller's default.
TEST_F(KeyValueStoreTest, FailureValuesOnAClosedStoreOrAnEmptyKey) {
  // fails returns true when the operation gave its failure value, so one loop can check operations
  // with different result types.
  struct Call {
    const char* name;
    std::function<bool(Storage&, const std::string&)> fails;
  };
  char sentinel = 'x';
  const Call calls[] = {
      {"HasItem", [](Storage& s, const std::string& k) { return !s.HasItem(k); }},
      {"RemoveItem", [](Storage& s, const std::string& k) { return !s.RemoveItem(k); }},
      {"SetStringItem", [](Storage& s, const std::string& k) { return !s.SetStringItem(k, "v"); }},
      {"SetByteItem", [](Storage& s, const std::string& k) { return !s.SetByteItem(k, "v", 1); }},
      {"SetIntItem", [](Storage& s, const std::string& k) { return !s.SetIntItem(k, 1); }},
      {"SetBoolItem", [](Storage& s, const std::string& k) { return !s.SetBoolItem(k, true); }},
      {"GetStringItem", [](Storage& s, const std::string& k) { return s.GetStringItem(k).empty(); }},
      {"GetIntItem", [](Storage& s, const std::string& k) { return s.GetIntItem(k, 7) == -1; }},
      {"GetBoolItem", [](Storage& s, const std::string& k) { return !s.GetBoolItem(k, true); }},
      {"GetByteItem",
       [&sentinel](Storage& s, const std::string& k) {
         void* out = &sentinel;
         int size = 5;
         return !s.GetByteItem(k, &out, size) && out == &sentinel && size == 5;
       }},
  };
  Storage closed;
  Storage open;
  ASSERT_TRUE(open.Init(path_, kKey));
  // The open store holds a real row and works, so in the loop only the empty key can be the cause
  // of a failure.
  ASSERT_TRUE(open.SetStringItem("message_voice", "1"));
  for (const auto& call : calls) {
    EXPECT_TRUE(call.fails(closed, "message_voice")) << call.name << " on a closed store";
    EXPECT_TRUE(call.fails(open, "")) << call.name << " with an empty key";
  }
  EXPECT_TRUE(closed.GetKeys().empty());
  std::vector<std::string> values;
  closed.GetByteValues(values);
  EXPECT_TRUE(values.empty());
}

TEST_F(KeyValueStoreTest, KeyThatDoesNotFitFailsInitWithNotADatabase) {
  {
    Storage store;
    ASSERT_TRUE(store.Init(path_, kKey));
    ASSERT_TRUE(store.SetBoolItem("auto_start", true));
  }
  Storage store;
  EXPECT_FALSE(store.Init(path_, "some other key"));
  // 26 is SQLITE_NOTADB, which SQLite reports when the first page does not decode under the given
  // key.
  EXPECT_EQ(26, store.GetInitErrorCode());
  EXPECT_EQ(26, store.GetInitExtendedErrorCode());
  EXPECT_EQ("file is encrypted or is not a database", store.GetInitErrorReason());
  // The failed Init leaves the store closed, so the answer is false although both the stored value
  // and the default are true.
  EXPECT_FALSE(store.GetBoolItem("auto_start", true));

  // A later Init with the right key opens it, and clears the error members.
  ASSERT_TRUE(store.Init(path_, kKey));
  EXPECT_EQ(0, store.GetInitErrorCode());
  EXPECT_EQ("", store.GetInitErrorReason());
  EXPECT_TRUE(store.GetBoolItem("auto_start", false));
}

TEST_F(KeyValueStoreTest, FileThatCannotBeCreatedFailsInit) {
  Storage store;
  // The parent directory does not exist, and neither SQLite nor Init creates it.
  EXPECT_FALSE(store.Init(dir_.Append("missing").Append("UserStorage"), kKey));
  EXPECT_EQ(SQLITE_CANTOPEN, store.GetInitErrorCode());
  EXPECT_FALSE(store.HasItem("auto_start"));
}

TEST_F(KeyValueStoreTest, ClearClosesButKeepsTheRows) {
  Storage store;
  ASSERT_TRUE(store.Init(path_, kKey));
  ASSERT_TRUE(store.SetStringItem("VXLastLoginConfigData", "{\"login_type\":1}"));
  ASSERT_TRUE(store.SetByteItem("blob", "xyz", 3));
  store.Clear();
  EXPECT_EQ("", store.GetStringItem("VXLastLoginConfigData"));

  ASSERT_TRUE(store.Init(path_, kKey));
  EXPECT_EQ("{\"login_type\":1}", store.GetStringItem("VXLastLoginConfigData"));
  // GetByteValues appends and does not filter by kind: one entry already there plus the text row
  // and the blob row makes 3.
  std::vector<std::string> values{"already there"};
  store.GetByteValues(values);
  EXPECT_EQ(3u, values.size());
}

TEST_F(KeyValueStoreTest, CallersOnSeveralThreadsAllLand) {
  Storage store;
  ASSERT_TRUE(store.Init(path_, kKey));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run. It is part of the
    // key, so no two threads write the same row.
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 50; ++i) {
        const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
        store.SetIntItem(key, i);
        store.GetIntItem(key, -5);
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  // 4 threads times 50 keys gives 200. The results inside the threads are not checked, so a lost
  // write shows up here.
  EXPECT_EQ(200u, store.GetKeys().size());
  EXPECT_EQ(49, store.GetIntItem("k3_49", -5));
}

TEST_F(KeyValueStoreTest, GlobalAndUserStoresOpenUnderTheirDerivedKeys) {
  GlobalStorage global;
  ASSERT_TRUE(global.Init(dir_.Append("GlobalStorage")));
  ASSERT_TRUE(global.SetBoolItem("auto_start", true));
  UserStorage user;
  ASSERT_TRUE(user.Init(path_, security_key::UserDBKey("10086")));
  ASSERT_TRUE(user.SetBoolItem("message_notify", true));
  global.Clear();
  user.Clear();

  Storage reopened;
  // Opening the file through a plain Storage with GlobalDBKey proves which key GlobalStorage chose
  // by itself.
  EXPECT_TRUE(reopened.Init(dir_.Append("GlobalStorage"), security_key::GlobalDBKey()));
  EXPECT_TRUE(reopened.GetBoolItem("auto_start", false));
  EXPECT_EQ("text|1", RawRow("message_notify", security_key::UserDBKey("10086")));
  EXPECT_EQ("", RawRow("message_notify", security_key::GlobalDBKey()));
}

}  // namespace
}  // namespace biz
