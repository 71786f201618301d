/*
 * Serves a response whose status and headers are fixed at construction and whose body comes from a
 * stream. Open accepts the request at once, GetResponseHeaders passes on the stored values, and
 * Read then hands over the stream piece by piece until it gives nothing. The stream is not
 * rewound, so a handler is meant for one response.
 */
#include "include/wrapper/cef_stream_resource_handler.h"

CefStreamResourceHandler::CefStreamResourceHandler(const CefString& mime_type, CefRefPtr<CefStreamReader> stream)
    : CefStreamResourceHandler(200, "OK", mime_type, CefResponse::HeaderMap(), stream) {}

CefStreamResourceHandler::CefStreamResourceHandler(int status_code, const CefString& status_text,
                                                   const CefString& mime_type, CefResponse::HeaderMap header_map,
                                                   CefRefPtr<CefStreamReader> stream)
    : status_code_(status_code),
      status_text_(status_text),
      mime_type_(mime_type),
      header_map_(std::move(header_map)),
      stream_(stream) {}

bool CefStreamResourceHandler::Open(CefRefPtr<CefRequest> request, bool& handle_request,
                                    CefRefPtr<CefCallback> callback) {
  handle_request = true;
  return true;
}

void CefStreamResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                                                  CefString& redirectUrl) {
  response->SetStatus(status_code_);
  response->SetStatusText(status_text_);
  response->SetMimeType(mime_type_);
  response->SetHeaderMap(header_map_);
  // Minus one says that the length is unknown, so the body ends when Read returns false.
  response_length = -1;
}

bool CefStreamResourceHandler::Read(void* data_out, int bytes_to_read, int& bytes_read,
                                    CefRefPtr<CefResourceReadCallback> callback) {
  bytes_read = 0;
  // A null stream gives an empty body: bytes_read stays 0 and false ends the response.
  if (!stream_ || bytes_to_read <= 0)
    return false;
  // Fills as much as the stream gives at once; a short read is not the end, only a read of nothing is.
  size_t got = stream_->Read(data_out, 1, static_cast<size_t>(bytes_to_read));
  bytes_read = static_cast<int>(got);
  return got > 0;
}
