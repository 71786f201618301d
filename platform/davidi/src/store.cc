// The local store of a manager under the engine's data path: one SQLite database per user. A save writes only
// what changed since the last one, in one transaction; the answer of a call waits for it (see AnswerGate).

#include "store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "log.h"
#include "manager_core.h"
#include "record_fields.h"
#include "util.h"

namespace ostrel {
namespace yorb {
namespace impl {

namespace {

// Each store kind has its own version form: the JSON file carries an integer, the database a text
// row in store_values, because that table holds only text. The JSON number is compared only in
// ReadJsonStore.
constexpr int kJsonStoreVersion = 1;
// ReadStore accepts a database with rows in store_values only if its "version" equals this text.
// Raising it therefore makes Load set existing databases aside and start empty, unless a
// conversion is added first.
constexpr char kStoreVersion[] = "2";

// A user id names a folder: anything but letters, digits, "-" and "_" is replaced, so that no id reaches
// outside the data path.
std::string FolderName(const std::string& uid) {
  // An empty id becomes "_", so that its store gets a folder of its own below "davidi" instead of
  // landing in "davidi" itself. The loop works on bytes and keeps the length: "../bob" gives
  // "___bob", and a letter of two UTF-8 bytes gives "__".
  std::string name = uid.empty() ? "_" : uid;
  for (char& c : name) {
    bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    if (!plain)
      c = '_';
  }
  return name;
}

// Save compares this text, or its hash, with what the store holds. The output must therefore be
// the same for equal values, or unchanged records would be written again.
template <typename T>
std::string ToJson(const T& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> json(buffer);
  FieldWriter(&json).Write(value);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// False means that the text is not JSON at all; the caller checks for missing fields itself, as
// ReadStore does with an empty cid or localid.
template <typename T>
bool FromJson(const std::string& text, T* value) {
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError())
    return false;
  FieldReader::Read(doc, value);
  return true;
}

// Keeps an unreadable file (and the database's side files) under a new name instead of losing it.
void SetAside(const std::string& path) {
  // The suffix of a side file goes after the new name, as in "store.db.unreadable-5-wal" beside
  // "store.db.unreadable-5". SQLite finds the write-ahead log by the database's name, so the
  // renamed set can still be opened together. The database must be closed before this runs, which
  // is why Load resets store_ first.
  const std::string aside = path + ".unreadable-" + std::to_string(NowMs());
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ec;
    if (std::filesystem::exists(path + suffix, ec))
      std::filesystem::rename(path + suffix, aside + suffix, ec);
  }
  Log(OVX_LOG_WARNING, "an unreadable local store was kept as " + std::filesystem::path(aside).filename().string());
}

// A file's removal lasts a crash of the machine too.
void SyncFolder(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  // Removing a file changes its folder, so it is the folder that has to be synced. If this is
  // skipped and the JSON file comes back after a crash, Load sees "store_key" in the database and
  // does not import it again.
  fsync(fd);
  close(fd);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The database

std::unique_ptr<LocalStore> LocalStore::Open(const std::string& path, std::string* why) {
  sqlite3* db = nullptr;
  // NOMUTEX turns off SQLite's own locking of the connection, so a LocalStore must not be used by
  // two threads at once.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    *why = db ? sqlite3_errmsg(db) : "out of memory";
    // SQLite usually hands back a handle even when opening fails, and it must be closed too. It is
    // null only when there was no memory for it, and closing null does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  // From here on the store owns the handle, so each later return closes it through the destructor.
  std::unique_ptr<LocalStore> store(new LocalStore(db));
  // Another engine of the process with the same data path waits for a change of the other rather than failing.
  sqlite3_busy_timeout(db, 5000);
  // With a write-ahead log, FULL syncs the log at each commit, so a Save that returned true
  // survives a power cut. The chain stops at the first failure, which leaves that statement's
  // message for error(). IF NOT EXISTS lets the same steps run on a new and on an existing
  // database.
  const bool ok = store->Exec("PRAGMA journal_mode=WAL") && store->Exec("PRAGMA synchronous=FULL") &&
                  store->Exec("CREATE TABLE IF NOT EXISTS store_values(key TEXT PRIMARY KEY, value TEXT NOT NULL)") &&
                  store->Exec(
                      "CREATE TABLE IF NOT EXISTS conversations(cid TEXT PRIMARY KEY, record TEXT NOT NULL, "
                      "members TEXT NOT NULL DEFAULT '[]')") &&
                  store->Exec(
                      "CREATE TABLE IF NOT EXISTS messages(cid TEXT NOT NULL, localid TEXT NOT NULL, created_at "
                      "INTEGER NOT NULL, record TEXT NOT NULL, PRIMARY KEY(cid, localid))") &&
                  store->Exec("CREATE INDEX IF NOT EXISTS messages_by_time ON messages(cid, created_at)");
  if (!ok) {
    *why = store->error();
    return nullptr;
  }
  return store;
}

// The statements go first, because sqlite3_close refuses to close a connection that still has
// some. Slots that were never prepared are null, which sqlite3_finalize ignores. A new cached
// statement must be added to this list.
LocalStore::~LocalStore() {
  for (sqlite3_stmt* statement :
       {put_value_, update_conv_, insert_conv_, update_members_, update_msg_, insert_msg_, delete_msg_}) {
    sqlite3_finalize(statement);
  }
  sqlite3_close(db_);
}

// The message belongs to the latest SQLite call on the connection, so it has to be read before
// another one is made. Returning a string copies it out of SQLite's buffer.
std::string LocalStore::error() const {
  return sqlite3_errmsg(db_);
}

bool LocalStore::Exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Compiles the statement on first use and keeps it in `slot`; later calls ignore `sql`, so a slot
// must always be used with the same text. The reset makes a statement that has run, or failed,
// ready again, and clearing the bindings keeps old parameters from slipping into the next run.
sqlite3_stmt* LocalStore::Prepare(sqlite3_stmt** slot, const char* sql) {
  if (!*slot && sqlite3_prepare_v2(db_, sql, -1, slot, nullptr) != SQLITE_OK)
    return nullptr;
  sqlite3_reset(*slot);
  sqlite3_clear_bindings(*slot);
  return *slot;
}

namespace {

void Bind(sqlite3_stmt* statement, int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may go away before the
  // statement runs. The explicit length keeps text with a zero byte whole.
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The byte count is asked for after the text, since it then refers to the UTF-8 form just fetched.
// A NULL column reads as an empty string.
std::string Column(sqlite3_stmt* statement, int index) {
  const unsigned char* text = sqlite3_column_text(statement, index);
  return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, index))
              : std::string();
}

// Runs a statement that returns no rows; for an update, `changed` tells whether it touched a row.
bool Run(sqlite3_stmt* statement, bool* changed = nullptr) {
  if (!statement || sqlite3_step(statement) != SQLITE_DONE)
    return false;
  // SQLite counts the rows that an UPDATE matched, even when the new values equal the old ones.
  // Zero therefore means that there is no such row, which is what the update-then-insert methods
  // rely on.
  if (changed)
    *changed = sqlite3_changes(sqlite3_db_handle(statement)) > 0;
  return true;
}

// `each` is called while the statement stands on its row, so it must copy what it needs, as Column
// does. Only SQLITE_DONE counts as success: a read that breaks off halfway returns false although
// `each` has already seen some rows.
bool ReadRows(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& each) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
    return false;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
    each(statement);
  sqlite3_finalize(statement);
  return rc == SQLITE_DONE;
}

}  // namespace

bool LocalStore::ReadValues(const std::function<void(const std::string&, const std::string&)>& each) {
  return ReadRows(db_, "SELECT key, value FROM store_values",
                  [&](sqlite3_stmt* row) { each(Column(row, 0), Column(row, 1)); });
}

bool LocalStore::ReadConversations(const std::function<void(const std::string&, const std::string&)>& each) {
  return ReadRows(db_, "SELECT record, members FROM conversations",
                  [&](sqlite3_stmt* row) { each(Column(row, 0), Column(row, 1)); });
}

bool LocalStore::ReadMessages(const std::function<void(const std::string&)>& each) {
  // rowid settles the order of messages with the same created_at: the one inserted first comes
  // first. ReadStore appends in this order, so it becomes the order of each list in memory.
  return ReadRows(db_, "SELECT record FROM messages ORDER BY cid, created_at, rowid",
                  [&](sqlite3_stmt* row) { each(Column(row, 0)); });
}

bool LocalStore::Begin() {
  // IMMEDIATE takes the write lock at once. Waiting for another engine's transaction, up to the
  // busy timeout, thus happens here and not in the middle of the writes.
  return Exec("BEGIN IMMEDIATE");
}

bool LocalStore::Commit() {
  return Exec("COMMIT");
}

void LocalStore::Rollback() {
  Exec("ROLLBACK");
}

bool LocalStore::PutValue(const std::string& key, const std::string& value) {
  sqlite3_stmt* statement = Prepare(&put_value_, "INSERT OR REPLACE INTO store_values(key, value) VALUES(?1, ?2)");
  if (!statement)
    return false;
  Bind(statement, 1, key);
  Bind(statement, 2, value);
  return Run(statement);
}

bool LocalStore::PutConversation(const std::string& cid, const std::string& record) {
  // Update first, insert only when no row matched. INSERT OR REPLACE would delete the old row and
  // make a new one, and the members column would fall back to '[]'.
  sqlite3_stmt* update = Prepare(&update_conv_, "UPDATE conversations SET record = ?2 WHERE cid = ?1");
  if (!update)
    return false;
  Bind(update, 1, cid);
  Bind(update, 2, record);
  bool changed = false;
  if (!Run(update, &changed))
    return false;
  if (changed)
    return true;
  sqlite3_stmt* insert = Prepare(&insert_conv_, "INSERT INTO conversations(cid, record) VALUES(?1, ?2)");
  if (!insert)
    return false;
  Bind(insert, 1, cid);
  Bind(insert, 2, record);
  return Run(insert);
}

// Only updates, so the conversation's row must already exist. Without one nothing is written and
// the result is still true, because Run is not asked whether a row changed. Save therefore writes
// conversations before members.
bool LocalStore::PutMembers(const std::string& cid, const std::string& members) {
  sqlite3_stmt* statement = Prepare(&update_members_, "UPDATE conversations SET members = ?2 WHERE cid = ?1");
  if (!statement)
    return false;
  Bind(statement, 1, cid);
  Bind(statement, 2, members);
  return Run(statement);
}

bool LocalStore::PutMessage(const std::string& cid, const std::string& localid, int64_t created_at,
                            const std::string& record) {
  // An update keeps the row's place among messages of the same time.
  sqlite3_stmt* update =
      Prepare(&update_msg_, "UPDATE messages SET created_at = ?3, record = ?4 WHERE cid = ?1 AND localid = ?2");
  if (!update)
    return false;
  Bind(update, 1, cid);
  Bind(update, 2, localid);
  sqlite3_bind_int64(update, 3, created_at);
  Bind(update, 4, record);
  bool changed = false;
  if (!Run(update, &changed))
    return false;
  if (changed)
    return true;
  // A new row normally gets a rowid above the existing ones, so it sorts after stored messages
  // with the same time.
  sqlite3_stmt* insert =
      Prepare(&insert_msg_, "INSERT INTO messages(cid, localid, created_at, record) VALUES(?1, ?2, ?3, ?4)");
  if (!insert)
    return false;
  Bind(insert, 1, cid);
  Bind(insert, 2, localid);
  sqlite3_bind_int64(insert, 3, created_at);
  Bind(insert, 4, record);
  return Run(insert);
}

bool LocalStore::DeleteMessage(const std::string& cid, const std::string& localid) {
  sqlite3_stmt* statement = Prepare(&delete_msg_, "DELETE FROM messages WHERE cid = ?1 AND localid = ?2");
  if (!statement)
    return false;
  Bind(statement, 1, cid);
  Bind(statement, 2, localid);
  return Run(statement);
}

// ---------------------------------------------------------------------------------------------------------------
// The manager's side

void ManagerCore::ReportStoreError(const std::string& what) {
  // `what` continues the sentence, as in "cannot be read; ...". The log line names the user, while
  // the listener gets the user as a separate argument.
  Log(OVX_LOG_ERROR, "the local store of " + user_.uid + " " + what);
  // The local shared_ptr keeps the listener alive for the length of the callback. With no listener
  // set, the log line is the only report.
  if (std::shared_ptr<OVXEngineListener> listener = engine_->listener())
    listener->OnDBError(user_, ClientError(OVX_ERR_CODE_FILE, "the local store " + what));
}

// Fills both the working state and the saved_ maps, which mirror what the database holds and let
// Save find the differences. After a false result the maps may be partly filled, so Load calls
// ForgetStoreContents before it goes on.
bool ManagerCore::ReadStore() {
  std::map<std::string, std::string> values;
  bool ok = store_->ReadValues([&](const std::string& key, const std::string& value) { values[key] = value; });
  // A new database has no values and passes. One that has values but no version, or a different
  // one, is refused before its records are read.
  if (ok && !values.empty() && (!values.count("version") || values["version"] != kStoreVersion))
    return false;
  ok = ok && store_->ReadConversations([&](const std::string& record, const std::string& members) {
    OVXConversation conv;
    std::vector<OVXGroupMember> list;
    if (!FromJson(record, &conv) || !FromJson(members, &list) || conv.cid.empty()) {
      ok = false;
      return;
    }
    convs_[conv.cid] = conv;
    members_[conv.cid] = list;
    // The stored text itself is kept, not a fresh serialization. If the fields are now written
    // differently, the comparison in Save notices it and the row is rewritten.
    saved_convs_[conv.cid] = record;
    saved_members_[conv.cid] = members;
  });
  ok = ok && store_->ReadMessages([&](const std::string& record) {
    auto msg = std::make_unique<OVXMessage>();
    if (!FromJson(record, msg.get()) || msg->localid.empty()) {
      ok = false;
      return;
    }
    // For messages only a hash of the record is kept, which spares holding the text of each one
    // twice in memory.
    saved_msgs_[msg->cid][msg->localid] = std::hash<std::string>()(record);
    msgs_[msg->cid].push_back(std::move(msg));
  });
  if (!ok)
    return false;
  if (values.count("next_localid"))
    next_localid_ = std::strtoll(values["next_localid"].c_str(), nullptr, 10);
  if (values.count("store_key"))
    store_key_ = values["store_key"];
  std::vector<std::string> uncounted;
  if (values.count("uncounted"))
    FromJson(values["uncounted"], &uncounted);
  uncounted_.insert(uncounted.begin(), uncounted.end());
  saved_values_ = values;
  return true;
}

// Undoes a partial read. store_key_ is left as it is, because both ReadStore and ReadJsonStore
// return false before they take it over. The saved_ maps must go together with the data: an entry
// left behind would make Save believe that a new, empty database already holds that record.
void ManagerCore::ForgetStoreContents() {
  convs_.clear();
  msgs_.clear();
  members_.clear();
  uncounted_.clear();
  saved_values_.clear();
  saved_convs_.clear();
  saved_members_.clear();
  saved_msgs_.clear();
  touched_.clear();
  touched_members_.clear();
  next_localid_ = 1;
}

// All checks come before the first assignment, so a false result has changed nothing. The saved_
// maps stay untouched, so that Save sees the imported records as new.
bool ManagerCore::ReadJsonStore(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  rapidjson::Document doc;
  doc.Parse(text.str().c_str(), text.str().size());
  if (!in || doc.HasParseError() || !doc.IsObject() || !doc.HasMember("version") || !doc["version"].IsInt() ||
      doc["version"].GetInt() != kJsonStoreVersion) {
    return false;
  }
  FieldReader reader(doc);
  std::vector<OVXConversation> convs;
  std::vector<OVXMessage> msgs;
  std::vector<OVXGroupMember> members;
  reader("next_localid", next_localid_);
  reader("store_key", store_key_);
  reader("conversations", convs);
  reader("messages", msgs);
  reader("members", members);
  std::vector<std::string> uncounted;
  reader("uncounted", uncounted);
  uncounted_.insert(uncounted.begin(), uncounted.end());
  for (const OVXConversation& conv : convs)
    convs_[conv.cid] = conv;
  for (const OVXMessage& msg : msgs) {
    // Save looks only at marked messages, so each imported one has to be marked to reach the
    // database. Members are marked per conversation below, and the caller's MarkDirty covers the
    // values and the conversations.
    touched_.emplace(msg.cid, msg.localid);
    msgs_[msg.cid].push_back(std::make_unique<OVXMessage>(msg));
  }
  for (const OVXGroupMember& member : members)
    members_[member.cid].push_back(member);
  for (const auto& entry : convs_)
    touched_members_.insert(entry.first);
  return true;
}

// Opens the database, takes over a JSON store if there is one, corrects interrupted sends, and
// saves the result before the JSON file is removed. Without a data path store_ stays null, and
// Save then only clears the marks.
void ManagerCore::Load() {
  std::string data_path = engine_->settings().data_path;
  if (data_path.empty())
    return;
  const std::string dir = data_path + "/davidi/" + FolderName(user_.uid);
  MakePrivateDirectories(dir);
  const std::string db_path = dir + "/store.db";
  std::string why;
  store_ = LocalStore::Open(db_path, &why);
  if (!store_ || !ReadStore()) {
    ReportStoreError("cannot be read; it is kept aside and the store starts empty");
    // Closes the database before its files are renamed; the second Open then creates a new one
    // under the old name.
    store_.reset();
    ForgetStoreContents();
    SetAside(db_path);
    store_ = LocalStore::Open(db_path, &why);
    if (!store_) {
      ReportStoreError("cannot be made: " + why);
      return;
    }
  }
  // A store of the JSON kind an earlier version wrote moves into the database once.
  const std::string json_path = dir + "/store.json";
  std::error_code ec;
  if (std::filesystem::exists(json_path, ec)) {
    // "store_key" is written in the same transaction as the imported records, so its presence
    // shows that the import was completed. A JSON file found beside it is left over from a run
    // that ended before the removal; it is not read again, only deleted below.
    if (!saved_values_.count("store_key")) {
      if (ReadJsonStore(json_path)) {
        MarkDirty();
      } else {
        ForgetStoreContents();
        ReportStoreError("cannot be read; it is kept aside and the store starts empty");
        SetAside(json_path);
      }
    }
  }
  // A send that the end of an earlier run cut short never finished: it failed, and may be sent again.
  for (auto& entry : msgs_) {
    for (auto& msg : entry.second) {
      if (msg->status == SEND_STATUS_SENDING) {
        msg->status = SEND_STATUS_SEND_FAIL;
        touched_.emplace(entry.first, msg->localid);
      }
    }
  }
  // A conversation's last_msg is a copy with a status of its own, so correcting the message list
  // does not reach it.
  for (auto& entry : convs_) {
    if (entry.second.last_msg.status == SEND_STATUS_SENDING) {
      entry.second.last_msg.status = SEND_STATUS_SEND_FAIL;
      MarkDirty();
    }
  }
  // Marks even a store with no changes, so that a new database gets its version and "store_key"
  // now. For an existing one the comparison in Save drops what is equal.
  MarkDirty();
  OVXError error;
  // When this save fails the JSON file stays. The transaction was rolled back, so a database
  // without "store_key" still lacks it and the next start imports again.
  if (!Save(&error, true))
    return;
  if (std::filesystem::remove(json_path, ec))
    SyncFolder(dir);
  Log(OVX_LOG_INFO, "local store of " + user_.uid + " loaded: " + std::to_string(convs_.size()) + " conversations");
}

// Collects the differences between memory and the saved_ maps, writes them in one transaction, and
// updates those maps only after the commit. dirty_ covers the values and all conversations, while
// messages and members count only through touched_ and touched_members_; a change without its mark
// is not seen here. With `task_done` false the marks stay for another look.
bool ManagerCore::Save(OVXError* error, bool task_done) {
  if (!store_) {
    dirty_ = false;
    touched_.clear();
    touched_members_.clear();
    return true;
  }
  if (!dirty_ && touched_.empty() && touched_members_.empty())
    return true;
  // What differs from what the store holds.
  std::map<std::string, std::string> values;
  if (dirty_) {
    values["version"] = kStoreVersion;
    values["next_localid"] = std::to_string(next_localid_);
    values["store_key"] = store_key_;
    values["uncounted"] = ToJson(std::vector<std::string>(uncounted_.begin(), uncounted_.end()));
    // Drops the values that the store already holds. If next_localid went from "7" to "8" and the
    // rest is equal, only that one row is written.
    for (auto it = values.begin(); it != values.end();) {
      auto saved = saved_values_.find(it->first);
      it = saved != saved_values_.end() && saved->second == it->second ? values.erase(it) : std::next(it);
    }
  }
  std::map<std::string, std::string> convs;
  if (dirty_) {
    for (const auto& entry : convs_) {
      std::string record = ToJson(entry.second);
      auto saved = saved_convs_.find(entry.first);
      if (saved == saved_convs_.end() || saved->second != record)
        convs[entry.first] = std::move(record);
    }
  }
  std::map<std::string, std::string> members;
  for (const std::string& cid : touched_members_) {
    // Members are kept with their conversation's row.
    if (!convs_.count(cid) || (!saved_convs_.count(cid) && !convs.count(cid)))
      continue;
    std::string list = ToJson(members_[cid]);
    auto saved = saved_members_.find(cid);
    if (saved == saved_members_.end() || saved->second != list)
      members[cid] = std::move(list);
  }
  // The hash travels with the record, so that it can go into saved_msgs_ after the commit without
  // serializing the message again.
  struct Put {
    std::string cid;
    std::string localid;
    int64_t created_at;
    std::string record;
    size_t hash;
  };
  std::vector<Put> puts;
  std::vector<std::pair<std::string, std::string>> deletes;
  std::map<std::string, size_t> added;
  // The messages looked up or inserted, one pass over each conversation they are in; those whose record is what
  // the store holds are left alone (a lookup to read changes nothing).
  for (auto it = touched_.begin(); it != touched_.end();) {
    const std::string cid = it->first;
    std::unordered_set<std::string> wanted;
    for (; it != touched_.end() && it->first == cid; ++it)
      wanted.insert(it->second);
    auto list = msgs_.find(cid);
    std::unordered_map<std::string, size_t>& saved = saved_msgs_[cid];
    if (list != msgs_.end()) {
      for (const auto& msg : list->second) {
        // Erasing from `wanted` both tests for the mark and ticks it off. What is left after the
        // pass are marked ids that memory no longer holds.
        if (!wanted.erase(msg->localid))
          continue;
        std::string record = ToJson(*msg);
        const size_t hash = std::hash<std::string>()(record);
        auto held = saved.find(msg->localid);
        if (held != saved.end() && held->second == hash)
          continue;
        if (held == saved.end())
          ++added[cid];
        puts.push_back(Put{cid, msg->localid, msg->created_at, std::move(record), hash});
      }
    }
    for (const std::string& gone : wanted) {
      // A message that was added and removed between two saves was never stored and needs no
      // delete.
      if (saved.count(gone))
        deletes.emplace_back(cid, gone);
    }
  }
  // Messages removed without being looked up: a conversation holds fewer than the store.
  for (const auto& entry : saved_msgs_) {
    const std::string& cid = entry.first;
    auto list = msgs_.find(cid);
    const size_t now_held = list == msgs_.end() ? 0 : list->second.size();
    // Comparing counts avoids building a set of ids for each conversation at every save. With 10
    // stored and 2 added, 12 in memory means that nothing is missing; with 11, one stored message
    // is gone and the search below finds it.
    if (entry.second.size() + added[cid] == now_held)
      continue;
    std::unordered_set<std::string> held;
    if (list != msgs_.end()) {
      for (const auto& msg : list->second)
        held.insert(msg->localid);
    }
    for (const auto& stored : entry.second) {
      // A removed message that was also marked is already in `deletes` from the pass above and
      // must not be listed twice.
      if (!held.count(stored.first) &&
          std::find(deletes.begin(), deletes.end(), std::make_pair(cid, stored.first)) == deletes.end()) {
        deletes.emplace_back(cid, stored.first);
      }
    }
  }

  // When nothing differs, no transaction is opened and the call costs no write lock and no sync.
  if (!values.empty() || !convs.empty() || !members.empty() || !puts.empty() || !deletes.empty()) {
    // After the first failure `ok` keeps all later statements from running, so nothing is
    // committed in part.
    bool ok = store_->Begin();
    for (const auto& entry : values)
      ok = ok && store_->PutValue(entry.first, entry.second);
    for (const auto& entry : convs)
      ok = ok && store_->PutConversation(entry.first, entry.second);
    for (const auto& entry : members)
      ok = ok && store_->PutMembers(entry.first, entry.second);
    for (const Put& put : puts)
      ok = ok && store_->PutMessage(put.cid, put.localid, put.created_at, put.record);
    for (const auto& gone : deletes)
      ok = ok && store_->DeleteMessage(gone.first, gone.second);
    ok = ok && store_->Commit();
    if (!ok) {
      // Read before the rollback, which is itself a call on the connection and would replace the
      // message.
      const std::string why = store_->error();
      store_->Rollback();
      // What was not stored stays marked, for the next save.
      ReportStoreError("cannot be written: " + why);
      if (error)
        *error = ClientError(OVX_ERR_CODE_FILE, "the local store cannot be written");
      return false;
    }
  }
  // Reached only when the commit succeeded or there was nothing to write. Updating the mirror
  // earlier would make the next save skip records that a rollback had taken back.
  for (auto& entry : values)
    saved_values_[entry.first] = std::move(entry.second);
  for (auto& entry : convs)
    saved_convs_[entry.first] = std::move(entry.second);
  for (auto& entry : members)
    saved_members_[entry.first] = std::move(entry.second);
  for (const Put& put : puts)
    saved_msgs_[put.cid][put.localid] = put.hash;
  for (const auto& gone : deletes)
    saved_msgs_[gone.first].erase(gone.second);
  // Before an answer the task may still change what it holds pointers to: what it marked is looked at again at
  // its end.
  if (task_done) {
    dirty_ = false;
    touched_.clear();
    touched_members_.clear();
  }
  return true;
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel
