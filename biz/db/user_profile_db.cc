/*
 * Reads and writes user profiles in two SQLite tables with the same columns, a full one and a
 * light one. A read goes through RunQuery to a reader connection, where SelectRows prepares, binds
 * and steps one select and turns its rows into profiles. A write is packed as a job by PostWrite,
 * handed to the manager with a time limit, and answers through its success or failure callback.
 * List-like members are stored as JSON text, so each has a pair of converters that must agree on
 * the format. Statements get their values through numbered markers, so marker order and bind order
 * have to match.
 */
#include "biz/db/user_profile_db.h"

#include <algorithm>
#include <utility>

#include "SQLiteCpp/SQLiteCpp.h"
#include "base/json/json_reader.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/values.h"
#include "biz/db/db_sql_format.h"
#include "biz/db/user_profile_table.h"

namespace biz {

namespace {

using T = UserProfileTable;

// Passed as the limit: offset 0, then a count of 1.
const char kLimitOne[] = " 0, 1 ";
const char kOperatorFunc[] = "operator()";

// The condition for one column; its value is bound by the caller as a parameter and never becomes
// part of the SQL text.
std::string Equal(const char* column) {
  return std::string(column) + SQL::WHERE_EQUAL;
}

// column " in ( " ? , ? ... " ) ", one marker per value.
std::string InList(const char* column, size_t count) {
  // With "uid" and a count of 2 the text is "uid in (  ?  ,  ?  ) ". The closing bracket comes
  // with the last marker, so a count of 0 would leave it open; callers turn empty lists away
  // first.
  std::string where = std::string(column) + " in ( ";
  for (size_t i = 0; i < count; ++i)
    where += i + 1 < count ? " ?  , " : " ?  ) ";
  return where;
}

// The keyword as a LIKE pattern: its own "%" and "_" stay wildcards.
std::string ContainsPattern(const std::string& keyword) {
  // The percent signs on both sides let the keyword match anywhere in the text: "an" becomes
  // "%an%".
  return "%" + keyword + "%";
}

// A NULL column reads as an empty string, so a profile does not tell NULL from empty text.
std::string Text(SQLiteCpp::Statement& statement, const char* column) {
  SQLiteCpp::Column value = statement.getColumn(column);
  return value.isNull() ? std::string() : value.getString();
}

// A flag counts only when it is exactly 1.
bool Flag(SQLiteCpp::Statement& statement, const char* column) {
  // SQLite reads NULL as 0 here, so an unset flag is false.
  return statement.getColumn(column).getInt64() == 1;
}

// Gives null for empty text, for malformed JSON and for JSON that is not a list. The callers take
// null as "nothing to append".
std::unique_ptr<base::ListValue> ReadList(const std::string& json) {
  if (json.empty())
    return nullptr;
  return base::ListValue::From(base::JSONReader::Read(json));
}

}  // namespace

UserProfileDB::UserProfileDB(std::shared_ptr<DBManager> db_manager) : BaseDB(std::move(db_manager)) {}

UserProfileDB::~UserProfileDB() = default;

// ---- Reads ------------------------------------------------------------------------------------------

int64_t UserProfileDB::RunQuery(const std::function<void(SQLiteCpp::Database&)>& job, DBErrorResult& error) {
  // The local pointer keeps the manager alive for the whole call. The lambda below holds `job` by
  // reference, so it is valid only while this call is running.
  DBManagerPtr manager = GetDBmanager();
  if (!manager)
    return -1;
  return manager->QuerySync([&job](DBManager::DBPtr db) { job(*db); }, error);
}

// Shared by the single-row and the list reads. `bind` must fill the markers in the order in which
// `where` has them. Rows go to `sink` one by one, so those delivered before a failure stay with
// the caller. Only SQLite exceptions are caught here; others pass through.
bool UserProfileDB::SelectRows(SQLiteCpp::Database& db, const std::string& table, const std::string& where,
                               const std::string& order_by, const std::string& limit, const Binder& bind,
                               const RowSink& sink, DBErrorResult& error) {
  try {
    SQLiteCpp::Statement statement(db, DBSQLFormat::BuildQueryTableSql(table, T::columns, where, order_by, limit));
    // Binding has to come before the first step, since SQLite refuses new values on a statement
    // that is already running.
    bind(statement);
    // Each step moves to the next row and returns false after the last one. The profile is built
    // before the next step, because column values belong to the current row.
    while (statement.executeStep())
      sink(BuildUserProfile(statement));
  } catch (const SQLiteCpp::Exception& e) {
    // The code, message and extended code are copied into `error` first, since the log line and
    // the notification below are both made from it.
    error.SetResult(e.getErrorCode(), e.what(), e.getExtendedErrorCode());
    const std::string desc = error.Description();
    LOG(ERROR) << "ExecAsyncWithTimeout failed." << desc;
    NotifyDBException(error, {{"func", kOperatorFunc}, {"desc", desc}});
    return false;
  }
  return true;
}

// The sink is the one place that assigns `contact`, which is why a missing row leaves it alone.
// SelectRows' bool is not needed here, as nothing follows it; a failure is described in `error`.
int64_t UserProfileDB::QueryOne(const std::string& table, const char* column, const Binder& bind,
                                UserProfilePtr& contact, DBErrorResult& error) {
  return RunQuery(
      [&](SQLiteCpp::Database& db) {
        // With no ordering given, the row returned is unspecified if several match. That cannot
        // happen for uid, whose index is unique, but it can for e-mail and mobile, whose indexes
        // are not.
        SelectRows(
            db, table, Equal(column), "", kLimitOne, bind,
            [&contact](const UserProfilePtr& profile) { contact = profile; }, error);
      },
      error);
}

// The cast selects the signed 64-bit bind, which is SQLite's own integer width.
int64_t UserProfileDB::QueryUser(UserId open_id, UserProfilePtr& contact, DBErrorResult& error) {
  return QueryOne(
      T::TABLE_NAME, T::NAME_UID, [open_id](SQLiteCpp::Statement& s) { s.bind(1, static_cast<int64_t>(open_id)); },
      contact, error);
}

// The same lookup by uid, made in the light table; neither lookup falls back to the other table.
int64_t UserProfileDB::QueryUserLight(UserId open_id, UserProfilePtr& contact, DBErrorResult& error) {
  return QueryOne(
      T::TABLE_LIGHT_NAME, T::NAME_UID,
      [open_id](SQLiteCpp::Statement& s) { s.bind(1, static_cast<int64_t>(open_id)); }, contact, error);
}

int64_t UserProfileDB::QueryUser(const std::string& email, UserProfilePtr& contact, DBErrorResult& error) {
  return QueryOne(
      T::TABLE_NAME, T::NAME_EMAIL, [&email](SQLiteCpp::Statement& s) { s.bind(1, email); }, contact, error);
}

int64_t UserProfileDB::QueryUserByMobile(const std::string& mobile, UserProfilePtr& contact, DBErrorResult& error) {
  return QueryOne(
      T::TABLE_NAME, T::NAME_MOBILE, [&mobile](SQLiteCpp::Statement& s) { s.bind(1, mobile); }, contact, error);
}

// Serves both int64 and string keys, relying on Statement::bind being overloaded for them. Sorting
// by nickPinyin is done by each statement, so with more than one batch the list is sorted within a
// batch but not as a whole. A key repeated inside one batch yields its row once, while one
// repeated in two batches yields it twice.
template <typename Key>
int64_t UserProfileDB::QueryInBatches(const std::string& table, const char* column, const std::vector<Key>& keys,
                                      const char* empty_reason, std::list<UserProfilePtr>& contacts,
                                      DBErrorResult& error) {
  // No valid "in" list can be written for zero keys, so the read stops before reaching the
  // manager.
  if (keys.empty()) {
    DBErrorResult rejected(kDBStorageErrorCode, empty_reason, -1);
    LOG(ERROR) << "ExecAsyncWithTimeout failed." << rejected.Description();
    return -1;
  }
  const std::string order_by = std::string(T::NAME_NICKPINYIN) + " " + SQL::ORDER_BY_ASC;
  const RowSink append = [&contacts](const UserProfilePtr& profile) { contacts.push_back(profile); };
  return RunQuery(
      [&](SQLiteCpp::Database& db) {
        // 250 keys make three statements, for keys 0 to 99, 100 to 199 and 200 to 249, with 100,
        // 100 and 50 markers.
        for (size_t begin = 0; begin < keys.size(); begin += QUERY_MAX_ROW) {
          // The cast gives std::min two arguments of one type. It also makes a temporary, so the
          // reference parameter does not need QUERY_MAX_ROW to have a definition of its own
          // outside the class.
          const size_t end = std::min(keys.size(), begin + static_cast<size_t>(QUERY_MAX_ROW));
          // Marker numbers restart at 1 in each batch: key 100, the first of the second batch,
          // goes to marker 1. The captured bounds are copies that belong to this batch.
          const Binder bind = [&keys, begin, end](SQLiteCpp::Statement& s) {
            for (size_t i = begin; i < end; ++i)
              s.bind(static_cast<int>(i - begin + 1), keys[i]);
          };
          // A failed batch ends the read; what earlier batches found stays delivered.
          if (!SelectRows(db, table, InList(column, end - begin), order_by, "", bind, append, error))
            return;
        }
      },
      error);
}

int64_t UserProfileDB::QueryUser(const std::vector<int64_t>& user_ids, std::list<UserProfilePtr>& contacts,
                                 DBErrorResult& error) {
  return QueryInBatches(T::TABLE_NAME, T::NAME_UID, user_ids, "user_ids is empty!", contacts, error);
}

int64_t UserProfileDB::QueryUserLight(const std::vector<int64_t>& user_ids, std::list<UserProfilePtr>& contacts,
                                      DBErrorResult& error) {
  return QueryInBatches(T::TABLE_LIGHT_NAME, T::NAME_UID, user_ids, "user_ids is empty!", contacts, error);
}

int64_t UserProfileDB::QueryUser(const std::vector<std::string>& user_emails, std::list<UserProfilePtr>& contacts,
                                 DBErrorResult& error) {
  return QueryInBatches(T::TABLE_NAME, T::NAME_EMAIL, user_emails, "user_emails is empty!", contacts, error);
}

// Unlike the other list reads this one is not batched, because ordering and limit must apply
// across all ids; batches would give a first row each. All ids therefore sit in one statement, and
// their number is bounded by SQLite's limit on bound parameters.
int64_t UserProfileDB::QueryUser(const std::vector<int64_t>& user_ids, const std::string& nick_keyword,
                                 std::list<UserProfilePtr>& contacts, DBErrorResult& error) {
  if (user_ids.empty()) {
    DBErrorResult rejected(kDBStorageErrorCode, "user_ids is empty!", -1);
    LOG(ERROR) << "ExecAsyncWithTimeout failed." << rejected.Description();
    return -1;
  }
  // The keyword is bound, never written into the statement.
  std::string where = InList(T::NAME_UID, user_ids.size());
  // An empty keyword adds no condition and no markers. The binder below repeats this test, and the
  // two must stay in step, or the markers and the bound values would differ in number.
  if (!nick_keyword.empty()) {
    where += std::string(" and (") + T::NAME_NICK + " like ? " + " or " + T::NAME_NICKPINYIN + " like ? )";
  }
  const std::string order_by =
      std::string(T::NAME_NICKALPHA) + " " + SQL::ORDER_BY_ASC + " , " + T::NAME_NICKPINYIN + SQL::ORDER_BY_ASC;
  // Ids come first, then the pattern twice, once for nick and once for nickPinyin. With three ids
  // and the keyword "an", markers 1 to 3 take the ids and markers 4 and 5 both take "%an%".
  const Binder bind = [&user_ids, &nick_keyword](SQLiteCpp::Statement& s) {
    int index = 0;
    for (int64_t id : user_ids)
      s.bind(++index, id);
    if (!nick_keyword.empty()) {
      const std::string pattern = ContainsPattern(nick_keyword);
      s.bind(++index, pattern);
      s.bind(++index, pattern);
    }
  };
  return RunQuery(
      [&](SQLiteCpp::Database& db) {
        SelectRows(
            db, T::TABLE_NAME, where, order_by, kLimitOne, bind,
            [&contacts](const UserProfilePtr& profile) { contacts.push_back(profile); }, error);
      },
      error);
}

int64_t UserProfileDB::ListUser(std::list<UserProfilePtr>& user_list, std::list<UserProfilePtr>& user_light_list,
                                DBErrorResult& error) {
  // SelectRows calls its binder without testing it, and calling an empty std::function throws. A
  // select without markers therefore needs a binder that does nothing.
  const Binder none = [](SQLiteCpp::Statement&) {};
  RunQuery(
      [&](SQLiteCpp::Database& db) {
        SelectRows(
            db, T::TABLE_NAME, "", "", kLimitOne, none,
            [&user_list](const UserProfilePtr& profile) { user_list.push_back(profile); }, error);
      },
      error);
  return RunQuery(
      [&](SQLiteCpp::Database& db) {
        SelectRows(
            db, T::TABLE_LIGHT_NAME, "", "", kLimitOne, none,
            [&user_light_list](const UserProfilePtr& profile) { user_light_list.push_back(profile); }, error);
      },
      error);
}

// Columns are looked up by name, so their position in the select does not matter, and the same
// code serves both tables. A name missing from the result throws a SQLite exception, which
// SelectRows catches.
UserProfilePtr UserProfileDB::BuildUserProfile(SQLiteCpp::Statement& statement) {
  auto profile = std::make_shared<UserProfile>();
  profile->set_uid(statement.getColumn(T::NAME_UID).getInt64());
  profile->set_tag(statement.getColumn(T::NAME_TAG).getInt());
  profile->set_avatar_media_id(Text(statement, T::NAME_ICONMEDIAID));
  profile->set_nick(Text(statement, T::NAME_NICK));
  profile->set_nick_pinyin(Text(statement, T::NAME_NICKPINYIN));
  profile->set_alias(Text(statement, T::NAME_ALIAS));
  profile->set_alias_pinyin(Text(statement, T::NAME_ALIASPINYIN));
  profile->set_gender(Text(statement, T::NAME_GENDER));
  profile->set_city(Text(statement, T::NAME_CITY));
  profile->set_state_code(Text(statement, T::NAME_STATECODE));
  profile->set_mobile(Text(statement, T::NAME_MOBILE));

  // The JSON converters append to their output, so each one is given a fresh vector.
  std::vector<std::string> labels;
  JsonToLabels(Text(statement, T::NAME_LABELS), labels);
  profile->set_labels(labels);
  std::vector<AuthOrgPtr> auth_orgs;
  JsonToAuthOrg(Text(statement, T::NAME_AUTH_ORG), auth_orgs);
  profile->set_auth_orgs(auth_orgs);

  profile->set_is_data_completed(Flag(statement, T::NAME_DATA_COMPLETE));
  profile->set_is_org_user(Flag(statement, T::NAME_IS_ORGUSER));
  profile->set_is_active(Flag(statement, T::NAME_IS_ACTIVE));
  profile->set_real_name(Text(statement, T::NAME_REAL_NAME));
  // The profile's type comes from the userType column; profileType is not read back.
  profile->set_type(statement.getColumn(T::NAME_USER_TYPE).getInt());
  profile->set_extension(Text(statement, T::NAME_EXTENSION));
  profile->set_nick_alpha(Text(statement, T::NAME_NICKALPHA));
  profile->set_email(Text(statement, T::NAME_EMAIL));
  profile->set_active_time(statement.getColumn(T::NAME_ACTIVE_TIME).getInt64());
  profile->set_status(statement.getColumn(T::NAME_STATUS).getInt());
  profile->set_org_email(Text(statement, T::NAME_ORG_EMAIL));

  // Always created, so a profile read back never lacks them.
  auto org_info = std::make_shared<AuthOrg>();
  org_info->FromJsonString(Text(statement, T::NAME_ORG_INFO));
  profile->set_org_info(org_info);
  // The ids are stored as a JSON list of strings; see JsonFromIdList for the reason.
  std::vector<int64_t> org_ids;
  JsonToIdList(Text(statement, T::NAME_ORG_IDLIST), org_ids);
  profile->set_orgId_list(org_ids);
  auto settings = std::make_shared<UserProfileSettings>();
  settings->FromJsonString(Text(statement, T::NAME_SETTINGS));
  profile->set_settings(settings);

  profile->set_org_Info_str(Text(statement, T::NAME_ORG_INFO_STR));
  profile->set_domainCode(Text(statement, T::NAME_DOMAIN_CODE));
  profile->set_domainTag(Text(statement, T::NAME_DOMAIN_TAG));
  return profile;
}

// Adds to `labels` and keeps what is already there.
void UserProfileDB::JsonToLabels(const std::string& json, std::vector<std::string>& labels) {
  const std::vector<std::string> read = VectorFromJson(json);
  labels.insert(labels.end(), read.begin(), read.end());
}

// Reads what JsonFromAuthOrg writes. The list [{"orgId":"7"}, 5] gives one organisation with id
// "7": the 5 is skipped because it is not an object, and the absent name and logo keep the
// defaults of a new AuthOrg.
void UserProfileDB::JsonToAuthOrg(const std::string& json, std::vector<AuthOrgPtr>& labels) {
  std::unique_ptr<base::ListValue> list = ReadList(json);
  if (!list)
    return;
  for (const auto& element : *list) {
    const base::DictionaryValue* object = nullptr;
    if (!element->GetAsDictionary(&object))
      continue;
    auto org = std::make_shared<AuthOrg>();
    // One string serves all three keys. Each setter runs only after its own successful GetString,
    // so text from an earlier key cannot slip into a later member.
    std::string text;
    if (object->GetString("orgId", &text))
      org->set_org_id(text);
    if (object->GetString("orgName", &text))
      org->set_org_name(text);
    if (object->GetString("logoMediaId", &text))
      org->set_logo_media_id(text);
    labels.push_back(org);
  }
}

// Each list element gives exactly one id, so positions are preserved even for unreadable elements:
// ["12", "x", 7] appends 12, 0 and 0. The last is 0 because a bare number is not a string.
void UserProfileDB::JsonToIdList(const std::string& json, std::vector<int64_t>& vecId) {
  std::unique_ptr<base::ListValue> list = ReadList(json);
  if (!list)
    return;
  for (const auto& element : *list) {
    std::string text;
    int64_t id = 0;
    // Best effort: the leading digits count ("12x" gives 12, "x" and non-strings give 0).
    if (element->GetAsString(&text))
      base::StringToInt64(text, &id);
    vecId.push_back(id);
  }
}

// ---- Writes -----------------------------------------------------------------------------------------

void UserProfileDB::BindConatct(SQLiteCpp::Statement& statement, const UserProfilePtr& contact) {
  if (!contact)
    return;
  // Each number is the ordinal of a column in UserProfileTable::columns, from which the replace
  // statement is built: 5 is nick, 23 is email. Adding, removing or moving a column means
  // renumbering here as well, because a shifted value would often be stored without an error.
  const UserProfile& p = *contact;
  statement.bind(1, static_cast<int64_t>(p.uid()));
  statement.bind(2, static_cast<int32_t>(p.user_type()));
  statement.bind(3, static_cast<int32_t>(p.tag()));
  statement.bind(4, p.avatar_media_id());
  statement.bind(5, p.nick());
  statement.bind(6, p.nick_pinyin());
  statement.bind(7, p.gender());
  statement.bind(8, p.city());
  statement.bind(9, p.state_code());
  statement.bind(10, p.mobile());
  statement.bind(11, static_cast<int64_t>(p.dob()));
  statement.bind(12, JsonFromLabels(p.labels()));
  // Flags are written as 1 or 0, which fits Flag, where nothing but 1 reads as true.
  statement.bind(13, p.is_data_completed() ? 1 : 0);
  statement.bind(14, p.is_active() ? 1 : 0);
  statement.bind(15, p.real_name());
  statement.bind(16, static_cast<int32_t>(p.user_type()));
  statement.bind(17, p.extension());
  statement.bind(18, p.nick_alpha());
  statement.bind(19, p.is_org_user() ? 1 : 0);
  statement.bind(20, p.alias());
  statement.bind(21, p.alias_pinyin());
  statement.bind(22, p.vonmir_id());
  statement.bind(23, p.email());
  statement.bind(24, JsonFromAuthOrg(p.auth_orgs()));
  statement.bind(25, static_cast<int64_t>(p.active_time()));
  statement.bind(26, static_cast<int32_t>(p.status()));
  statement.bind(27, p.org_email());
  statement.bind(28, JsonFromOrgInfo(p.org_info()));
  statement.bind(29, JsonFromIdList(p.orgId_list()));
  statement.bind(30, JsonFromSettings(p.settings()));
  statement.bind(31, p.org_Info_str());
  statement.bind(32, p.domainCode());
  statement.bind(33, p.domainTag());
}

std::string UserProfileDB::JsonFromLabels(const std::vector<std::string>& labels) {
  return VectorToJson(labels);
}

// The three keys must be spelled as in JsonToAuthOrg, since a key it does not find is silently
// left unset.
std::string UserProfileDB::JsonFromAuthOrg(const std::vector<AuthOrgPtr>& labels) {
  // No organisations are stored as empty text rather than "[]"; ReadList turns that back into no
  // entries.
  if (labels.empty())
    return std::string();
  base::ListValue list;
  for (const AuthOrgPtr& org : labels) {
    // Null entries are dropped, so the stored list can be shorter than the one passed in.
    if (!org)
      continue;
    auto object = std::make_unique<base::DictionaryValue>();
    object->SetString("orgId", org->org_id());
    object->SetString("orgName", org->org_name());
    object->SetString("logoMediaId", org->logo_media_id());
    list.Append(std::move(object));
  }
  return JsonText(list);
}

// A missing organisation is stored as empty text. Reading the row back still creates an AuthOrg
// object, so null does not survive a round trip.
std::string UserProfileDB::JsonFromOrgInfo(const AuthOrgPtr& orgInfo) {
  return orgInfo ? JsonText(*orgInfo->ToJsonValue()) : std::string();
}

// Ids are written as decimal strings, so {12, 34} becomes ["12","34"]. An integer in base::Value
// is a plain int, and a double is exact only up to 2^53, so neither holds every 64-bit id.
// JsonToIdList expects strings in turn.
std::string UserProfileDB::JsonFromIdList(const std::vector<int64_t>& vecId) {
  if (vecId.empty())
    return std::string();
  base::ListValue list;
  for (int64_t id : vecId)
    list.AppendString(base::NumberToString(id));
  return JsonText(list);
}

// Null settings become empty text, and like the organisation they come back as an object.
std::string UserProfileDB::JsonFromSettings(const UserProfileSettingsPtr& settings) {
  return settings ? JsonText(*settings->ToJsonValue()) : std::string();
}

// Ends a write before anything is posted. The failure callback runs right here, on the caller's
// thread and before the write returns, so callers must not hold a lock that their callback also
// takes.
int64_t UserProfileDB::RejectInput(const char* check_text, const char* reason, const FailureCallback& onFailure) {
  DBErrorResult rejected(kDBStorageErrorCode, reason, -1);
  LOG(ERROR) << check_text << rejected.Description();
  if (onFailure)
    onFailure(rejected);
  return -1;
}

// The common path of the writes. `work` does the database part, `report` words a failure, and both
// are kept in the job. This object must be owned by a shared_ptr, because shared_from_this is used
// to keep it alive.
int64_t UserProfileDB::PostWrite(const Work& work, const FailureReport& report, int32_t ops_type,
                                 const std::string& table, const std::string& timeout_text,
                                 const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
  DBManagerPtr manager = GetDBmanager();
  if (!manager)
    return -1;
  // The job and its time-out keep this table object alive until they have run.
  auto self = std::static_pointer_cast<UserProfileDB>(shared_from_this());
  // Everything is captured by value, since the job can run after this function and its caller's
  // locals are gone.
  DBManager::ExecCallback job = [self, work, report, onSuccess, onFailure](DBManager::DBPtr db) {
    // A null database is reported to the caller and `work` is not started, since it dereferences
    // the connection.
    if (!db) {
      DBErrorResult closed(kDBStorageErrorCode, kDBWriterNotOpened, -1);
      LOG(ERROR) << "ExecAsyncWithTimeout failed." << closed.Description();
      if (onFailure)
        onFailure(closed);
      return;
    }
    // The try block covers `work` alone. The success callback is called after it, so an exception
    // thrown by that callback is not taken for a failed write.
    try {
      work(*self, *db);
    } catch (const SQLiteCpp::Exception& e) {
      const DBErrorResult failed = DBErrorFromException(e);
      std::string log_text;
      std::map<std::string, std::string> details;
      // `report` fills both outputs from the description: the text for the log and the map for the
      // notification.
      report(failed.Description(), log_text, details);
      LOG(ERROR) << log_text;
      self->NotifyDBException(failed, details);
      if (onFailure)
        onFailure(failed);
      return;
    }
    if (onSuccess)
      onSuccess();
  };
  // Stands in for the job's own report when the time limit passes. The error carries the kind of
  // operation, the table and its current row count, to show how large the table was when the write
  // stalled.
  DBManager::TimeoutCallback on_timeout = [self, ops_type, table, timeout_text, onFailure] {
    const DBErrorResult timed_out(kDBTimeoutErrorCode, "timeout", ops_type, table, self->GetTableRowCount(table),
                                  kOperatorFunc);
    LOG(ERROR) << timeout_text << timed_out.Description();
    self->NotifyDBTimeoutException(timed_out);
    if (onFailure)
      onFailure(timed_out);
  };
  DBErrorResult error;
  // The limit is read at this moment, so a change through set_write_timeout_milliseconds applies
  // to writes posted afterwards. It is atomic, so it may be set from another thread.
  const int64_t result = manager->ExecAsyncWithTimeout(job, error, on_timeout, write_timeout_milliseconds_);
  // A result of 1 is the one value taken as posted. Any other is reported at once with the
  // manager's error, and is also returned.
  if (result != 1 && onFailure)
    onFailure(error);
  return result;
}

namespace {

// Failure log text and details of a write that names one row: "desc=<description>,<name>=<value>".
std::function<void(const std::string&, std::string&, std::map<std::string, std::string>&)> RowReport(
    const char* name, const std::string& value) {
  // The name is copied into a string that the returned function owns, as it is called later from
  // the job. For "open_id", "42" and the description "locked" the log text is
  // "desc=locked,open_id=42", and the details hold func, open_id and desc.
  const std::string key = name;
  return [key, value](const std::string& desc, std::string& log_text, std::map<std::string, std::string>& details) {
    log_text = "desc=" + desc + "," + key + "=" + value;
    details = {{"func", kOperatorFunc}, {key, value}, {"desc", desc}};
  };
}

}  // namespace

int64_t UserProfileDB::MergeUser(const UserProfilePtr& contact, const SuccessCallback& onSuccess,
                                 const FailureCallback& onFailure) {
  // Must come before PostWrite, whose report argument already reads contact->uid() while the call
  // is being prepared.
  if (!contact)
    return RejectInput("MergeUser ", "contact is empty!", onFailure);
  // The job holds the profile itself: changes made before it runs are what gets stored.
  return PostWrite(
      [contact](UserProfileDB& self, SQLiteCpp::Database& db) {
        // Prepared inside the job, because a statement belongs to a connection and the writer's
        // connection is known only there.
        SQLiteCpp::Statement statement(db, DBSQLFormat::BuildReplaceTableSql(T::TABLE_NAME, T::columns));
        self.BindConatct(statement, contact);
        statement.exec();
      },
      RowReport("open_id", base::NumberToString(contact->uid())), DBOPS_MERGE, T::TABLE_NAME,
      "MergeUser ExecAsyncWithTimeout ", onSuccess, onFailure);
}

// Serves the full and the light table, which take the same 33 values. `table` is copied into a
// string for the job. The copied list shares its profiles with the caller, so they should not be
// changed until a callback has come.
int64_t UserProfileDB::BulkMerge(const char* table, const char* check_text, const char* timeout_text,
                                 const std::list<UserProfilePtr>& contacts, const SuccessCallback& onSuccess,
                                 const FailureCallback& onFailure) {
  if (contacts.empty())
    return RejectInput(check_text, "contact is empty!", onFailure);
  // The ids are joined for the failure report alone, each followed by a comma: uids 7 and 9 give
  // "7,9,". Null entries add nothing.
  std::string open_ids;
  for (const UserProfilePtr& contact : contacts) {
    if (contact)
      open_ids += base::NumberToString(contact->uid()) + ",";
  }
  const std::string table_name = table;
  return PostWrite(
      [contacts, table_name](UserProfileDB& self, SQLiteCpp::Database& db) {
        // One transaction and one prepared statement: all rows or none, one commit.
        SQLiteCpp::Transaction transaction(db);
        // Declared after the transaction and therefore destroyed before it, so the statement is
        // finished by the time an uncommitted transaction rolls back.
        SQLiteCpp::Statement statement(db, DBSQLFormat::BuildReplaceTableSql(table_name, T::columns));
        for (const UserProfilePtr& contact : contacts) {
          self.BindConatct(statement, contact);
          statement.exec();
          // A statement that has run must be reset before SQLite accepts new values or runs it
          // again. Resetting is cheaper than preparing the same SQL for each profile.
          statement.reset();
        }
        // Reached when all rows went in. If a row throws, this line is skipped, the transaction's
        // destructor rolls back, and PostWrite reports the failure.
        transaction.commit();
      },
      RowReport("openids", open_ids), DBOPS_MERGE, table_name, timeout_text, onSuccess, onFailure);
}

int64_t UserProfileDB::BulkMergeUser(const std::list<UserProfilePtr>& contacts, const SuccessCallback& onSuccess,
                                     const FailureCallback& onFailure) {
  return BulkMerge(T::TABLE_NAME, "BulkMergeUser ", "ExecAsyncWithTimeout ", contacts, onSuccess, onFailure);
}

// Differs from BulkMergeUser in the table and the log texts; the full table is not touched.
int64_t UserProfileDB::BulkMergeUserLight(const std::list<UserProfilePtr>& contacts, const SuccessCallback& onSuccess,
                                          const FailureCallback& onFailure) {
  return BulkMerge(T::TABLE_LIGHT_NAME, "BulkMergeUserLight failed ", "ExecAsyncWithTimeout failed. ", contacts,
                   onSuccess, onFailure);
}

int64_t UserProfileDB::UpdateUser(UserId open_id, const ContentValues& content, const SuccessCallback& onSuccess,
                                  const FailureCallback& onFailure) {
  // Zero counts as "no id", so such an update is refused before it is posted.
  if (open_id == 0)
    return RejectInput("UpdateUser failed. ", "open_id is empty!", onFailure);
  return PostWrite(
      [open_id, content](UserProfileDB& self, SQLiteCpp::Database& db) {
        ContentValues::Keys keys;
        content.getKeys(keys);
        // The keys become the assignments, and the uid condition adds the last marker. The order
        // of `keys` and the order in which BindValue goes through `content` must be the same, or
        // values would land in the wrong columns.
        SQLiteCpp::Statement statement(db, DBSQLFormat::BuildUpdateTableSql(T::TABLE_NAME, keys, Equal(T::NAME_UID)));
        self.BindValue(statement, content, 0);
        // The uid follows the new values: with two columns to set, they take markers 1 and 2 and
        // the uid takes marker 3.
        statement.bind(content.Size() + 1, static_cast<int64_t>(open_id));
        statement.exec();
      },
      RowReport("open_id", base::NumberToString(open_id)), DBOPS_UPDATE, T::TABLE_NAME, "ExecAsyncWithTimeout failed.",
      onSuccess, onFailure);
}

// Deletes from the full table; a row with the same uid in the light table stays. Deleting an id
// that is not stored is no error in SQLite, so onSuccess is called then too.
int64_t UserProfileDB::DeleteUser(UserId open_id, const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
  return PostWrite(
      [open_id](UserProfileDB&, SQLiteCpp::Database& db) {
        SQLiteCpp::Statement statement(db, DBSQLFormat::BuildDeleteTableSql(T::TABLE_NAME, Equal(T::NAME_UID)));
        statement.bind(1, static_cast<int64_t>(open_id));
        statement.exec();
      },
      RowReport("open_id", base::NumberToString(open_id)), DBOPS_DELETE, T::TABLE_NAME, "ExecAsyncWithTimeout failed. ",
      onSuccess, onFailure);
}

// E-mail is not a unique column, so this can remove several rows, while the read by e-mail returns
// one.
int64_t UserProfileDB::DeleteUser(const std::string& email, const SuccessCallback& onSuccess,
                                  const FailureCallback& onFailure) {
  return PostWrite(
      [email](UserProfileDB&, SQLiteCpp::Database& db) {
        SQLiteCpp::Statement statement(db, DBSQLFormat::BuildDeleteTableSql(T::TABLE_NAME, Equal(T::NAME_EMAIL)));
        statement.bind(1, email);
        statement.exec();
      },
      RowReport("email", email), DBOPS_DELETE, T::TABLE_NAME, "ExecAsyncWithTimeout failed.", onSuccess, onFailure);
}

// An empty condition selects the whole full table, and with nothing to bind the SQL is executed
// directly. No single row can be named, so the failure report has the description alone instead of
// using RowReport. The light table keeps its rows.
int64_t UserProfileDB::DeleteAllUser(const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
  return PostWrite(
      [](UserProfileDB&, SQLiteCpp::Database& db) { db.exec(DBSQLFormat::BuildDeleteTableSql(T::TABLE_NAME, "")); },
      [](const std::string& desc, std::string& log_text, std::map<std::string, std::string>& details) {
        log_text = "ExecAsyncWithTimeout failed." + desc;
        details = {{"func", kOperatorFunc}, {"desc", desc}};
      },
      DBOPS_DELETE, T::TABLE_NAME, "ExecAsyncWithTimeout failed.", onSuccess, onFailure);
}

}  // namespace biz
