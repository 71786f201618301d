// Local files shown to web pages. A page reaches a local file through an address on the local-file host
// (URL_HTTP_LOC followed by the standard Base64 of the file's full path), and the web runtime host serves such
// an address only when the client itself handed out an address for that path: a page that makes up an address
// for any other file gets nothing. Any thread.
#ifndef BIZ_BIZ_OTHERS_LOCAL_FILE_URL_H_
#define BIZ_BIZ_OTHERS_LOCAL_FILE_URL_H_

#include <string>

namespace biz {

// The address of `path`, which from now on may be served. An empty path gives the bare prefix and allows
// nothing.
std::string LocalFileUrl(const std::string& path);

// For the host that serves the local-file host: the file named by the whole address `url`, when an address was
// handed out for it. False, with `path` untouched, for an address of another host, one that is not strict
// Base64, and one whose file the client never showed.
bool LocalFileOfUrl(const std::string& url, std::string* path);

// A file that pages see by its path (a message's stored file path) may be acted on for them from now on, as
// if an address had been handed out for it. An empty path allows nothing.
void ShowLocalFile(const std::string& path);
// Whether pages were shown `path`, by address or by name: the only files a page may have opened or saved.
bool IsShownLocalFile(const std::string& path);

// At sign-out: no address handed out so far is served any more.
void ForgetLocalFileUrls();

}  // namespace biz

#endif  // BIZ_BIZ_OTHERS_LOCAL_FILE_URL_H_
