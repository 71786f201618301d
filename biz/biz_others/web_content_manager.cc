/*
 * Parses a JSON page index into a dictionary held for later lookups. Initialize fills it, and
 * GetHtmlPath answers with a URL or falls back to the cleaned-up page name, so a lookup before
 * loading still returns something.
 */
#include "biz/biz_others/web_content_manager.h"

#include <algorithm>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/logging.h"
#include "base/values.h"
#include "biz/biz_others/web_constants.h"

namespace biz {

namespace {

const char kIndexFileName[] = "app.json";
const char kPathKey[] = "path";

}  // namespace

WebContentManager::WebContentManager() = default;
WebContentManager::~WebContentManager() = default;

bool WebContentManager::Initialize(const base::FilePath& current_version_path) {
  const base::FilePath file = current_version_path.Append(kIndexFileName);
  std::string content;
  if (!base::ReadFileToString(file, &content) || content.empty()) {
    LOG(ERROR) << "read app.json file failed, file=" << file.value();
    return false;
  }
  // Malformed JSON and a root that is not an object both end up as null here, so the one check
  // below covers the two.
  dict_string_dic_ = base::DictionaryValue::From(
      base::JSONReader::Read(content, base::JSON_PARSE_RFC, base::JSONReader::kStackMaxDepth));
  if (!dict_string_dic_) {
    LOG(ERROR) << "read app.json file failed, is not dict, file=" << file.value();
    return false;
  }
  return true;
}

std::string WebContentManager::GetHtmlPath(const std::string& key) const {
  std::string name = key;
  // "my page" is looked up as "mypage". GetDictionary treats a dot as a step into a nested object.
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  if (name.empty() || !dict_string_dic_)
    return name;
  const base::DictionaryValue* page = nullptr;
  std::string path;
  if (dict_string_dic_->GetDictionary(name, &page) && page->GetString(kPathKey, &path) && !path.empty())
    return URL_APP_DESKTOP_WEB_CONTENT + path;
  return name;
}

}  // namespace biz
