// The index of the packed web pages ("app.json" beside the client library): page name to URL.
#ifndef BIZ_BIZ_OTHERS_WEB_CONTENT_MANAGER_H_
#define BIZ_BIZ_OTHERS_WEB_CONTENT_MANAGER_H_

#include <memory>
#include <string>

#include "utility/singleton.h"

namespace base {
class DictionaryValue;
class FilePath;
}  // namespace base

namespace biz {

// No lock: loaded once during start-up, only read afterwards.
class WebContentManager : public utility::Singleton<WebContentManager> {
 public:
  WebContentManager();
  ~WebContentManager();

  // Loads "app.json" from `current_version_path`. A file that cannot be read keeps the earlier
  // index; one that is not a JSON object drops it.
  bool Initialize(const base::FilePath& current_version_path);
  // The URL of the page named `key` (spaces removed), or that name when the index has no path for it.
  std::string GetHtmlPath(const std::string& key) const;

 private:
  std::unique_ptr<base::DictionaryValue> dict_string_dic_;
};

}  // namespace biz

#endif  // BIZ_BIZ_OTHERS_WEB_CONTENT_MANAGER_H_
