// What serves one request's bytes: the client's resource callbacks or a scheme factory hand one back. The
// runtime calls it on the IO thread.
#ifndef CEF_INCLUDE_CEF_RESOURCE_HANDLER_H_
#define CEF_INCLUDE_CEF_RESOURCE_HANDLER_H_

#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_callback.h"
#include "include/cef_request.h"
#include "include/cef_response.h"

class CefResourceReadCallback : public virtual CefBaseRefCounted {
 public:
  // `bytes_read` > 0 delivers that many bytes into the buffer Read was given, 0 ends the response, < 0 fails it.
  virtual void Continue(int bytes_read) = 0;
};

class CefResourceSkipCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(int64_t bytes_skipped) = 0;
};

class CefResourceHandler : public virtual CefBaseRefCounted {
 public:
  // true with `handle_request` true: go on at once; true with it false: go on when `callback` continues; false
  // with it true: cancel; false with it false: ProcessRequest is asked instead.
  virtual bool Open(CefRefPtr<CefRequest> request, bool& handle_request, CefRefPtr<CefCallback> callback) {
    handle_request = false;
    return false;
  }
  // The older form: true to handle the request, continuing through `callback`.
  virtual bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) { return false; }

  // Status, MIME type and headers; `response_length` -1 when unknown. A non-empty `redirectUrl` redirects.
  virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                                  CefString& redirectUrl) = 0;

  virtual bool Skip(int64_t bytes_to_skip, int64_t& bytes_skipped, CefRefPtr<CefResourceSkipCallback> callback) {
    bytes_skipped = -2;
    return false;
  }
  // true with `bytes_read` > 0: bytes delivered; true with 0: they come later through `callback`; false with
  // `bytes_read` 0: the response is complete; false with < 0: it failed. Without an override, ReadResponse.
  virtual bool Read(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefResourceReadCallback> callback) {
    bytes_read = -2;
    return false;
  }
  // The older form: true with bytes read, or true with 0 and `callback` continued later; false when complete.
  virtual bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback> callback) {
    bytes_read = -2;
    return false;
  }
  virtual void Cancel() = 0;
};

#endif  // CEF_INCLUDE_CEF_RESOURCE_HANDLER_H_
