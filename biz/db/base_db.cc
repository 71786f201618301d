/*
 * Gives table objects their shared plumbing: access to the database manager, binding of typed
 * values to SQLite statements, and conversion of lists and maps to and from JSON text. Database
 * work starts at GetDBmanager, which yields null once the object is closed or the manager has been
 * destroyed, so callers test the pointer before use. The JSON helpers come in pairs: a writer
 * turns an empty container into empty text, and its reader turns empty text back into an empty
 * container.
 */
#include "biz/db/base_db.h"

#include <utility>

#include "SQLiteCpp/SQLiteCpp.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/values.h"

namespace biz {

namespace {

// Null for malformed text and also for valid JSON of another type, such as "[1]", so callers need
// a single test.
std::unique_ptr<base::DictionaryValue> ReadObject(const std::string& json) {
  if (json.empty())
    return nullptr;
  return base::DictionaryValue::From(base::JSONReader::Read(json));
}

// The member's text when it is a string, else the empty text.
std::string TextOf(const base::Value& value) {
  std::string text;
  value.GetAsString(&text);
  return text;
}

}  // namespace

// Only a weak reference is kept, so a table object never keeps its manager alive and a manager may
// own table objects without a cycle.
BaseDB::BaseDB(DBManagerPtr db_manager) : db_manager_(db_manager) {}

BaseDB::~BaseDB() = default;

void BaseDB::Open() {
  is_close_ = false;
}

void BaseDB::Close() {
  is_close_ = true;
}

// Throws std::bad_weak_ptr when no shared pointer owns the object yet, as in a constructor.
std::shared_ptr<BaseDB> BaseDB::GetSharedPtr() {
  return shared_from_this();
}

std::string BaseDB::JsonText(const base::Value& value) {
  std::string json;
  base::JSONWriter::Write(value, &json);
  return json;
}

BaseDB::DBManagerPtr BaseDB::GetDBmanager() const {
  if (is_close_)
    return nullptr;
  // The caller's shared pointer keeps the manager alive while in use; a later Close does not take
  // it back.
  return db_manager_.lock();
}

void BaseDB::BindValue(SQLiteCpp::Statement& statement, int32_t index, const Variant& value) {
  // The case numbers are positions in ContentValues::Variant. Reordering its types without
  // changing them here makes std::get throw.
  switch (value.index()) {
    case 1:
      statement.bind(index, std::get<bool>(value) ? 1 : 0);
      break;
    case 2:
      statement.bind(index, std::get<double>(value));
      break;
    case 3:
      statement.bind(index, static_cast<int32_t>(std::get<int>(value)));
      break;
    case 4:
      statement.bind(index, static_cast<int64_t>(std::get<long>(value)));
      break;
    case 5:
      statement.bind(index, std::get<std::string>(value));
      break;
    default:
      break;
  }
}

void BaseDB::BindValue(SQLiteCpp::Statement& statement, const ContentValues& contents, int32_t offset) {
  ContentValues::Values values;
  contents.getValues(values);
  // The increment comes first: with offset 2, keys "age" and "name" bind to parameters 3 and 4.
  for (const auto& entry : values)
    BindValue(statement, ++offset, entry.second);
}

void BaseDB::GetTableColumnNames(Columns columns, ColumnNames& names, bool except_key) {
  for (const TableColumn& column : columns) {
    if (!(except_key && column.is_key()))
      names.push_back(column.name());
  }
}

int64_t BaseDB::GetTableRowCount(std::string table_name) {
  if (table_name.empty())
    return -1;
  DBManagerPtr manager = GetDBmanager();
  if (!manager)
    return -1;
  int64_t count = -1;
  DBErrorResult unreported;
  const int64_t ran = manager->QuerySync(
      [&count, &table_name](DBManager::DBPtr db) {
        try {
          // A table name cannot be a bound parameter, so it is quoted into the text.
          SQLiteCpp::Statement statement(*db, "select count(*) as dataCount from " + QuoteSqlIdentifier(table_name));
          while (statement.executeStep())
            count = statement.getColumn("dataCount").getInt64();
        } catch (const SQLiteCpp::Exception&) {
          count = -1;
        }
      },
      unreported);
  // The lambda writes count by reference; it is trusted only when the manager reports 1.
  return ran == 1 ? count : -1;
}

std::string BaseDB::VectorToJson(const std::vector<std::string>& valus) {
  if (valus.empty())
    return std::string();
  base::ListValue list;
  list.AppendStrings(valus);
  return JsonText(list);
}

std::vector<std::string> BaseDB::VectorFromJson(const std::string& json) {
  std::vector<std::string> values;
  if (json.empty())
    return values;
  std::unique_ptr<base::ListValue> list = base::ListValue::From(base::JSONReader::Read(json));
  if (!list)
    return values;
  // Positions are kept: ["a",1,"b"] reads as "a", "", "b".
  for (const auto& element : *list)
    values.push_back(TextOf(*element));
  return values;
}

std::string BaseDB::ToJson(const std::map<std::string, std::string>& key_valus) {
  if (key_valus.empty())
    return std::string();
  base::DictionaryValue object;
  for (const auto& entry : key_valus)
    object.SetString(entry.first, entry.second);
  return JsonText(object);
}

std::map<std::string, std::string> BaseDB::FromJson(const std::string& json) {
  std::map<std::string, std::string> key_valus;
  std::unique_ptr<base::DictionaryValue> object = ReadObject(json);
  if (!object)
    return key_valus;
  for (base::DictionaryValue::Iterator it(*object); !it.IsAtEnd(); it.Advance()) {
    // A member that is not a string stays in the map with empty text: {"a":1} gives "a" with "".
    if (!it.key().empty())
      key_valus[it.key()] = TextOf(it.value());
  }
  return key_valus;
}

std::string BaseDB::LongKeyMapToJson(const std::map<long, std::string>& key_valus) {
  if (key_valus.empty())
    return std::string();
  base::DictionaryValue object;
  // JSON names are text, so keys 9 and 10 are written with "10" first; the map restores numeric
  // order on reading.
  for (const auto& entry : key_valus)
    object.SetWithoutPathExpansion(base::NumberToString(entry.first), std::make_unique<base::Value>(entry.second));
  return JsonText(object);
}

std::map<long, std::string> BaseDB::LongKeyMapFromJson(const std::string& json) {
  std::map<long, std::string> key_valus;
  std::unique_ptr<base::DictionaryValue> object = ReadObject(json);
  if (!object)
    return key_valus;
  for (base::DictionaryValue::Iterator it(*object); !it.IsAtEnd(); it.Advance()) {
    const std::string text = TextOf(it.value());
    // Unlike FromJson, this drops members whose text is empty or that are not strings.
    if (it.key().empty() || text.empty())
      continue;
    // The best-effort value counts even when the name is not a clean number ("12x" gives 12).
    int64_t key = 0;
    base::StringToInt64(it.key(), &key);
    // Names that parse to the same number share one entry, and the one visited last wins.
    key_valus[key] = text;
  }
  return key_valus;
}

void BaseDB::NotifyDBException(const DBErrorResult& error, const std::map<std::string, std::string>& args) {
  // The context map carries e-mail addresses and ids; it stays out of the log.
  LOG(ERROR) << "NotifyDBException " << error.code() << ", " << error.reason();
}

void BaseDB::NotifyDBTimeoutException(const DBErrorResult& error) {
  LOG(ERROR) << "NotifyDBTimeoutException " << error.code() << ", " << error.reason();
}

}  // namespace biz
