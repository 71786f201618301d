#ifndef DAVIDI_TESTS_STORE_FILES_H_
#define DAVIDI_TESTS_STORE_FILES_H_

// What the tests of the local store read and change in its files.

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/davidi/testing/davidi_test_user.h"

namespace ostrel {
namespace yorb {
namespace test_support {

// A fixture with a scratch folder of its own under the temporary folder, and the engine's test controls reset
// around each test.
class ScratchFolderTest : public ::testing::Test {
 protected:
  explicit ScratchFolderTest(const std::string& prefix) : prefix_(prefix) {}
  void SetUp() override {
    davidi_testing::Reset();
    dir = std::filesystem::temp_directory_path() /
          (prefix_ + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
  }
  void TearDown() override {
    davidi_testing::Reset();
    std::filesystem::remove_all(dir);
  }

  std::filesystem::path dir;

 private:
  std::string prefix_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DbWatcher : public OVXEngineListener {
 public:
  void OnDBError(const OVXUserId& uid, const OVXError&) override { errors.Put(uid.uid); }
  Box<std::string> errors;
};

// Sets the status of every message stored in the database at `path`, as a run cut short leaves it; the number
// of messages changed, -1 when the database could not be changed.
inline int SetStoredStatus(const std::filesystem::path& path, int status) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  std::vector<std::pair<sqlite3_int64, std::string>> records;
  sqlite3_stmt* read = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid, record FROM messages", -1, &read, nullptr);
  while (read && sqlite3_step(read) == SQLITE_ROW)
    records.emplace_back(sqlite3_column_int64(read, 0), reinterpret_cast<const char*>(sqlite3_column_text(read, 1)));
  sqlite3_finalize(read);
  int changed = 0;
  for (const auto& row : records) {
    rapidjson::Document doc;
    doc.Parse(row.second.c_str());
    if (!doc.IsObject())
      continue;
    doc.RemoveMember("status");
    doc.AddMember("status", status, doc.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(db, "UPDATE messages SET record = ?1 WHERE rowid = ?2", -1, &write, nullptr);
    sqlite3_bind_text(write, 1, buffer.GetString(), static_cast<int>(buffer.GetSize()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(write, 2, row.first);
    changed += write && sqlite3_step(write) == SQLITE_DONE;
    sqlite3_finalize(write);
  }
  sqlite3_close(db);
  return changed;
}

// Puts `count` texts of `sender` into `cid` of the database at `path` in one go, as a long history leaves them:
// local ids "f0" and on, the newest last. False when they could not be put.
inline bool FillStoredMessages(const std::filesystem::path& path, const std::string& cid, const std::string& sender,
                               int count) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO messages(cid, localid, created_at, record) VALUES(?1, ?2, ?3, ?4)", -1,
                                &insert, nullptr) == SQLITE_OK;
  for (int i = 0; ok && i < count; ++i) {
    const std::string localid = "f" + std::to_string(i);
    const std::string record = "{\"cid\":\"" + cid + "\",\"mid\":\"m" + std::to_string(i) + "\",\"localid\":\"" +
                               localid + "\",\"created_at\":" + std::to_string(1000 + i) +
                               ",\"status\":0,\"is_read\":true,\"sender\":{\"uid\":\"" + sender +
                               "\"},\"content\":{\"content_type\":1,\"text_content\":{\"text\":\"history-" +
                               std::to_string(i) + "\"}}}";
    sqlite3_reset(insert);
    sqlite3_bind_text(insert, 1, cid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, localid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 3, 1000 + i);
    sqlite3_bind_text(insert, 4, record.c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(insert) == SQLITE_DONE;
  }
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

}  // namespace test_support
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_TESTS_STORE_FILES_H_
