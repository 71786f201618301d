#ifndef DAVIDI_SRC_STORE_H_
#define DAVIDI_SRC_STORE_H_

// A user's local store on disk: an SQLite database of conversations (with their members), messages and a few
// values, each as the JSON of its record. Each change is one transaction, synced before it returns.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace ostrel {
namespace yorb {
namespace impl {

class LocalStore {
 public:
  // Opens or makes the database at `path`; null with `why` when it cannot be opened or is no store of ours.
  static std::unique_ptr<LocalStore> Open(const std::string& path, std::string* why);
  ~LocalStore();
  LocalStore(const LocalStore&) = delete;
  LocalStore& operator=(const LocalStore&) = delete;

  // Reads everything; false when a row or the file cannot be read.
  bool ReadValues(const std::function<void(const std::string& key, const std::string& value)>& each);
  bool ReadConversations(const std::function<void(const std::string& record, const std::string& members)>& each);
  // Messages of each conversation in the order they were kept.
  bool ReadMessages(const std::function<void(const std::string& record)>& each);

  bool Begin();
  bool Commit();
  void Rollback();
  bool PutValue(const std::string& key, const std::string& value);
  bool PutConversation(const std::string& cid, const std::string& record);
  bool PutMembers(const std::string& cid, const std::string& members);
  bool PutMessage(const std::string& cid, const std::string& localid, int64_t created_at, const std::string& record);
  bool DeleteMessage(const std::string& cid, const std::string& localid);
  // The last failure, for the log.
  std::string error() const;

 private:
  explicit LocalStore(sqlite3* db) : db_(db) {}
  bool Exec(const char* sql);
  sqlite3_stmt* Prepare(sqlite3_stmt** slot, const char* sql);

  sqlite3* db_;
  sqlite3_stmt* put_value_ = nullptr;
  sqlite3_stmt* update_conv_ = nullptr;
  sqlite3_stmt* insert_conv_ = nullptr;
  sqlite3_stmt* update_members_ = nullptr;
  sqlite3_stmt* update_msg_ = nullptr;
  sqlite3_stmt* insert_msg_ = nullptr;
  sqlite3_stmt* delete_msg_ = nullptr;
};

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_STORE_H_
