// A read handler over bytes it does not copy; `source` is held so that whoever owns the bytes stays alive as
// long as the handler does.
#ifndef CEF_INCLUDE_WRAPPER_CEF_BYTE_READ_HANDLER_H_
#define CEF_INCLUDE_WRAPPER_CEF_BYTE_READ_HANDLER_H_

#include <mutex>

#include "include/cef_stream.h"

class CefByteReadHandler : public CefReadHandler {
 public:
  CefByteReadHandler(const unsigned char* bytes, size_t size, CefRefPtr<CefBaseRefCounted> source);

  size_t Read(void* ptr, size_t size, size_t n) override;
  // A seek outside the bytes fails and leaves the position alone.
  int Seek(int64_t offset, int whence) override;
  int64_t Tell() override;
  int Eof() override;
  bool MayBlock() override { return false; }

 private:
  const unsigned char* bytes_;
  const int64_t size_;
  int64_t offset_ = 0;
  CefRefPtr<CefBaseRefCounted> source_;
  std::mutex mutex_;

  IMPLEMENT_REFCOUNTING(CefByteReadHandler);
};

#endif  // CEF_INCLUDE_WRAPPER_CEF_BYTE_READ_HANDLER_H_
