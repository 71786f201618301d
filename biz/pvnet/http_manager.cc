/*
 * Prepares, signs and runs HTTP requests with libcurl, each on a detached thread of its own.
 * AddRequest turns a request into a configured curl handle, RunRequest counts it and starts the
 * thread, and a runner performs the transfer, answers through a callback and deletes the request.
 * A failed preparation is kept in the request and reported by the runner. Requests belong to the
 * generation current when they start; Finalize marks that generation as ending, which silences its
 * callbacks and stops its transfers, and puts a new one in its place. The counts and the current
 * generation are guarded by the mutex in running_.
 */
#include "biz/pvnet/http_manager.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/pvnet/log_redaction.h"
#include "biz/pvnet/openssl_helper.h"

namespace biz {

namespace {

const char kSignatureHeader[] = "X-Hmac-Auth-Signature";
// A relative name, so the trace goes to the process's working directory.
const char kDebugLogFile[] = "dbg.log";
// At quit, requests about to finish are let finish for a short while; the rest are then told to end, which a
// transfer sees at its next progress call (about once a second even while its server is silent). A server that
// never answers must not hold the quit up for as long as a request's own time-out.
constexpr std::chrono::seconds kFinalizeGrace(2);
// Together with the grace period, Finalize waits at most about five seconds for requests.
constexpr std::chrono::seconds kFinalizeEndWait(3);

// The ending flag of the request this thread runs; null on other threads.
thread_local const std::atomic<bool>* t_transfer_ending = nullptr;

// The callback, unless Finalize has ended the request's generation by the time it would run.
template <typename Callback>
Callback UnlessEnded(Callback callback, const std::shared_ptr<const std::atomic<bool>>& ending) {
  // An empty callback is returned unwrapped, since a wrapper would no longer look empty to the
  // runners' null checks.
  if (!callback)
    return callback;
  // The flag is read when the callback is due, not when it is wrapped, and the shared pointer
  // keeps the flag's generation alive until then.
  return [callback = std::move(callback), ending](auto& value) {
    if (!ending->load())
      callback(value);
  };
}

bool IsHostCharacter(unsigned char c) {
  return isalnum(c) || c == '.' || c == '-' || c == '_';
}

// "name", "name:port", "1.2.3.4:port" or "[v6]:port": nothing that could end the authority early.
bool SplitHost(const std::string& host, std::string& name) {
  // Collects what follows the name. "[::1]:443" gives the name "::1" and the rest ":443";
  // "name:80" gives "name" and ":80".
  std::string rest;
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos)
      return false;
    name = host.substr(1, close - 1);
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(), [](unsigned char c) { return isxdigit(c) || c == ':' || c == '.'; }))
      return false;
    rest = host.substr(close + 1);
  } else {
    const size_t colon = host.find(':');
    name = host.substr(0, colon);
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsHostCharacter))
      return false;
    if (colon != std::string::npos)
      rest = host.substr(colon);
  }
  if (rest.empty())
    return true;
  // A lone ":" is refused, and so is ":80@other", because only digits may follow the colon.
  return rest.size() > 1 && rest[0] == ':' &&
         std::all_of(rest.begin() + 1, rest.end(), [](unsigned char c) { return isdigit(c); });
}

bool IsSafePath(const std::string& uri) {
  if (uri.empty() || uri[0] != '/')
    return false;
  return std::none_of(uri.begin(), uri.end(),
                      [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\' || c == '#'; });
}

// The host and path come from configuration and callers, some of them from server replies or pages: the
// URL built from them must reach exactly the configured host.
bool UrlStaysOnHost(const std::string& url, const std::string& host) {
  std::string expected;
  if (!SplitHost(host, expected))
    return false;
  CURLU* parsed = curl_url();
  if (!parsed)
    return false;
  char* parsed_host = nullptr;
  // libcurl's own parser is asked, so the host compared here is the one libcurl reads from the
  // URL.
  bool ok = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &parsed_host, 0) == CURLUE_OK;
  if (ok) {
    std::string got = parsed_host;
    // libcurl returns an IPv6 host in brackets, while SplitHost gives it without them.
    if (got.size() > 1 && got.front() == '[' && got.back() == ']')
      got = got.substr(1, got.size() - 2);
    // Host names do not depend on case, so "Name" and "name" agree.
    ok = strcasecmp(got.c_str(), expected.c_str()) == 0;
  }
  curl_free(parsed_host);
  curl_url_cleanup(parsed);
  return ok;
}

// Lets a unique_ptr free a whole header list if AddRequest leaves before handing it over.
struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

HttpManager::~HttpManager() {
  // Finalize sets the handle to null, so it is not cleaned up twice.
  if (multi_handle_)
    curl_multi_cleanup(multi_handle_);
}

int HttpManager::Initialize() {
  int32_t expected = kIdle;
  // On failure the exchange writes the current state into expected, so a second caller gets that
  // state back and does not initialise again.
  if (!statment_.compare_exchange_strong(expected, kStarting))
    return expected;
  if (curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK) {
    multi_handle_ = curl_multi_init();
    if (multi_handle_)
      ready_ = true;
    else
      curl_global_cleanup();
  }
  // A failed start goes back to kIdle, which lets a later call try again.
  statment_ = ready_ ? kReady : kIdle;
  return statment_;
}

int HttpManager::Finalize() {
  int32_t expected = kReady;
  // Only one caller can move the state from kReady to kClosing; others get the state they found.
  if (!statment_.compare_exchange_strong(expected, kClosing))
    return expected;
  bool ended = false;
  {
    Running& running = *running_;
    std::unique_lock<std::mutex> lock(running.mutex);
    const std::shared_ptr<Generation> closing = generation_;
    // wait_for releases the mutex while it waits, which the finishing threads need in order to
    // lower the counts.
    running.changed.wait_for(lock, kFinalizeGrace, [&closing] { return closing->running == 0; });
    // From here on none of these requests calls back, and each transfer stops at its next progress call. A
    // callback under way is part of its request's thread, which is waited for.
    closing->ending = true;
    // Replaced under the same lock that RunRequest takes, so a request belongs either to the
    // ending generation or to the new one. Later requests start with a clear flag.
    generation_ = std::make_shared<Generation>();
    ended = running.changed.wait_for(lock, kFinalizeEndWait, [&closing] { return closing->running == 0; });
  }
  curl_multi_cleanup(multi_handle_);
  multi_handle_ = nullptr;
  // libcurl's global state must outlive any transfer still inside it: then it is left to the process's end.
  if (ended)
    curl_global_cleanup();
  else
    LOG(WARNING) << "Finalize: requests still running";
  ready_ = false;
  statment_ = kIdle;
  return kIdle;
}

bool HttpManager::WaitForRequests(std::chrono::milliseconds limit) {
  Running& running = *running_;
  std::unique_lock<std::mutex> lock(running.mutex);
  // Counts the requests of all generations, so those left over from an earlier Finalize are waited
  // for too. False means the limit passed first.
  return running.changed.wait_for(lock, limit, [&running] { return running.count == 0; });
}

void HttpManager::SetTransferLimitForTesting(std::chrono::milliseconds limit) {
  transfer_limit_ms_.store(limit.count());
}

void HttpManager::SetCarertPemFilePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(ca_mutex_);
  cacert_pem_file_path_ = path;
}

std::string HttpManager::cacert_pem_file_path() const {
  // The path is returned as a copy made under the lock, so a later change cannot disturb the
  // caller.
  std::lock_guard<std::mutex> lock(ca_mutex_);
  return cacert_pem_file_path_;
}

// Returns no error: a failure goes into prepare_error, and the runner reports it through the
// failure callback. Call it before RunRequest, which hands the request to its thread.
void HttpManager::AddRequest(HttpRequest* http_req, const std::string& secret_key) {
  if (!http_req)
    return;
  CURL* curl = curl_easy_init();
  if (!curl) {
    http_req->prepare_error = CURLE_FAILED_INIT;
    return;
  }
  // Signing comes first for two reasons: it adds a header that must be in the list built below,
  // and it sorts the form's values in place, so the body encoded later has the order that was
  // signed.
  if (http_req->use_gateway && !secret_key.empty())
    SignRequest(http_req, secret_key, true);
  http_req->curl = curl;

  CURLcode code = CURLE_OK;
  // Keeps the first error: once code is set, the remaining options are skipped.
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK)
      code = curl_easy_setopt(curl, option, value);
  };
  // Peers and host names are always verified; a configured bundle replaces the system store.
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string ca_file = cacert_pem_file_path();
  if (!ca_file.empty())
    set(CURLOPT_CAINFO, ca_file.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOSIGNAL, 1L);
  // A signed request is never handed to another host by a redirect.
  if (!http_req->use_ssl && !http_req->use_gateway) {
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
  }
  // Without use_url the address is put together from scheme, host and path, then checked before it
  // is used. A refusal sets code, so the later options, the URL among them, are not applied.
  if (!http_req->use_url) {
    http_req->url = (http_req->use_ssl ? "https://" : "http://") + http_req->host + http_req->uri;
    if (!IsSafePath(http_req->uri) || !UrlStaysOnHost(http_req->url, http_req->host))
      code = CURLE_URL_MALFORMAT;
  }
  int64_t timeout_ms = static_cast<int64_t>(http_req->timeout) * 1000;  // 0: none
  // The limit can only shorten the time-out. A timeout of 30 gives 30000 ms and a limit of 500
  // makes it 500; a timeout of 0 also becomes 500, since 0 means no time-out to libcurl.
  const int64_t limit_ms = transfer_limit_ms_.load();
  if (limit_ms > 0 && (timeout_ms == 0 || limit_ms < timeout_ms))
    timeout_ms = limit_ms;
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
  set(CURLOPT_VERBOSE, http_req->enable_verbose ? 1L : 0L);
  set(CURLOPT_HEADER, 0L);
  set(CURLOPT_WRITEFUNCTION, &HttpManager::callback_write);
  set(CURLOPT_WRITEDATA, static_cast<void*>(http_req));
  set(CURLOPT_HEADERFUNCTION, &HttpManager::callback_header);
  set(CURLOPT_HEADERDATA, static_cast<void*>(http_req));
  set(CURLOPT_READFUNCTION, &HttpManager::callback_read);
  set(CURLOPT_DEBUGFUNCTION, &HttpManager::callback_debug);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &HttpManager::callback_progress);

  std::unique_ptr<curl_slist, SlistFree> list;
  for (const auto& header : http_req->http_header) {
    // On failure curl_slist_append returns null and leaves the old list as it was, still owned by
    // the unique_ptr.
    curl_slist* grown = curl_slist_append(list.get(), (header.first + ": " + header.second).c_str());
    if (!grown) {
      if (code == CURLE_OK)
        code = CURLE_OUT_OF_MEMORY;
      break;
    }
    // After the first entry, grown is the same head the unique_ptr already holds. Resetting
    // without this release would free the list just extended.
    list.release();
    list.reset(grown);
  }
  // libcurl does not copy the list, so it is kept in the request for as long as the transfer needs
  // it.
  http_req->headers = list.release();
  set(CURLOPT_HTTPHEADER, http_req->headers);

  // Stored in the request because libcurl keeps only a pointer to CURLOPT_POSTFIELDS data;
  // changing the string before the transfer ends would change or invalidate the body.
  http_req->payload_urlencoded = Serialize(curl, http_req->http_form, true);
  switch (http_req->cmd) {
    case kHttpMethodGet:
      // A GET carries its form in the query, so the URL is given to libcurl only after the form
      // has been added.
      if (!http_req->payload_urlencoded.empty())
        http_req->url += "?" + http_req->payload_urlencoded;
      set(CURLOPT_URL, http_req->url.c_str());
      break;
    case kHttpMethodHead:
    case kHttpMethodPost:
      set(CURLOPT_POSTFIELDSIZE, static_cast<long>(http_req->payload_urlencoded.size()));
      set(CURLOPT_POSTFIELDS, http_req->payload_urlencoded.c_str());
      set(CURLOPT_URL, http_req->url.c_str());
      break;
    default:
      set(CURLOPT_URL, http_req->url.c_str());
      break;
  }
  if (code != CURLE_OK)
    http_req->prepare_error = code;
}

void HttpManager::RunRequest(HttpRequest* http_req, HttpRequestRunable runable, HttpResponseCallback onResponse,
                             HttpErrorCallback onFailure) {
  if (!http_req)
    return;
  std::shared_ptr<Generation> generation;
  {
    std::lock_guard<std::mutex> lock(running_->mutex);
    // Counted before the thread exists, so Finalize cannot miss a request that is just starting.
    ++running_->count;
    generation = generation_;
    ++generation->running;
  }
  // Holds its own copies of running_ and the generation instead of the manager's this pointer, as
  // the detached thread may still run after the manager is gone.
  auto finished = [running = running_, generation] {
    std::lock_guard<std::mutex> lock(running->mutex);
    --running->count;
    --generation->running;
    running->changed.notify_all();
  };
  // This pointer refers to the flag but shares ownership of the whole generation.
  const std::shared_ptr<const std::atomic<bool>> ending(generation, &generation->ending);
  onResponse = UnlessEnded(std::move(onResponse), ending);
  onFailure = UnlessEnded(std::move(onFailure), ending);
  try {
    // The runner takes over the request. finished comes last, after any callback, because Finalize
    // treats a lowered count as the end of the request's work.
    std::thread([http_req, runable, onResponse, onFailure, finished, ending] {
      t_transfer_ending = ending.get();
      runable(http_req, onResponse, onFailure);
      t_transfer_ending = nullptr;
      finished();
    }).detach();
  } catch (const std::system_error&) {
    // Takes back the counts raised above, since no thread will do it; otherwise Finalize would
    // wait its full time for nothing.
    finished();
    // No thread to be had: the request still gets its one answer.
    std::unique_ptr<HttpRequest> owned(http_req);
    ErrorResult error = TransferError(CURLE_FAILED_INIT, http_req->url);
    if (onFailure)
      onFailure(error);
  }
}

void HttpManager::RunRequest(HttpRequest* http_req, HttpResponseCallback onResponse, HttpErrorCallback onFailure) {
  RunRequest(http_req, &HttpManager::DefaultRunner, std::move(onResponse), std::move(onFailure));
}

void HttpManager::RunRequest(HttpRequest* http_req, HttpResponseCallback onResponse, HttpCodeErrorCallback onFailure) {
  // Stays empty when onFailure is empty, so the runner's null check still holds.
  HttpErrorCallback adapter;
  if (onFailure) {
    adapter = [onFailure](ErrorResult& error) {
      std::string reason = error.reasonA();
      onFailure(error.code(), reason);
    };
  }
  RunRequest(http_req, std::move(onResponse), std::move(adapter));
}

void HttpManager::DelRequest(HttpRequest* http_req) {
  delete http_req;
}

ErrorResult HttpManager::TransferError(CURLcode code, const std::string& url) {
  ErrorResult error(code);
  // This text travels on to callbacks, so the URL passes through RedactUrl first.
  error.setInterReason(error.inter_reason() + " url: " + RedactUrl(url));
  return error;
}

// Does not judge the HTTP status: a 404 or 500 with a complete reply goes to onResponse with its
// code. onFailure is for refused requests and transfer errors. The request is deleted on return,
// so a callback must not keep a reference to its response.
void HttpManager::DefaultRunner(HttpRequest* http_req, HttpResponseCallback onResponse, HttpErrorCallback onFailure) {
  if (!http_req)
    return;
  std::unique_ptr<HttpRequest> owned(http_req);
  // A refused request is answered with code -1 and its reason, and nothing is sent.
  if (!http_req->refused_reason.empty()) {
    ErrorResult error;
    error.setResult(-1, http_req->refused_reason);
    if (onFailure)
      onFailure(error);
    return;
  }
  CURLcode code = http_req->prepare_error;
  if (code == CURLE_OK && !http_req->curl)
    code = CURLE_FAILED_INIT;
  if (code == CURLE_OK)
    code = curl_easy_setopt(http_req->curl, CURLOPT_CUSTOMREQUEST, http_req->cmd == kHttpMethodGet ? "GET" : "POST");
  if (code == CURLE_OK) {
    http_req->state = 1;
    code = curl_easy_perform(http_req->curl);
    http_req->state = 2;
  }
  if (code != CURLE_OK) {
    ErrorResult error = TransferError(code, http_req->url);
    if (onFailure)
      onFailure(error);
    return;
  }
  long status = 0;
  curl_easy_getinfo(http_req->curl, CURLINFO_RESPONSE_CODE, &status);
  // Points into the curl handle, and is null without a Content-Type, hence the copy and the
  // fallback to an empty string.
  char* type = nullptr;
  curl_easy_getinfo(http_req->curl, CURLINFO_CONTENT_TYPE, &type);
  http_req->http_resp.code = static_cast<uint32_t>(status);
  http_req->http_resp.type = type ? type : "";
  if (onResponse)
    onResponse(http_req->http_resp);
}

void HttpManager::SignRequest(HttpRequest* http_req, const std::string& secret, bool sort_value) {
  if (!http_req)
    return;
  http_req->payload = Serialize(http_req->http_form, '&', sort_value);
  // Five parts joined by line feeds: method, timestamp, nonce, path and payload. With an empty
  // payload the text still ends in the line feed after the path. The payload is signed unescaped,
  // while the body or query is sent escaped.
  http_req->plain = http_req->method + "\n" + http_req->timestamp + "\n" + http_req->nonce + "\n" + http_req->uri +
                    "\n" + http_req->payload;
  http_req->signature = SignString(secret, http_req->plain);
  http_req->http_header[kSignatureHeader] = http_req->signature;
}

// Returns the HMAC-SHA256 of data as base64 text, or an empty string when the HMAC fails. The
// 32-byte result becomes 44 characters once the line feed is removed.
std::string HttpManager::SignString(const std::string& secret, const std::string& data) {
  unsigned char* mac = nullptr;
  unsigned int mac_length = 0;
  if (HmacEncode("sha256", secret.c_str(), secret.size(), data.c_str(), data.size(), mac, mac_length) != 0)
    return std::string();
  std::string text;
  OpenSSL_Base64_Encode(mac, static_cast<int>(mac_length), text);
  // HmacEncode hands over the buffer, and it is released here once it has been encoded.
  free(mac);
  if (!text.empty())
    text.pop_back();  // the encoder's final line feed
  return text;
}

std::string HttpManager::Serialize(HttpForm& maps, char delimiter, bool sort_values) {
  std::string out;
  bool first = true;
  for (auto& field : maps) {
    // A field without values is not on the wire, so it must not be in the signed text either.
    if (field.second.empty())
      continue;
    // Sorts the caller's form itself, comparing text rather than numbers: the values "9" and "10"
    // of field "k" give "k=10&k=9".
    if (sort_values && field.second.size() > 1)
      std::sort(field.second.begin(), field.second.end());
    for (const std::string& value : field.second) {
      if (!first)
        out += delimiter;
      first = false;
      out += field.first + "=" + value;
    }
  }
  return out;
}

// Builds the form as it is sent, with values in their present order. With escape set, the value "a
// b&c" becomes "a%20b%26c", so it cannot be taken for a separator.
std::string HttpManager::Serialize(CURL* curl, const HttpForm& form_data, bool escape) {
  std::string out;
  for (const auto& field : form_data) {
    for (const std::string& value : field.second) {
      // Each pair adds at least a "=", so a non-empty out means that a pair came before.
      if (!out.empty())
        out += '&';
      if (!escape) {
        out += field.first + "=" + value;
        continue;
      }
      char* name = CurlEasyEscape(curl, field.first);
      char* escaped = name ? CurlEasyEscape(curl, value) : nullptr;
      if (!escaped) {
        // curl_free accepts null, so this also covers the case where the name itself could not be
        // escaped.
        curl_free(name);
        return std::string();
      }
      out += std::string(name) + "=" + escaped;
      curl_free(name);
      curl_free(escaped);
    }
  }
  return out;
}

char* HttpManager::CurlEasyEscape(CURL* curl, const std::string& data) {
  if (!curl)
    return nullptr;
  // For a length of 0 libcurl measures the text with strlen, so an empty literal gives an empty
  // result. The caller frees what is returned with curl_free.
  if (data.empty())
    return curl_easy_escape(curl, "", 0);
  return curl_easy_escape(curl, data.data(), static_cast<int>(data.size()));
}

size_t HttpManager::callback_write(char* ptr, size_t size, size_t nmemb, void* request) {
  const size_t length = size * nmemb;
  auto* http_req = static_cast<HttpRequest*>(request);
  if (http_req && length > 0 && ptr[0] != '\0')
    http_req->http_resp.body.append(ptr, length);
  // Reports the whole chunk as taken; a smaller number would end the transfer with a write error.
  return length;
}

size_t HttpManager::callback_header(char* buffer, size_t size, size_t nitems, void* request) {
  const size_t length = size * nitems;
  auto* http_req = static_cast<HttpRequest*>(request);
  if (http_req)
    http_req->http_resp.header.append(buffer, length);
  return length;
}

size_t HttpManager::callback_read(char* buffer, size_t size, size_t nitems, void* request) {
  return size * nitems;
}

int HttpManager::callback_progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A return of 1 makes libcurl abort the transfer. The error that follows does not reach the
  // caller, because UnlessEnded checks the same flag.
  return TransferEnding() ? 1 : 0;
}

bool HttpManager::TransferEnding() {
  // curl_easy_perform calls its progress callbacks on its own thread, so the thread-local pointer
  // leads to the right request's flag. On a thread that runs no request the answer is false.
  return t_transfer_ending && t_transfer_ending->load();
}

int HttpManager::callback_debug(CURL* handle, curl_infotype type, char* data, size_t size, void* user) {
  const char* title = nullptr;
  bool header = false;
  switch (type) {
    case CURLINFO_TEXT:
      // The data has no terminating zero, so the size bounds the output. This text goes to
      // standard output, not to the trace file.
      printf("== Info: %.*s", static_cast<int>(size), data);
      return 0;
    case CURLINFO_HEADER_IN:
      title = "<= Recv header";
      header = true;
      break;
    case CURLINFO_HEADER_OUT:
      title = "=> Send header";
      header = true;
      break;
    case CURLINFO_DATA_IN:
      title = "<= Recv data";
      break;
    case CURLINFO_DATA_OUT:
      title = "=> Send data";
      break;
    case CURLINFO_SSL_DATA_IN:
      title = "<= Recv SSL data";
      break;
    case CURLINFO_SSL_DATA_OUT:
      title = "=> Send SSL data";
      break;
    default:
      return 0;
  }
  FILE* file = fopen(kDebugLogFile, "a+e");
  // When the file cannot be opened the trace goes to stderr, which must stay open; only a file
  // opened here is closed below.
  FILE* stream = file ? file : stderr;
  if (header) {
    // Credential headers and query values never reach the trace.
    std::string text;
    std::string raw(data, size);
    size_t start = 0;
    // One call may carry several header lines, so they are redacted one by one. "A: 1\r\nB: 2\r\n"
    // is split after each line feed, and a last piece without one is still handled.
    while (start < raw.size()) {
      size_t end = raw.find('\n', start);
      end = end == std::string::npos ? raw.size() : end + 1;
      text += RedactHeaderLine(raw.substr(start, end - start));
      start = end;
    }
    dump(title, stream, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  } else {
    // Bodies carry tokens and passwords: only their size is traced.
    fprintf(stream, "%s, %10.10ld bytes (0x%8.8lx)\n", title, static_cast<long>(size), static_cast<long>(size));
  }
  if (file)
    fclose(file);
  return 0;
}

void HttpManager::dump(const char* text, FILE* stream, const unsigned char* ptr, size_t size) {
  const size_t width = 16;
  fprintf(stream, "%s, %10.10ld bytes (0x%8.8lx)\n", text, static_cast<long>(size), static_cast<long>(size));
  // Prints 16 bytes a row. 20 bytes give the rows 0000 and 0010; the second is padded with 12
  // blanks so that the text column stays aligned.
  for (size_t row = 0; row < size; row += width) {
    fprintf(stream, "%4.4lx: ", static_cast<long>(row));
    for (size_t i = 0; i < width; ++i) {
      if (row + i < size)
        fprintf(stream, "%02x ", ptr[row + i]);
      else
        fputs("   ", stream);
    }
    for (size_t i = 0; i < width && row + i < size; ++i) {
      const unsigned char c = ptr[row + i];
      fputc(c >= 0x20 && c <= 0x7f ? c : '.', stream);
    }
    fputc('\n', stream);
  }
}

namespace {

void PrepareWithGatewaySecret(HttpRequest* http_req) {
  // The secret is read anew for each request. AddRequest signs with it only when the request has
  // use_gateway set and the secret is not empty.
  const std::string secret = AppContext::Instance().server_information().GetGatewaySeckey();
  HttpManager::Instance().AddRequest(http_req, secret);
}

}  // namespace

void PerformHttpRequest(HttpRequest* http_req, HttpResponseCallback onResponse, HttpErrorCallback onFailure) {
  if (!http_req)
    return;
  // Preparation runs on the caller's thread and the transfer on its own, so a preparation error
  // also arrives through onFailure.
  PrepareWithGatewaySecret(http_req);
  HttpManager::Instance().RunRequest(http_req, std::move(onResponse), std::move(onFailure));
}

void PerformHttpRequest(HttpRequest* http_req, HttpResponseCallback onResponse, HttpCodeErrorCallback onFailure) {
  if (!http_req)
    return;
  PrepareWithGatewaySecret(http_req);
  HttpManager::Instance().RunRequest(http_req, std::move(onResponse), std::move(onFailure));
}

}  // namespace biz
