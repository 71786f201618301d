#include "biz/biz_others/local_file_url.h"

#include <mutex>
#include <unordered_set>

#include "base/base64.h"
#include "biz/biz_others/web_constants.h"

namespace biz {

namespace {

// Paths the client has handed out addresses for; kept while the user is signed in, as pages keep their
// addresses.
class ShownFiles {
 public:
  void Add(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.insert(path);
  }
  bool Has(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_.count(path) != 0;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.clear();
  }

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> paths_;
};

ShownFiles& Shown() {
  static ShownFiles* shown = new ShownFiles;  // never destroyed: pages may ask while the process ends
  return *shown;
}

}  // namespace

std::string LocalFileUrl(const std::string& path) {
  if (path.empty())
    return URL_HTTP_LOC;
  Shown().Add(path);
  return URL_HTTP_LOC + base::Base64Encode(path);
}

void ShowLocalFile(const std::string& path) {
  if (!path.empty())
    Shown().Add(path);
}

bool IsShownLocalFile(const std::string& path) {
  return !path.empty() && Shown().Has(path);
}

bool LocalFileOfUrl(const std::string& url, std::string* path) {
  if (url.compare(0, URL_HTTP_LOC.size(), URL_HTTP_LOC) != 0)
    return false;
  std::string decoded;
  if (!base::Base64Decode(url.substr(URL_HTTP_LOC.size()), &decoded) || decoded.empty() || !Shown().Has(decoded))
    return false;
  *path = decoded;
  return true;
}

void ForgetLocalFileUrls() {
  Shown().Clear();
}

}  // namespace biz
