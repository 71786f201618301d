#include "cefclient/cef_custom/client_scheme_handler.h"

#include <sys/stat.h>

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>

#include "base/base64.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/local_file_url.h"
#include "cefclient/cef_custom/cef_custom_defined.h"
#include "cefclient/cef_custom/page_file_handler.h"
#include "include/cef_parser.h"
#include "include/cef_stream.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "utility/picture_file.h"
#include "utility/url_codec.h"

namespace cef_custom {

namespace {

biz::AppContext& Context() {
  return utility::Singleton<biz::AppContext>::Instance();
}

// The canonical form of an existing path (symlinks followed), or empty.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (path.empty() || !realpath(path.c_str(), resolved))
    return std::string();
  return resolved;
}

bool IsUnder(const std::string& path, const std::string& root) {
  return !root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         (root.back() == '/' || path[root.size()] == '/');
}

// The users' databases are never served, whichever host the request came through.
bool IsInUserDatabase(const std::string& real_path) {
  const std::string user_files = RealPath(GetUserFilesDir().value());
  if (!IsUnder(real_path, user_files))
    return false;
  const std::string rest = real_path.substr(user_files.size() + (user_files.back() == '/' ? 0 : 1));
  const size_t user_end = rest.find('/');
  return user_end != std::string::npos && rest.compare(user_end + 1, 3, "db/") == 0;
}

// The file a request may read: `file` resolved to a regular file, outside the users' databases and, when
// `root` is given, inside it. Empty when refused.
std::string ServableFile(const std::string& file, const std::string* root) {
  const std::string real_file = RealPath(file);
  struct stat info;
  if (real_file.empty() || stat(real_file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::string();
  if (IsInUserDatabase(real_file))
    return std::string();
  if (root && !IsUnder(real_file, RealPath(*root)))
    return std::string();
  return real_file;
}

// The path a descriptor's file is at now, as the kernel knows it.
std::string DescriptorPath(int fd) {
  char held[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), held, sizeof(held) - 1);
  return length > 0 ? std::string(held, static_cast<size_t>(length)) : std::string();
}

// `file` opened once, when it is a regular file outside the users' databases and, when `root` is given, inside it:
// checked on the descriptor, so that what was checked is what is served, whatever is put at the path meanwhile.
utility::PictureFile OpenServable(const std::string& file, const std::string* root) {
  const std::string real_file = RealPath(file);
  if (real_file.empty())
    return utility::PictureFile();
  utility::PictureFile opened = utility::PictureFile::Open(real_file, std::numeric_limits<int64_t>::max());
  const std::string held = opened.opened() ? DescriptorPath(opened.fd()) : std::string();
  if (held.empty() || IsInUserDatabase(held) || (root && !IsUnder(held, RealPath(*root))))
    return utility::PictureFile();
  return opened;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A location-host path (Base64 of an absolute path) naming a file inside the signed-in user's folder or the
// temporary folder; `root` is the folder it lies in.
bool ClientFileOfLocation(const std::string& encoded, std::string* file, std::string* root) {
  std::string decoded;
  if (!base::Base64Decode(encoded, &decoded) || decoded.empty() || decoded.find('\0') != std::string::npos)
    return false;
  for (const std::string& folder : {GetCurrentUserFilesDir().value(), GetTmpFilesDir().value()}) {
    if (!folder.empty() && !ServableFile(decoded, &folder).empty()) {
      *file = decoded;
      *root = folder;
      return true;
    }
  }
  return false;
}

}  // namespace

CefRefPtr<CefZipArchive2> ClientSchemeHandlerFactory::zip_archive_;

void RegisterCustomSchemes(CefSchemeRegistrar* registrar, std::vector<CefString>& cookieable_schemes) {
  (void)cookieable_schemes;
  registrar->AddCustomScheme(SCHEME_APP, CEF_SCHEME_OPTION_STANDARD | CEF_SCHEME_OPTION_CORS_ENABLED);
}

void RegisterSchemeHandlers() {
  ClientSchemeHandlerFactory::InitZipArchive();
  const struct {
    const std::string& scheme;
    const std::string& host;
    const std::string& base_url;
  } kFactories[] = {
      {SCHEME_APP, DOMAIN_DESKTOP_VONMIR, URL_APP_DESKTOP},
      {SCHEME_VONMIR, DOMAIN_VONMIRCLIENT, URL_VONMIR_VONMIRCLIENT},
      {SCHEME_HTTP, DOMAIN_DESKTOP_VONMIR, URL_HTTP_DESKTOP},
      {SCHEME_HTTP, DOMAIN_TMP_VONMIR, URL_HTTP_TMP},
      {SCHEME_HTTP, DOMAIN_PIC_VONMIR, URL_HTTP_PIC},
      {SCHEME_HTTP, DOMAIN_AUDIO_VONMIR, URL_HTTP_AUDIO},
      {SCHEME_HTTP, DOMAIN_LOC_VONMIR, URL_HTTP_LOC},
      {SCHEME_HTTP, DOMAIN_GIFEMOTION_VONMIR, URL_HTTP_GIFEMOTION},
      {SCHEME_HTTP, DOMAIN_AVATAR_VONMIR, URL_HTTP_AVATAR},
  };
  for (const auto& f : kFactories)
    CefRegisterSchemeHandlerFactory(f.scheme, f.host, new ClientSchemeHandlerFactory(f.base_url));
}

std::string GetUrlWithoutQueryOrFragment(const std::string& url) {
  return url.substr(0, url.find_first_of("?#"));
}

std::string GetMimeType(const std::string& url) {
  const std::string bare = GetUrlWithoutQueryOrFragment(url);
  const size_t dot = bare.rfind('.');
  if (dot == std::string::npos)
    return "text/html";
  const std::string mime = CefGetMimeType(bare.substr(dot + 1)).ToString();
  return mime.empty() ? "text/html" : mime;
}

base::FilePath GetResourceDir() {
  return Context().app_module_path();
}
base::FilePath GetUserFilesDir() {
  return Context().app_data_path();
}
base::FilePath GetTmpFilesDir() {
  return Context().tmp_files_dir();
}
base::FilePath GetCurrentUserFilesDir() {
  return Context().app_current_user_data_path();
}
base::FilePath GetUserAudioPath() {
  return Context().app_current_user_audio_path();
}
base::FilePath GetGifEmotionPath() {
  return Context().app_current_user_gif_emotion_path();
}
base::FilePath GetAvatarPath() {
  return Context().app_current_user_avatar_path();
}

ClientSchemeHandlerFactory::ClientSchemeHandlerFactory(const std::string& base_url) : base_url_(base_url) {}

void ClientSchemeHandlerFactory::InitZipArchive() {
  const std::string path = GetResourceDir().Append(WEB_CONTENT_ZIP_FILE_NAME).value();
  zip_archive_ = new CefZipArchive2();
  zip_archive_->Load(path, CefString(), false);
}

CefRefPtr<CefResourceHandler> ClientSchemeHandlerFactory::Create(CefRefPtr<CefBrowser> browser,
                                                                 CefRefPtr<CefFrame> frame,
                                                                 const CefString& scheme_name,
                                                                 CefRefPtr<CefRequest> request) {
  (void)browser;
  (void)frame;
  const std::string scheme = scheme_name.ToString();
  if (scheme == SCHEME_VONMIR)
    return nullptr;
  const std::string url = request->GetURL().ToString();
  std::string path = url.size() >= base_url_.size() ? url.substr(base_url_.size()) : std::string();
  path = path.substr(0, path.find('?'));
  path = path.substr(0, path.find('#'));
  if (base_url_ != URL_HTTP_LOC)
    path = utility::decodeUrl(path);
  if (path.find("../") != std::string::npos || path.find("..\\") != std::string::npos ||
      path.find('\0') != std::string::npos)
    return nullptr;

  // The folder each host serves; the location host serves files the client handed out itself, and files of
  // the signed-in user's folder and the temporary folder.
  std::string root;
  std::string file;
  if (base_url_ == URL_HTTP_LOC) {
    if (!biz::LocalFileOfUrl(URL_HTTP_LOC + path, &file) && !ClientFileOfLocation(path, &file, &root))
      return nullptr;
  } else {
    if (base_url_ == URL_HTTP_PIC)
      root = GetCurrentUserFilesDir().value();
    else if (base_url_ == URL_HTTP_AUDIO)
      root = GetUserAudioPath().value();
    else if (base_url_ == URL_HTTP_GIFEMOTION)
      root = GetGifEmotionPath().value();
    else if (base_url_ == URL_HTTP_AVATAR)
      root = GetAvatarPath().value();
    else if (scheme != SCHEME_HTTP)
      root = GetResourceDir().value();
    else if (base_url_ == URL_HTTP_TMP)
      root = GetTmpFilesDir().value();
    else
      root = GetUserFilesDir().value();
    // Before sign-in the per-user folders are empty: "/" + path would name any absolute path.
    if (root.empty())
      return nullptr;
    file = root + "/" + path;
  }

  CefRefPtr<CefStreamReader> reader;
  const bool web_content = base_url_ == URL_APP_DESKTOP && (StartsWith(path, WEB_CONTENT_FILE_PATH_SEP) ||
                                                            StartsWith(path, WEB_CONTENT_FILE_PATH_SEP2));
  // The library's folder also holds the gateway settings: on the app scheme only web content is served.
  if (base_url_ == URL_APP_DESKTOP && !web_content)
    return nullptr;
  if (web_content) {
    static bool is_local_file_exists = false;
    static std::once_flag decided;
    std::call_once(decided, [&file] {
      struct stat info;
      is_local_file_exists = stat(file.c_str(), &info) == 0;
    });
    if (!is_local_file_exists) {
      std::string entry = path;
      for (char& c : entry) {
        if (c == '\\')
          c = '/';
      }
      if (!zip_archive_ || !zip_archive_->HasFile(entry))
        return nullptr;
      CefRefPtr<CefZipArchive2::File> packed = zip_archive_->GetFile(entry);
      if (!packed || packed->GetDataSize() == 0)
        return nullptr;
      reader = packed->GetStreamReader();
    }
  }
  if (reader)
    return new CefStreamResourceHandler(GetMimeType(url), reader);
  utility::PictureFile servable = OpenServable(file, root.empty() ? nullptr : &root);
  if (!servable.opened())
    return nullptr;
  // A file from disk may be a peer's picture, whatever its name: the page gets it as the gate allows.
  const std::string user = GetCurrentUserFilesDir().value();
  return CreatePageFileHandler(std::move(servable), file, GetMimeType(url),
                               user.empty() ? user : user + "/" + kPagePreviewFolder);
}

}  // namespace cef_custom
