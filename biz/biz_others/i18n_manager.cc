/*
 * Loads one locale's JSON file into a dictionary and answers text lookups from it. Both getters go
 * through Lookup, which cleans the key and chooses between the entry, the key and no answer.
 * Initialize must finish before other threads look anything up, since it replaces the table
 * without a lock.
 */
#include "biz/biz_others/i18n_manager.h"

#include <algorithm>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "base/values.h"

namespace biz {

I18NManager::I18NManager() = default;

I18NManager::~I18NManager() = default;

bool I18NManager::Initialize(const base::FilePath& i18n_path, const std::string& locale) {
  const base::FilePath file = i18n_path.Append(locale + ".json");
  std::string content;
  if (!base::ReadFileToString(file, &content) || content.empty()) {
    LOG(ERROR) << "read i18n file failed, locale=" << locale << ",file=" << file.AsUTF8Unsafe();
    return false;
  }
  // From gives null for invalid JSON or a top level that is no object, so this failure drops a
  // table loaded earlier; a file that cannot be read leaves it in place.
  dict_string_dic_ = base::DictionaryValue::From(
      base::JSONReader::Read(content, base::JSON_PARSE_RFC, base::JSONReader::kStackMaxDepth));
  if (!dict_string_dic_) {
    LOG(ERROR) << "read i18n file failed, is not dict, locale=" << locale << ",file=" << file.AsUTF8Unsafe();
    return false;
  }
  return true;
}

std::string I18NManager::GetLocalizedString(const std::string& key) {
  std::string text;
  return Lookup(key, &text) ? text : std::string();
}

std::wstring I18NManager::GetLocalizedWString(const std::string& key) {
  std::string text;
  return Lookup(key, &text) ? base::UTF8ToWide(text) : std::wstring();
}

bool I18NManager::Lookup(const std::string& key, std::string* text) const {
  std::string path = key;
  // For example, "a b.c" becomes "ab.c", which finds "c" inside the object "ab".
  path.erase(std::remove(path.begin(), path.end(), ' '), path.end());
  if (path.empty() || !dict_string_dic_)
    return false;
  if (!dict_string_dic_->GetString(path, text) || text->empty())
    *text = path;
  return true;
}

}  // namespace biz
