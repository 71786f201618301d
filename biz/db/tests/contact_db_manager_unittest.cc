#include "biz/db/contact_db_manager.h"

#include <memory>
#include <string>
#include <vector>

#include "SQLiteCpp/SQLiteCpp.h"
#include "biz/db/db_sql_format.h"
#include "biz/db/tests/db_test_util.h"
#include "biz/db/user_profile_table.h"
#include "gtest/gtest.h"

namespace biz {
namespace {

using db_test::FlushWrites;
using db_test::Latch;
using db_test::TempDir;

const char kKey[] = "global database key";

// Opens the steps that nothing in the client runs.
class TestContactDB : public ContactDBManager {
 public:
  using ContactDBManager::ClearProfileDB;
  using ContactDBManager::CorrectProfileDB;
  using ContactDBManager::MergeProfileDB;
};

class ContactDBManagerTest : public ::testing::Test {
 protected:
  std::shared_ptr<TestContactDB> Open(const std::string& key = kKey) {
    auto manager = std::make_shared<TestContactDB>();
    DBErrorResult error;
    EXPECT_EQ(1, manager->Open(path_, key, error)) << error.Description();
    return manager;
  }
  // The file's schema, read on a connection of its own: name -> sql of every table and named index.
  std::vector<std::string> Schema(const std::string& type) {
    SQLiteCpp::Database db(path_.value(), SQLiteCpp::OPEN_READONLY, 1000, kKey);
    SQLiteCpp::Statement statement(db,
                                   "SELECT name, tbl_name FROM sqlite_master WHERE type = ? AND sql IS NOT "
                                   "NULL ORDER BY name");
    statement.bind(1, type);
    std::vector<std::string> rows;
    while (statement.executeStep())
      rows.push_back(statement.getColumn(0).getString() + "@" + statement.getColumn(1).getString());
    return rows;
  }
  int Count(const std::string& sql) {
    SQLiteCpp::Database db(path_.value(), SQLiteCpp::OPEN_READONLY, 1000, kKey);
    return db.execAndGet(sql).getInt();
  }
  void Exec(const std::string& sql, const std::string& key = kKey) {
    SQLiteCpp::Database db(path_.value(), SQLiteCpp::OPEN_READWRITE | SQLiteCpp::OPEN_CREATE, 1000, key);
    db.exec(sql);
  }

  TempDir dir_;
  base::FilePath path_ = dir_.Path("contact");
};

TEST_F(ContactDBManagerTest, NewFileGetsBothTablesAndTheNamedIndexesOnTheFullTable) {
  auto manager = Open();
  EXPECT_TRUE(manager->IsReady());
  EXPECT_EQ(33u, manager->GetTableColumnCount(UserProfileTable::TABLE_NAME));
  EXPECT_EQ(33u, manager->GetTableColumnCount(UserProfileTable::TABLE_LIGHT_NAME));
  manager->Close();
  EXPECT_EQ(std::vector<std::string>(
                {"tbuser_light_profile_v2@tbuser_light_profile_v2", "tbuser_profile_v2@tbuser_profile_v2"}),
            Schema("table"));
  EXPECT_EQ(std::vector<std::string>({"idx_profile_email@tbuser_profile_v2", "idx_profile_mobile@tbuser_profile_v2",
                                      "idx_profile_uid@tbuser_profile_v2"}),
            Schema("index"));
}

TEST_F(ContactDBManagerTest, ReopenKeepsRowsAndSchema) {
  {
    auto manager = Open();
    Latch done;
    auto profile = std::make_shared<UserProfile>();
    profile->set_uid(42);
    manager->user_profile_db()->MergeUser(
        profile, [&done] { done.Signal(); }, [&done](const DBErrorResult&) { done.Signal(); });
    ASSERT_TRUE(done.WaitFor(1));
    ASSERT_TRUE(FlushWrites());
  }
  auto manager = Open();
  UserProfilePtr read;
  DBErrorResult error;
  EXPECT_EQ(1, manager->user_profile_db()->QueryUser(42, read, error));
  ASSERT_TRUE(read);
  EXPECT_EQ(42, read->uid());
  manager->Close();
  EXPECT_EQ(3u, Schema("index").size());
}

TEST_F(ContactDBManagerTest, OlderFullTableGetsItsMissingColumnsAndKeepsItsRows) {
  const DBSQLFormat::Columns older(UserProfileTable::columns.begin(), UserProfileTable::columns.begin() + 30);
  Exec(DBSQLFormat::BuildCreateTableSql(UserProfileTable::TABLE_NAME, older, false) +
       "; INSERT INTO tbuser_profile_v2(uid, modifyTime, nick) VALUES(1, 0, 'old')");
  auto manager = Open();
  EXPECT_EQ(33u, manager->GetTableColumnCount(UserProfileTable::TABLE_NAME));
  EXPECT_EQ(33u, manager->GetTableColumnCount(UserProfileTable::TABLE_LIGHT_NAME));
  EXPECT_TRUE(manager->DoesColumnExist(UserProfileTable::TABLE_NAME, "domainTag"));
  UserProfilePtr read;
  DBErrorResult error;
  manager->user_profile_db()->QueryUser(1, read, error);
  ASSERT_TRUE(read);
  EXPECT_EQ("old", read->nick());
  manager->Close();
  // An existing table is extended, not re-created, so the index names went to the new light table.
  EXPECT_EQ(std::vector<std::string>({"idx_profile_email@tbuser_light_profile_v2",
                                      "idx_profile_mobile@tbuser_light_profile_v2",
                                      "idx_profile_uid@tbuser_light_profile_v2"}),
            Schema("index"));
}

TEST_F(ContactDBManagerTest, FailedLightTableFailsOpenAndKeepsTheFullTable) {
  // A view under the light table's name cannot take columns or indexes.
  Exec("CREATE VIEW tbuser_light_profile_v2 AS SELECT 1 AS uid");
  auto manager = std::make_shared<TestContactDB>();
  auto table = manager->user_profile_db();
  DBErrorResult error;
  EXPECT_EQ(-1, manager->Open(path_, kKey, error));
  EXPECT_EQ(1, error.code());
  EXPECT_FALSE(manager->IsOpened());
  EXPECT_NE(table, manager->user_profile_db());
  EXPECT_EQ(1, Count("SELECT count(*) FROM sqlite_master WHERE name = 'tbuser_profile_v2'"));
}

TEST_F(ContactDBManagerTest, WrongKeyFailsOpenAndWritesReportFailure) {
  Open()->Close();
  auto manager = std::make_shared<TestContactDB>();
  auto early = manager->user_profile_db();
  DBErrorResult error;
  EXPECT_EQ(-1, manager->Open(path_, "wrong key", error));
  EXPECT_EQ(26, error.code());
  EXPECT_FALSE(manager->IsReady());

  // The failed open closed the table object taken before it: a write is refused by its result alone. A
  // fresh one finds the manager not ready and says so through the callback as well.
  const struct {
    UserProfileDBPtr table;
    int failures;
  } cases[] = {{early, 0}, {manager->user_profile_db(), 1}};
  for (const auto& c : cases) {
    int failures = 0;
    int successes = 0;
    auto profile = std::make_shared<UserProfile>();
    profile->set_uid(1);
    EXPECT_EQ(-1, c.table->MergeUser(
                      profile, [&successes] { ++successes; },
                      [&failures](const DBErrorResult& e) {
                        EXPECT_EQ(306, e.code());
                        ++failures;
                      }));
    ASSERT_TRUE(FlushWrites());
    EXPECT_EQ(c.failures, failures);
    EXPECT_EQ(0, successes);
    UserProfilePtr read;
    DBErrorResult read_error;
    EXPECT_EQ(-1, c.table->QueryUser(1, read, read_error));
  }
}

TEST_F(ContactDBManagerTest, TableObjectIsSharedUntilClose) {
  auto manager = Open();
  UserProfileDBPtr first = manager->user_profile_db();
  EXPECT_EQ(first, manager->user_profile_db());
  manager->Close();
  UserProfilePtr read;
  DBErrorResult error;
  EXPECT_EQ(-1, first->QueryUser(1, read, error));
  UserProfileDBPtr second = manager->user_profile_db();
  EXPECT_NE(first, second);
  DBErrorResult open_error;
  ASSERT_EQ(1, manager->Open(path_, kKey, open_error));
  EXPECT_EQ(1, second->QueryUser(1, read, error));
  EXPECT_EQ(-1, first->QueryUser(1, read, error));
}

TEST_F(ContactDBManagerTest, ProcessWideInstanceHandsOutItsTableObject) {
  std::shared_ptr<ContactDBManager>& instance = ContactDBManager::Instance();
  ASSERT_TRUE(instance);
  EXPECT_EQ(instance.get(), ContactDBManager::Instance().get());
  UserProfileDBPtr table = instance->user_profile_db();
  UserProfilePtr read;
  DBErrorResult error;
  EXPECT_EQ(-1, table->QueryUser(1, read, error));  // not opened yet
}

TEST_F(ContactDBManagerTest, MergeOfTheOlderTableCopiesItsRowsOrReportsWhyNot) {
  auto manager = Open();
  DBErrorResult missing;
  EXPECT_EQ(1, manager->MergeProfileDB(missing));
  EXPECT_EQ(1, missing.code());
  EXPECT_EQ("no such table: tbuser_profile", missing.reason());
  manager->Close();

  Exec(DBSQLFormat::BuildCreateTableSql("tbuser_profile", UserProfileTable::columns, false) +
       "; INSERT INTO tbuser_profile(uid, modifyTime) VALUES(5, 0), (6, 0)");
  manager = Open();
  DBErrorResult error;
  EXPECT_EQ(1, manager->MergeProfileDB(error));
  EXPECT_EQ(-1, error.code());
  EXPECT_EQ(1, manager->MergeProfileDB(error));  // the uids are taken now: the whole copy is undone
  EXPECT_EQ(19, error.code());
  manager->Close();
  EXPECT_EQ(2, Count("SELECT count(*) FROM tbuser_profile_v2"));
}

TEST_F(ContactDBManagerTest, CorrectionAddsTableNamedIndexesOnceAndClearEmptiesOnlyTheFullTable) {
  auto manager = Open();
  DBErrorResult error;
  EXPECT_EQ(1, manager->CorrectProfileDB(error));
  EXPECT_EQ(1, manager->CorrectProfileDB(error));
  Latch done;
  auto profile = std::make_shared<UserProfile>();
  profile->set_uid(3);
  manager->user_profile_db()->BulkMergeUser(
      {profile}, [&done] { done.Signal(); }, [&done](const DBErrorResult&) { done.Signal(); });
  manager->user_profile_db()->BulkMergeUserLight(
      {profile}, [&done] { done.Signal(); }, [&done](const DBErrorResult&) { done.Signal(); });
  ASSERT_TRUE(done.WaitFor(2));
  ASSERT_TRUE(FlushWrites());
  EXPECT_EQ(1, manager->ClearProfileDB(error));
  manager->Close();
  EXPECT_EQ(std::vector<std::string>(
                {"idx_profile_email@tbuser_profile_v2", "idx_profile_email_tbuser_profile_v2@tbuser_profile_v2",
                 "idx_profile_mobile@tbuser_profile_v2", "idx_profile_mobile_tbuser_profile_v2@tbuser_profile_v2",
                 "idx_profile_uid@tbuser_profile_v2", "idx_profile_uid_tbuser_profile_v2@tbuser_profile_v2"}),
            Schema("index"));
  EXPECT_EQ(0, Count("SELECT count(*) FROM tbuser_profile_v2"));
  EXPECT_EQ(1, Count("SELECT count(*) FROM tbuser_light_profile_v2"));
}

}  // namespace
}  // namespace biz
