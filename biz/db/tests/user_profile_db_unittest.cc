/*
 * Exercises the user profile table through an opened ContactDBManager. Reads return directly,
 * while an accepted write is posted to another thread and reports later through exactly one of its
 * two callbacks. The helpers therefore wait for the outcome and flush the queue before a test
 * looks at the rows. Full and light profiles live in separate tables, and several tests check that
 * a write to one leaves the other alone. A result of 1 means the call was accepted or the read
 * ran, and -1 means it was refused or could not run.
 */
#include "biz/db/user_profile_db.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SQLiteCpp/SQLiteCpp.h"
#include "biz/db/contact_db_manager.h"
#include "biz/db/tests/db_test_util.h"
#include "biz/db/user_profile_table.h"
#include "gtest/gtest.h"

namespace biz {
namespace {

using db_test::FileThreadHold;
using db_test::FlushWrites;
using db_test::Latch;
using db_test::Outcomes;
using db_test::TempDir;

const char kKey[] = "global database key";

// Builds a profile with only the fields most tests need. The dob set here ends up in the
// modifyTime column, as the field-by-field test shows.
UserProfilePtr Profile(int64_t uid, const std::string& nick = "", const std::string& pinyin = "") {
  auto profile = std::make_shared<UserProfile>();
  profile->set_uid(uid);
  profile->set_nick(nick);
  profile->set_nick_pinyin(pinyin);
  profile->set_dob(0);
  return profile;
}

// Each test has its own directory and manager. The table object is taken from the manager, so it
// exists only after Open has succeeded.
class UserProfileDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = std::make_shared<ContactDBManager>();
    DBErrorResult error;
    ASSERT_EQ(1, manager_->Open(dir_.Path("contact"), kKey, error)) << error.Description();
    table_ = manager_->user_profile_db();
  }
  // The flush has to come before Close, because a queued job that runs after Close finds no
  // connection and fails.
  void TearDown() override {
    FlushWrites();
    manager_->Close();
  }

  // Runs a write and waits for its one outcome.
  void Wait(Outcomes& outcome) {
    // Waiting for the first callback is not enough to prove there is only one. The flush lets the
    // queue run out, so a second report would show in the total.
    ASSERT_TRUE(outcome.done.WaitFor(1));
    ASSERT_TRUE(FlushWrites());
    EXPECT_EQ(1, outcome.total());
  }
  // Writes the profiles and insists on success. A failing ASSERT leaves only this helper, not the
  // calling test.
  void Merge(const std::list<UserProfilePtr>& profiles, bool light = false) {
    Outcomes outcome;
    if (light)
      table_->BulkMergeUserLight(profiles, outcome.OnSuccess(), outcome.OnFailure());
    else
      table_->BulkMergeUser(profiles, outcome.OnSuccess(), outcome.OnFailure());
    Wait(outcome);
    ASSERT_EQ(1, outcome.successes) << (outcome.failures.empty() ? "" : outcome.failures[0].Description());
  }
  // Raw SQL on the writer, for rows the writes would never make.
  void Exec(const std::string& sql) {
    Outcomes outcome;
    manager_->ExecAsyncSql(sql, outcome.OnSuccess(), outcome.OnFailure());
    Wait(outcome);
    ASSERT_EQ(1, outcome.successes);
  }
  // quote() returns the value as an SQL literal, so text comes in single quotes, an integer bare,
  // and empty text as '' rather than NULL. Table and column names cannot be bound and are joined
  // into the statement. The result is "" if the uid has no row.
  std::string Column(const char* table, int64_t uid, const char* column) {
    std::string text;
    DBErrorResult error;
    manager_->QuerySync(
        [&](DBManager::DBPtr db) {
          SQLiteCpp::Statement statement(*db,
                                         std::string("SELECT quote(") + column + ") FROM " + table + " WHERE uid = ?");
          statement.bind(1, static_cast<int64_t>(uid));
          if (statement.executeStep())
            text = statement.getColumn(0).getString();
        },
        error);
    return text;
  }
  std::vector<int64_t> Uids(const std::list<UserProfilePtr>& profiles) {
    std::vector<int64_t> uids;
    for (const UserProfilePtr& profile : profiles)
      uids.push_back(profile->uid());
    return uids;
  }

  // Declared first and so destroyed last, after the table object and the manager that use files in
  // it.
  TempDir dir_;
  std::shared_ptr<ContactDBManager> manager_;
  UserProfileDBPtr table_;
};

TEST_F(UserProfileDBTest, MergedProfileReadsBackFieldByField) {
  auto profile = Profile(1001, "Nick", "nick");
  profile->set_type(3);
  profile->set_tag(4);
  profile->set_avatar_media_id("@media");
  profile->set_gender("F");
  profile->set_city("City");
  profile->set_state_code("ST");
  profile->set_mobile("13800000000");
  profile->set_dob(19900101);
  profile->set_labels({"a", "b"});
  profile->set_is_data_completed(true);
  profile->set_is_active(true);
  profile->set_real_name("Real");
  profile->set_extension("{\"employeeCode\":\"7\"}");
  profile->set_nick_alpha("N");
  profile->set_is_org_user(true);
  profile->set_alias("Al");
  profile->set_alias_pinyin("al");
  profile->set_vonmir_id("vid");
  profile->set_email("n@example.org");
  auto org = std::make_shared<AuthOrg>();
  org->set_org_id("7");
  org->set_org_name("Office");
  org->set_logo_media_id("logo");
  org->set_vipLevel(2);
  // The null entry is skipped on writing: the stored array below has one element.
  profile->set_auth_orgs({org, nullptr});
  profile->set_active_time(123456789012);
  profile->set_status(1);
  profile->set_org_email("o@example.org");
  profile->set_org_info(org);
  // The ids are stored as JSON strings, not numbers, and converted back on reading.
  profile->set_orgId_list({1001, -2});
  auto settings = std::make_shared<UserProfileSettings>();
  // Only one flag is changed, yet the stored object holds both, with the other at its default of
  // true.
  settings->set_tag_title_on(false);
  profile->set_settings(settings);
  profile->set_org_Info_str("Office / Dept");
  profile->set_domainCode("dc");
  profile->set_domainTag("dt");

  Outcomes outcome;
  ASSERT_EQ(1, table_->MergeUser(profile, outcome.OnSuccess(), outcome.OnFailure()));
  Wait(outcome);
  ASSERT_EQ(1, outcome.successes);

  // The JSON columns as stored.
  EXPECT_EQ("'[\"a\",\"b\"]'", Column(UserProfileTable::TABLE_NAME, 1001, "labels"));
  EXPECT_EQ("'[{\"logoMediaId\":\"logo\",\"orgId\":\"7\",\"orgName\":\"Office\"}]'",
            Column(UserProfileTable::TABLE_NAME, 1001, "authOrg"));
  EXPECT_EQ("'[\"1001\",\"-2\"]'", Column(UserProfileTable::TABLE_NAME, 1001, "orgIdList"));
  EXPECT_EQ("'{\"showOrgToAll\":true,\"tagTitleOn\":false}'", Column(UserProfileTable::TABLE_NAME, 1001, "settings"));
  EXPECT_EQ("3", Column(UserProfileTable::TABLE_NAME, 1001, "profileType"));
  // The dob goes into modifyTime, which explains why the profile read back has no dob.
  EXPECT_EQ("19900101", Column(UserProfileTable::TABLE_NAME, 1001, "modifyTime"));

  // The three lookups differ only in the column they search, so each has to fill the same fields
  // from the same row.
  struct Lookup {
    const char* name;
    std::function<int64_t(UserProfilePtr&, DBErrorResult&)> read;
  } lookups[] = {
      {"uid", [this](UserProfilePtr& p, DBErrorResult& e) { return table_->QueryUser(1001, p, e); }},
      {"email", [this](UserProfilePtr& p, DBErrorResult& e) { return table_->QueryUser("n@example.org", p, e); }},
      {"mobile",
       [this](UserProfilePtr& p, DBErrorResult& e) { return table_->QueryUserByMobile("13800000000", p, e); }},
  };
  for (const Lookup& lookup : lookups) {
    SCOPED_TRACE(lookup.name);
    UserProfilePtr read;
    DBErrorResult error;
    ASSERT_EQ(1, lookup.read(read, error));
    ASSERT_TRUE(read);
    EXPECT_EQ(1001, read->uid());
    EXPECT_EQ(4, read->tag());
    EXPECT_EQ("@media", read->avatar_media_id());
    EXPECT_EQ("", read->avatar_url());
    EXPECT_EQ("Nick", read->nick());
    EXPECT_EQ("nick", read->nick_pinyin());
    EXPECT_EQ("Al", read->alias());
    EXPECT_EQ("al", read->alias_pinyin());
    EXPECT_EQ("F", read->gender());
    EXPECT_EQ("City", read->city());
    EXPECT_EQ("ST", read->state_code());
    EXPECT_EQ(std::vector<std::string>({"a", "b"}), read->labels());
    ASSERT_EQ(1u, read->auth_orgs().size());
    EXPECT_EQ("7", read->auth_orgs()[0]->org_id());
    // The level was set to 2, but the authOrg column does not store it, so it reads as the default
    // -1. The orgInfo column does keep it, as checked further down.
    EXPECT_EQ(-1, read->auth_orgs()[0]->vipLevel());
    EXPECT_TRUE(read->is_data_completed());
    EXPECT_TRUE(read->is_org_user());
    EXPECT_TRUE(read->is_active());
    EXPECT_EQ("Real", read->real_name());
    EXPECT_EQ(3, read->user_type());
    EXPECT_EQ("{\"employeeCode\":\"7\"}", read->extension());
    EXPECT_EQ("N", read->nick_alpha());
    EXPECT_EQ("n@example.org", read->email());
    EXPECT_EQ(123456789012, read->active_time());
    EXPECT_EQ(1, read->status());
    EXPECT_EQ("o@example.org", read->org_email());
    ASSERT_TRUE(read->org_info());
    EXPECT_EQ("Office", read->org_info()->org_name());
    EXPECT_EQ(2, read->org_info()->vipLevel());
    EXPECT_EQ(std::vector<int64_t>({1001, -2}), read->orgId_list());
    ASSERT_TRUE(read->settings());
    EXPECT_TRUE(read->settings()->show_org_to_all());
    EXPECT_FALSE(read->settings()->tag_title_on());
    EXPECT_EQ("Office / Dept", read->org_Info_str());
    EXPECT_EQ("dc", read->domainCode());
    EXPECT_EQ("dt", read->domainTag());
    // Written but not read back.
    EXPECT_EQ(-1, read->dob());
    EXPECT_EQ("", read->vonmir_id());
  }
}

TEST_F(UserProfileDBTest, EmptyListsAndMissingObjectsStoreEmptyTextAndReadBackWithDefaults) {
  Merge({Profile(5)});
  for (const char* column : {"labels", "authOrg", "orgInfo", "orgIdList", "settings"})
    EXPECT_EQ("''", Column(UserProfileTable::TABLE_NAME, 5, column)) << column;
  UserProfilePtr read;
  DBErrorResult error;
  ASSERT_EQ(1, table_->QueryUser(5, read, error));
  // Empty text still yields an object with default values, so the reader gets no null pointer for
  // org_info or settings here.
  ASSERT_TRUE(read->org_info());
  EXPECT_EQ(-1, read->org_info()->vipLevel());
  ASSERT_TRUE(read->settings());
  EXPECT_TRUE(read->settings()->show_org_to_all());
  EXPECT_TRUE(read->settings()->tag_title_on());
}

TEST_F(UserProfileDBTest, MalformedJsonColumnsReadAsEmptyOrBestEffort) {
  // Inserted as raw SQL because the normal write builds its JSON itself and could not produce
  // these values.
  Exec(
      "INSERT INTO tbuser_profile_v2(uid, modifyTime, labels, orgIdList, authOrg, orgInfo, settings, isActive) "
      "VALUES(9, 0, '[\"a\",1]', '[\"12\",\"x\",3,\"-4y\"]', '[{\"orgId\":\"7\"},5,{\"orgName\":1}]', '{bad', "
      "'[true]', 2)");
  UserProfilePtr read;
  DBErrorResult error;
  ASSERT_EQ(1, table_->QueryUser(9, read, error));
  ASSERT_TRUE(read);
  // An element that is not a string keeps its place as empty text, so ["a",1] gives "a" and "".
  EXPECT_EQ(std::vector<std::string>({"a", ""}), read->labels());
  // Strings are read up to the first character that isn't part of a number: "12" gives 12, "x"
  // gives 0 and "-4y" gives -4. The bare 3 is not a string and also gives 0.
  EXPECT_EQ(std::vector<int64_t>({12, 0, 0, -4}), read->orgId_list());
  // The 5 is not an object and is dropped, while the object with a numeric orgName stays, with an
  // empty name.
  ASSERT_EQ(2u, read->auth_orgs().size());
  EXPECT_EQ("7", read->auth_orgs()[0]->org_id());
  EXPECT_EQ("", read->auth_orgs()[0]->org_name());
  EXPECT_EQ("", read->auth_orgs()[1]->org_name());
  // Neither the broken text in orgInfo nor the array in settings is a usable object, so both fall
  // back to defaults.
  EXPECT_EQ(-1, read->org_info()->vipLevel());
  EXPECT_TRUE(read->settings()->tag_title_on());
  EXPECT_FALSE(read->is_active());  // only exactly 1 counts
}

TEST_F(UserProfileDBTest, SingleRowReadThatFindsNothingLeavesTheCallersPointer) {
  UserProfilePtr kept = Profile(77);
  UserProfilePtr none;
  DBErrorResult error;
  // Finding no row is a success and leaves the pointer as it was. A caller who reuses a pointer
  // would take the old profile for a result, so it should start out null.
  EXPECT_EQ(1, table_->QueryUser(1, kept, error));
  EXPECT_EQ(77, kept->uid());
  EXPECT_EQ(1, table_->QueryUserLight(1, none, error));
  EXPECT_FALSE(none);
}

TEST_F(UserProfileDBTest, IdListsAreReadInBatchesOfAHundredEachSortedByPinyin) {
  // uid 1 gets "p999" and uid 250 gets "p750". Every pinyin has three digits, so text order equals
  // number order.
  std::list<UserProfilePtr> profiles;
  // Pinyin runs against the uid, so each batch comes back reversed.
  for (int64_t uid = 1; uid <= 250; ++uid)
    profiles.push_back(Profile(uid, "n", "p" + std::to_string(1000 - uid)));
  Merge(profiles);
  Merge(profiles, /*light=*/true);

  std::vector<int64_t> ids;
  for (int64_t uid = 1; uid <= 250; ++uid)
    ids.push_back(uid);
  // The sort applies within a batch, not to the whole result: 100 down to 1, then 200 down to 101,
  // then 250 down to 201. One sort over everything would have started with 250.
  std::vector<int64_t> expected;
  for (int64_t uid = 100; uid >= 1; --uid)
    expected.push_back(uid);
  for (int64_t uid = 200; uid >= 101; --uid)
    expected.push_back(uid);
  for (int64_t uid = 250; uid >= 201; --uid)
    expected.push_back(uid);

  for (bool light : {false, true}) {
    SCOPED_TRACE(light ? "light" : "full");
    // The list starts with an entry to show that reads append to it and do not clear it, which
    // gives 251.
    std::list<UserProfilePtr> read = {Profile(-5)};
    DBErrorResult error;
    ASSERT_EQ(1, light ? table_->QueryUserLight(ids, read, error) : table_->QueryUser(ids, read, error));
    ASSERT_EQ(251u, read.size());
    EXPECT_EQ(-5, read.front()->uid());
    read.pop_front();
    EXPECT_EQ(expected, Uids(read));
  }

  // An id in two batches comes twice; ids without a row add nothing.
  std::vector<int64_t> repeated(ids);
  // Index 150 falls in the second batch and replaces id 151, while id 5 is still at index 4 in the
  // first batch.
  repeated[150] = 5;
  repeated.push_back(9999);
  std::list<UserProfilePtr> read;
  DBErrorResult error;
  ASSERT_EQ(1, table_->QueryUser(repeated, read, error));
  // There are 251 ids, and all but 9999 find a row. Row 5 is counted twice, since duplicates are
  // not removed across batches.
  EXPECT_EQ(250u, read.size());
}

TEST_F(UserProfileDBTest, EmailListsAreReadAndEmptyListsRefused) {
  auto a = Profile(1, "a", "b");
  a->set_email("a@example.org");
  auto b = Profile(2, "b", "a");
  b->set_email("b@example.org");
  Merge({a, b});
  std::list<UserProfilePtr> read;
  DBErrorResult error;
  ASSERT_EQ(
      1, table_->QueryUser(std::vector<std::string>{"a@example.org", "b@example.org", "c@example.org"}, read, error));
  // Sorted by pinyin, where "a" belongs to uid 2. The address without a row adds nothing and is no
  // error.
  EXPECT_EQ(std::vector<int64_t>({2, 1}), Uids(read));

  // Filled with values of its own, so the check below can tell that a refused call writes nothing
  // into it. The return value is the only sign of the refusal.
  DBErrorResult untouched(7, "kept", 7);
  EXPECT_EQ(-1, table_->QueryUser(std::vector<std::string>{}, read, untouched));
  EXPECT_EQ(-1, table_->QueryUser(std::vector<int64_t>{}, read, untouched));
  EXPECT_EQ(-1, table_->QueryUser(std::vector<int64_t>{}, "k", read, untouched));
  EXPECT_EQ(7, untouched.code());
  EXPECT_EQ(2u, read.size());
}

TEST_F(UserProfileDBTest, KeywordMatchesNickOrPinyinAndGivesTheFirstByAlphaThenPinyin) {
  // By alpha the rows run 5, 4, 2, 6, 3, 1. The query returns at most one row, so each expected
  // list holds the first match in that order.
  struct Row {
    int64_t uid;
    const char* nick;
    const char* pinyin;
    const char* alpha;
  } rows[] = {
      {1, "Zhang Wei", "zhangwei", "zw"},  {2, "Li Wei", "liwei", "lw"}, {3, "O'Brien", "obrien", "ob"},
      {4, "100% sure", "baifenbai", "bf"}, {5, "a_b", "ab", "ab2"},      {6, "Wang", "wang", "wa"},
  };
  std::list<UserProfilePtr> profiles;
  for (const Row& row : rows) {
    auto profile = Profile(row.uid, row.nick, row.pinyin);
    profile->set_nick_alpha(row.alpha);
    profiles.push_back(profile);
  }
  Merge(profiles);
  const std::vector<int64_t> all = {1, 2, 3, 4, 5, 6};
  struct Case {
    std::vector<int64_t> ids;
    const char* keyword;
    std::vector<int64_t> expected;
  } cases[] = {
      {all, "Wei", {2}},                        // on nick, first by alpha: lw before zw
      {{1}, "Wei", {1}},  {all, "zhang", {1}},  // on pinyin, without a trailing space
      {all, "'", {3}},                          // a quote is text, not syntax
      {all, "100%", {4}},                       // the keyword's own "%" is a wildcard
      {all, "%", {5}},    {all, "a_", {5}},     // "%" alone matches every nick, "_" any one character
      {all, "x%", {}},    {all, "", {5}},       // no keyword: the ids alone, first by alpha
      {{6, 1}, "", {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    std::list<UserProfilePtr> read;
    DBErrorResult error;
    ASSERT_EQ(1, table_->QueryUser(c.ids, c.keyword, read, error));
    // -1 is the code of a fresh DBErrorResult, so the read reported no error, even where nothing
    // matched.
    EXPECT_EQ(-1, error.code()) << error.Description();
    EXPECT_EQ(c.expected, Uids(read));
  }
}

TEST_F(UserProfileDBTest, ListUserGivesAtMostTheFirstRowOfEachTable) {
  Merge({Profile(1), Profile(2)});
  Merge({Profile(3)}, /*light=*/true);
  std::list<UserProfilePtr> full, light;
  DBErrorResult error;
  EXPECT_EQ(1, table_->ListUser(full, light, error));
  // Two full rows exist but one comes back. Which of them it is stays open, so only the count is
  // checked.
  EXPECT_EQ(1u, full.size());
  EXPECT_EQ(std::vector<int64_t>({3}), Uids(light));
}

TEST_F(UserProfileDBTest, ReadsWithoutAManagerOrReaderFail) {
  UserProfilePtr read;
  std::list<UserProfilePtr> list;
  DBErrorResult error;
  // Closing the table object alone makes its reads fail while the manager stays open, and Open
  // makes them work again.
  table_->Close();
  EXPECT_EQ(-1, table_->QueryUser(1, read, error));
  EXPECT_EQ(-1, table_->QueryUser(std::vector<int64_t>{1}, list, error));
  table_->Open();
  EXPECT_EQ(1, table_->QueryUser(1, read, error));

  // This manager was never opened. The table object can still be built on it, and the read then
  // fails with a code and reason rather than just a result.
  auto unopened = std::make_shared<DBManager>();
  auto orphan = std::make_shared<UserProfileDB>(unopened);
  EXPECT_EQ(-1, orphan->QueryUser(1, read, error));
  EXPECT_EQ(306, error.code());
  EXPECT_EQ("db or reader isn't opened!", error.reason());
}

TEST_F(UserProfileDBTest, RejectedInputFailsAtOnceWith306) {
  // Each case is turned down before anything is posted, and the failure callback has already run
  // when the call returns. For an update, uid 0 counts as missing.
  struct Case {
    const char* name;
    std::function<int64_t(Outcomes&)> write;
    const char* reason;
  } cases[] = {
      {"merge", [this](Outcomes& o) { return table_->MergeUser(nullptr, o.OnSuccess(), o.OnFailure()); },
       "contact is empty!"},
      {"bulk", [this](Outcomes& o) { return table_->BulkMergeUser({}, o.OnSuccess(), o.OnFailure()); },
       "contact is empty!"},
      {"bulk light", [this](Outcomes& o) { return table_->BulkMergeUserLight({}, o.OnSuccess(), o.OnFailure()); },
       "contact is empty!"},
      {"update", [this](Outcomes& o) { return table_->UpdateUser(0, ContentValues(), o.OnSuccess(), o.OnFailure()); },
       "open_id is empty!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcomes outcome;
    EXPECT_EQ(-1, c.write(outcome));
    ASSERT_EQ(1u, outcome.failures.size());  // before the call returned
    EXPECT_EQ(306, outcome.failures[0].code());
    EXPECT_EQ(c.reason, outcome.failures[0].reason());
    EXPECT_EQ(-1, outcome.failures[0].extended_code());
    // Flushed to prove that the refused call left no job behind that would report a second time.
    ASSERT_TRUE(FlushWrites());
    EXPECT_EQ(1, outcome.total());
  }
}

TEST_F(UserProfileDBTest, BulkMergeIsOneTransactionThatRollsBackWhole) {
  // The trigger refuses only the middle profile. The first insert has succeeded by then and has to
  // be undone, and the third must not be stored either.
  Exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON tbuser_profile_v2 WHEN NEW.uid = 2 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  Outcomes outcome;
  ASSERT_EQ(1, table_->BulkMergeUser({Profile(1), Profile(2), Profile(3)}, outcome.OnSuccess(), outcome.OnFailure()));
  Wait(outcome);
  EXPECT_EQ(0, outcome.successes);
  ASSERT_EQ(1u, outcome.failures.size());
  EXPECT_EQ(19, outcome.failures[0].code());  // SQLITE_CONSTRAINT
  EXPECT_EQ("refused", outcome.failures[0].reason());
  std::list<UserProfilePtr> read;
  DBErrorResult error;
  ASSERT_EQ(1, table_->QueryUser(std::vector<int64_t>{1, 2, 3}, read, error));
  EXPECT_TRUE(read.empty());
}

TEST_F(UserProfileDBTest, BulkMergeWithAnEmptyFirstEntryStoresNothing) {
  Outcomes outcome;
  // A list that is not empty passes the check made at the call, even if its first entry is null.
  // The failure comes later from the database as a constraint error, and the valid second profile
  // is lost with it.
  table_->BulkMergeUser({nullptr, Profile(1)}, outcome.OnSuccess(), outcome.OnFailure());
  Wait(outcome);
  ASSERT_EQ(1u, outcome.failures.size());
  EXPECT_EQ(19, outcome.failures[0].code());
  UserProfilePtr read;
  DBErrorResult error;
  table_->QueryUser(1, read, error);
  EXPECT_FALSE(read);
}

TEST_F(UserProfileDBTest, MergeReplacesTheWholeRowAndLaterEntriesWin) {
  auto first = Profile(1, "first");
  first->set_email("first@example.org");
  Merge({first, Profile(1, "second")});
  UserProfilePtr read;
  DBErrorResult error;
  ASSERT_EQ(1, table_->QueryUser(1, read, error));
  EXPECT_EQ("second", read->nick());
  // The second profile has no email. An update of the existing row might have kept the first
  // one's, but a merge writes the whole row anew.
  EXPECT_EQ("", read->email());
  UserProfilePtr light;
  table_->QueryUserLight(1, light, error);
  EXPECT_FALSE(light);
}

TEST_F(UserProfileDBTest, UpdateSetsOnlyTheGivenColumns) {
  auto profile = Profile(1, "old");
  profile->set_alias("alias");
  Merge({profile});
  ContentValues values;
  values.setAsString(UserProfileTable::NAME_NICK, "new");
  // Only these two columns are named. The alias set before must survive, which a merge would have
  // overwritten.
  values.setAsInt32(UserProfileTable::NAME_STATUS, 5);
  Outcomes outcome;
  ASSERT_EQ(1, table_->UpdateUser(1, values, outcome.OnSuccess(), outcome.OnFailure()));
  Wait(outcome);
  EXPECT_EQ(1, outcome.successes);
  UserProfilePtr read;
  DBErrorResult error;
  table_->QueryUser(1, read, error);
  EXPECT_EQ("new", read->nick());
  EXPECT_EQ(5, read->status());
  EXPECT_EQ("alias", read->alias());

  // With a valid uid the update is accepted and posted even without columns. The failure arrives
  // through the callback when the job runs, with code 1, SQLite's general error.
  Outcomes empty;
  ASSERT_EQ(1, table_->UpdateUser(1, ContentValues(), empty.OnSuccess(), empty.OnFailure()));
  Wait(empty);
  ASSERT_EQ(1u, empty.failures.size());
  EXPECT_EQ(1, empty.failures[0].code());
}

TEST_F(UserProfileDBTest, DeletesByUidByEmailAndAllLeaveTheLightTable) {
  auto a = Profile(1);
  a->set_email("a@example.org");
  // uid 0 is stored and deleted like any other id here, although UpdateUser refuses it.
  Merge({a, Profile(2), Profile(3), Profile(0)});
  Merge({Profile(1)}, /*light=*/true);
  // The lambda returns nothing, since a gtest ASSERT can only be used in a void function.
  auto run = [this](std::function<int64_t(Outcomes&)> write) {
    Outcomes outcome;
    ASSERT_EQ(1, write(outcome));
    Wait(outcome);
    EXPECT_EQ(1, outcome.successes);
  };
  // Counts the rows left among the four uids: 4 at first, then 3, 2, 1 and 0 after the deletes.
  auto count = [this] {
    std::list<UserProfilePtr> read;
    DBErrorResult error;
    table_->QueryUser(std::vector<int64_t>{0, 1, 2, 3}, read, error);
    return Uids(read).size();
  };
  run([this](Outcomes& o) { return table_->DeleteUser(2, o.OnSuccess(), o.OnFailure()); });
  EXPECT_EQ(3u, count());
  run([this](Outcomes& o) { return table_->DeleteUser(0, o.OnSuccess(), o.OnFailure()); });
  EXPECT_EQ(2u, count());
  run([this](Outcomes& o) { return table_->DeleteUser("a@example.org", o.OnSuccess(), o.OnFailure()); });
  EXPECT_EQ(1u, count());
  run([this](Outcomes& o) { return table_->DeleteAllUser(o.OnSuccess(), o.OnFailure()); });
  EXPECT_EQ(0u, count());
  // The light row with uid 1 was in the other table all along, so neither the delete by email nor
  // the delete of all profiles may reach it.
  UserProfilePtr light;
  DBErrorResult error;
  table_->QueryUserLight(1, light, error);
  EXPECT_TRUE(light);
}

TEST_F(UserProfileDBTest, WriteThatTimesOutReportsOnceAndIsNotStored) {
  Merge({Profile(7)});
  // Set only after the first merge, so that one still runs with the normal timeout.
  table_->set_write_timeout_milliseconds(1);
  Outcomes outcome;
  {
    // While the hold lasts, the posted job cannot start and the 1 ms runs out. The wait has to
    // stay inside this scope, because releasing the hold earlier could let the write finish in
    // time.
    FileThreadHold hold;
    ASSERT_EQ(1, table_->MergeUser(Profile(1), outcome.OnSuccess(), outcome.OnFailure()));
    ASSERT_TRUE(outcome.done.WaitFor(1));
  }
  // The late job gets its turn now. It must neither store the row nor report again.
  ASSERT_TRUE(FlushWrites());
  EXPECT_EQ(0, outcome.successes);
  ASSERT_EQ(1u, outcome.failures.size());
  const DBErrorResult& timed_out = outcome.failures[0];
  EXPECT_EQ(562, timed_out.code());
  EXPECT_EQ("timeout", timed_out.reason());
  EXPECT_EQ(DBOPS_MERGE, timed_out.ops_type());
  EXPECT_EQ(UserProfileTable::TABLE_NAME, timed_out.table_name());
  EXPECT_EQ(1, timed_out.table_row_count());
  // The name comes from __func__, which inside a lambda is "operator()".
  EXPECT_EQ("operator()", timed_out.func());
  UserProfilePtr read;
  DBErrorResult error;
  table_->QueryUser(1, read, error);
  EXPECT_FALSE(read);
}

TEST_F(UserProfileDBTest, JobThatFindsNoConnectionReportsFailureOnce) {
  Outcomes outcome;
  {
    FileThreadHold hold;
    ASSERT_EQ(1, table_->MergeUser(Profile(1), outcome.OnSuccess(), outcome.OnFailure()));
    // Closes the manager while the write is still queued, so the job starts after the hold ends
    // and finds no connection.
    manager_->Close();
  }
  ASSERT_TRUE(outcome.done.WaitFor(1));
  ASSERT_TRUE(FlushWrites());
  EXPECT_EQ(1, outcome.total());
  ASSERT_EQ(1u, outcome.failures.size());
  EXPECT_EQ(306, outcome.failures[0].code());

  // The closed table object now refuses writes at once, by its result alone.
  Outcomes refused;
  // Closing the manager closed its table object too. Unlike rejected input, this refusal calls
  // neither callback, so a caller has to look at the result.
  EXPECT_EQ(-1, table_->DeleteAllUser(refused.OnSuccess(), refused.OnFailure()));
  EXPECT_EQ(0, refused.total());
}

TEST_F(UserProfileDBTest, PostedWriteKeepsItsTableObjectAlive) {
  auto table = std::make_shared<UserProfileDB>(manager_);
  std::weak_ptr<UserProfileDB> watch = table;
  Outcomes outcome;
  {
    FileThreadHold hold;
    ASSERT_EQ(1, table->MergeUser(Profile(11), outcome.OnSuccess(), outcome.OnFailure()));
    // Drops the test's only reference. The object lives on because the queued job holds one of its
    // own; without it, the job would run on a destroyed table.
    table.reset();
    EXPECT_FALSE(watch.expired());
  }
  ASSERT_TRUE(outcome.done.WaitFor(1));
  EXPECT_EQ(1, outcome.successes);
  UserProfilePtr read;
  DBErrorResult error;
  // Read through the fixture's table object, which uses the same manager and so sees the same
  // rows.
  table_->QueryUser(11, read, error);
  EXPECT_TRUE(read);
}

}  // namespace
}  // namespace biz
