/*
 * Puts files, client handlers and memory blocks behind the same reader interface. Files are read
 * through stdio. The other two share a path: a memory block is copied into a reference-counted
 * owner, wrapped in a CefByteReadHandler, and then read through the same forwarding reader as a
 * client's handler. The byte handler locks around each use of its position.
 */
#include "include/cef_stream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "include/wrapper/cef_byte_read_handler.h"

namespace {

class FileReader : public CefStreamReader {
 public:
  // Takes over the open file and closes it on destruction. The file must not be null, which
  // CreateForFile checks beforehand.
  explicit FileReader(FILE* file) : file_(file) {}
  ~FileReader() override { fclose(file_); }

  size_t Read(void* ptr, size_t size, size_t n) override { return fread(ptr, size, n, file_); }
  int Seek(int64_t offset, int whence) override { return fseeko(file_, static_cast<off_t>(offset), whence); }
  int64_t Tell() override { return ftello(file_); }
  int Eof() override {
    // True at the end even before a read has hit it, as a memory reader answers.
    if (feof(file_))
      return 1;
    // stdio raises its end flag only after a read fails, so one byte is peeked and pushed back.
    // The position therefore stays the same. A read error also counts as the end.
    int c = fgetc(file_);
    if (c == EOF)
      return 1;
    ungetc(c, file_);
    return 0;
  }
  bool MayBlock() override { return true; }

 private:
  FILE* file_;
  IMPLEMENT_REFCOUNTING(FileReader);
};

class HandlerReader : public CefStreamReader {
 public:
  explicit HandlerReader(CefRefPtr<CefReadHandler> handler) : handler_(std::move(handler)) {}

  size_t Read(void* ptr, size_t size, size_t n) override { return handler_->Read(ptr, size, n); }
  int Seek(int64_t offset, int whence) override { return handler_->Seek(offset, whence); }
  int64_t Tell() override { return handler_->Tell(); }
  int Eof() override { return handler_->Eof(); }
  bool MayBlock() override { return handler_->MayBlock(); }

 private:
  CefRefPtr<CefReadHandler> handler_;
  IMPLEMENT_REFCOUNTING(HandlerReader);
};

// Owns the bytes a data reader reads.
class ByteOwner : public CefBaseRefCounted {
 public:
  explicit ByteOwner(std::string bytes) : bytes_(std::move(bytes)) {}
  const std::string& bytes() const { return bytes_; }

 private:
  // Being const, the string never reallocates, so pointers into it hold for as long as the owner
  // lives.
  const std::string bytes_;
  IMPLEMENT_REFCOUNTING(ByteOwner);
};

}  // namespace

CefRefPtr<CefStreamReader> CefStreamReader::CreateForFile(const CefString& fileName) {
  std::string path = fileName.ToString();
  if (path.empty())
    return nullptr;
  // The "e" asks for close-on-exec, so programs started later do not inherit the descriptor.
  FILE* file = fopen(path.c_str(), "rbe");
  if (!file)
    return nullptr;
  return new FileReader(file);
}

CefRefPtr<CefStreamReader> CefStreamReader::CreateForData(void* data, size_t size) {
  if (!data)
    return nullptr;
  // The bytes are copied, so the caller may free its buffer after this returns. A non-null pointer
  // with size 0 gives a reader that is already at its end.
  CefRefPtr<ByteOwner> owner = new ByteOwner(std::string(static_cast<const char*>(data), size));
  // The pointer is taken from the owner's own string, because moving a short string can change
  // where its bytes live.
  const auto* bytes = reinterpret_cast<const unsigned char*>(owner->bytes().data());
  // The handler holds the owner as its source, which keeps the bytes alive while it reads them.
  return CreateForHandler(new CefByteReadHandler(bytes, size, owner.get()));
}

CefRefPtr<CefStreamReader> CefStreamReader::CreateForHandler(CefRefPtr<CefReadHandler> handler) {
  if (!handler)
    return nullptr;
  return new HandlerReader(handler);
}

CefByteReadHandler::CefByteReadHandler(const unsigned char* bytes, size_t size, CefRefPtr<CefBaseRefCounted> source)
    : bytes_(bytes), size_(static_cast<int64_t>(size)), source_(source) {}

size_t CefByteReadHandler::Read(void* ptr, size_t size, size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (size == 0 || !ptr)
    return 0;
  // Only whole items are read. With 10 bytes left and a size of 4, two items are copied, the
  // position moves by 8, and the last 2 bytes stay unread. Dividing the remainder also avoids
  // overflow from multiplying the caller's n by size.
  size_t items = std::min(n, static_cast<size_t>(size_ - offset_) / size);
  std::memcpy(ptr, bytes_ + offset_, items * size);
  offset_ += static_cast<int64_t>(items * size);
  return items;
}

int CefByteReadHandler::Seek(int64_t offset, int whence) {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t target;
  switch (whence) {
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = offset_ + offset;
      break;
    case SEEK_END:
      target = size_ + offset;
      break;
    default:
      return -1;
  }
  // Landing exactly at the end is allowed. A refused seek keeps the old position, so offset_ stays
  // between 0 and size_, and Read's subtraction cannot go negative.
  if (target < 0 || target > size_)
    return -1;
  offset_ = target;
  return 0;
}

int64_t CefByteReadHandler::Tell() {
  std::lock_guard<std::mutex> lock(mutex_);
  return offset_;
}

int CefByteReadHandler::Eof() {
  std::lock_guard<std::mutex> lock(mutex_);
  return offset_ >= size_ ? 1 : 0;
}
