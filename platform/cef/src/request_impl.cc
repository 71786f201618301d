/*
 * Holds plain in-memory versions of requests, responses and drag data, handed out by the Create
 * functions at the end. Requests and responses share the two header helpers, so both follow the
 * same rules for overwriting and removing a header. Only the request locks its fields.
 */
#include <mutex>

#include "include/cef_drag_handler.h"
#include "include/cef_request.h"
#include "include/cef_response.h"
#include "runtime_state.h"

namespace {

template <typename Map>
CefString HeaderOf(const Map& headers, const CefString& name) {
  // A missing header gives an empty string. If the map holds several values under one name, one of
  // them is returned.
  auto it = headers.find(name);
  return it == headers.end() ? CefString() : it->second;
}

template <typename Map>
void SetHeader(Map& headers, const CefString& name, const CefString& value, bool overwrite) {
  // Without overwrite an existing header stays as it is, but an absent one is still added. With
  // overwrite, all entries of that name are erased first, and an empty value is not stored again,
  // so setting "" removes the header.
  auto it = headers.find(name);
  if (it != headers.end()) {
    if (!overwrite)
      return;
    headers.erase(name);
  }
  if (!value.empty())
    headers.emplace(name, value);
}

class RequestImpl : public CefRequest {
 public:
  bool IsReadOnly() override { return false; }
  CefString GetURL() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return url_;
  }
  void SetURL(const CefString& url) override {
    std::lock_guard<std::mutex> lock(mutex_);
    url_ = url;
  }
  CefString GetMethod() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return method_;
  }
  void SetMethod(const CefString& method) override {
    std::lock_guard<std::mutex> lock(mutex_);
    method_ = method;
  }
  CefString GetReferrerURL() override { return CefString(); }
  void GetHeaderMap(HeaderMap& headerMap) override {
    // Hands out a copy made under the lock, so the caller can read it while another thread changes
    // the request.
    std::lock_guard<std::mutex> lock(mutex_);
    headerMap = headers_;
  }
  CefString GetHeaderByName(const CefString& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return HeaderOf(headers_, name);
  }
  void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite) override {
    std::lock_guard<std::mutex> lock(mutex_);
    SetHeader(headers_, name, value, overwrite);
  }
  cef_transition_type_t GetTransitionType() override { return TT_EXPLICIT; }
  uint64_t GetIdentifier() override { return identifier_; }

 private:
  std::mutex mutex_;
  CefString url_;
  CefString method_ = CefString("GET");
  HeaderMap headers_;
  // Drawn from the runtime's shared counter when the request is built and fixed from then on, so
  // changing the URL or method keeps the identifier.
  const uint64_t identifier_ = cef_internal::RuntimeState::Get()->next_request_id++;
  IMPLEMENT_REFCOUNTING(RequestImpl);
};

// Has no mutex, unlike RequestImpl, so threads that share a response must order their own access.
// Until set, it reports ERR_NONE and status 0.
class ResponseImpl : public CefResponse {
 public:
  bool IsReadOnly() override { return false; }
  cef_errorcode_t GetError() override { return error_; }
  void SetError(cef_errorcode_t error) override { error_ = error; }
  int GetStatus() override { return status_; }
  void SetStatus(int status) override { status_ = status; }
  CefString GetStatusText() override { return status_text_; }
  void SetStatusText(const CefString& statusText) override { status_text_ = statusText; }
  CefString GetMimeType() override { return mime_type_; }
  void SetMimeType(const CefString& mimeType) override { mime_type_ = mimeType; }
  CefString GetHeaderByName(const CefString& name) override { return HeaderOf(headers_, name); }
  void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite) override {
    SetHeader(headers_, name, value, overwrite);
  }
  void GetHeaderMap(HeaderMap& headerMap) override { headerMap = headers_; }
  // Replaces the whole map, dropping headers set earlier, and skips the rules of SetHeader.
  void SetHeaderMap(const HeaderMap& headerMap) override { headers_ = headerMap; }

 private:
  cef_errorcode_t error_ = ERR_NONE;
  int status_ = 0;
  CefString status_text_;
  CefString mime_type_;
  HeaderMap headers_;
  IMPLEMENT_REFCOUNTING(ResponseImpl);
};

// What is being dragged follows from what has been filled in: a link once the URL is not empty, a
// file once a path has been added. Both can be true together.
class DragDataImpl : public CefDragData {
 public:
  bool IsLink() override { return !link_url_.empty(); }
  bool IsFile() override { return !files_.empty(); }
  CefString GetLinkURL() override { return link_url_; }
  CefString GetFragmentText() override { return fragment_text_; }
  bool GetFileNames(std::vector<CefString>& names) override {
    // Appends to the caller's list without clearing it. The result says whether this drag has
    // files, not whether the list is empty.
    names.insert(names.end(), files_.begin(), files_.end());
    return !files_.empty();
  }
  void SetLinkURL(const CefString& url) override { link_url_ = url; }
  void SetFragmentText(const CefString& text) override { fragment_text_ = text; }
  void AddFile(const CefString& path, const CefString& display_name) override { files_.push_back(path); }

 private:
  CefString link_url_;
  CefString fragment_text_;
  std::vector<CefString> files_;
  IMPLEMENT_REFCOUNTING(DragDataImpl);
};

}  // namespace

CefRefPtr<CefRequest> CefRequest::Create() {
  return new RequestImpl();
}

CefRefPtr<CefResponse> CefResponse::Create() {
  return new ResponseImpl();
}

CefRefPtr<CefDragData> CefDragData::Create() {
  return new DragDataImpl();
}
