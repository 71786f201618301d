/*
 * Looks up packed files by name and puts off decompression until a file is asked for. Load walks
 * the archive and stores a size-0 placeholder under each name it accepts. GetFile later reopens
 * the archive with the remembered path and password, fills a fresh entry through ReadZipEntry and
 * swaps it in for the placeholder. Size 0 thus means "not inflated yet", and lookups find nothing
 * until Load has run.
 */
#include "cefclient/cef_custom/cef_zip_archive2.h"

#include <cwctype>
#include <new>
#include <string>

#include "base/logging.h"
#include "include/cef_zip_reader.h"
#include "include/wrapper/cef_byte_read_handler.h"

namespace {

// Used both for indexing and for lookups, so "JS/App.js" and "js/app.js" meet at one key.
CefString ToLower(const CefString& text) {
  std::wstring wide = text.ToWString();
  for (wchar_t& c : wide)
    c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return CefString(wide);
}

class CefZipFile : public CefZipArchive2::File {
 public:
  CefZipFile() = default;
  CefZipFile(const CefZipFile&) = delete;
  CefZipFile& operator=(const CefZipFile&) = delete;

  // The old bytes go even when the new allocation fails, which leaves the entry empty.
  // Initialize(0) succeeds: a zero-length new[] yields a non-null pointer, and the size alone
  // marks the entry as empty.
  bool Initialize(uint64_t size) override {
    // The size is recorded before any byte is filled: a failed fill goes back to 0 (see ReadZipEntry).
    unsigned char* bytes = new (std::nothrow) unsigned char[size];
    delete[] bytes_;
    bytes_ = bytes;
    if (!bytes_) {
      LOG(ERROR) << "Failed to allocate " << size << " bytes of memory";
      size_ = 0;
      return false;
    }
    size_ = size;
    return true;
  }
  const unsigned char* GetData() const override { return bytes_; }
  uint64_t GetDataSize() const override { return size_; }
  CefRefPtr<CefStreamReader> GetStreamReader() const override {
    CefRefPtr<CefReadHandler> handler =
        new CefByteReadHandler(bytes_, static_cast<size_t>(size_), const_cast<CefZipFile*>(this));
    return CefStreamReader::CreateForHandler(handler);
  }

 private:
  ~CefZipFile() override { delete[] bytes_; }

  uint64_t size_ = 0;
  unsigned char* bytes_ = nullptr;

  IMPLEMENT_REFCOUNTING(CefZipFile);
};

}  // namespace

namespace cef_custom {

bool ReadZipEntry(CefZipReader* reader, CefZipArchive2::File* file) {
  const uint64_t size = file->GetDataSize();
  auto* bytes = const_cast<unsigned char*>(file->GetData());
  uint64_t offset = 0;
  while (offset < size && !reader->Eof()) {
    // One read may return less than asked: for size 100, reads of 60 and 40 move offset to 60,
    // then 100, and the loop ends.
    const int read = reader->ReadFile(bytes + offset, static_cast<size_t>(size - offset));
    if (read <= 0)
      break;
    offset += static_cast<uint64_t>(read);
  }
  if (offset == size)
    return true;
  file->Initialize(0);
  return false;
}

}  // namespace cef_custom

CefZipArchive2::CefZipArchive2() = default;

CefZipArchive2::~CefZipArchive2() = default;

uint64_t CefZipArchive2::Load(const CefString& file_path, const CefString& password, bool overwrite) {
  std::lock_guard<std::mutex> lock(entries_lock_);
  archive_path_ = file_path;
  archive_password_ = password;
  CefRefPtr<CefStreamReader> stream = CefStreamReader::CreateForFile(file_path);
  if (!stream)
    return 0;
  CefRefPtr<CefZipReader> reader = CefZipReader::Create(stream);
  if (!reader || !reader->MoveToFirstFile())
    return 0;
  uint64_t count = 0;
  do {
    // In a do-while, continue still evaluates the condition, so a skipped entry moves the reader
    // on.
    if (reader->GetFileSize() <= 0)
      continue;  // folders and empty files are never served
    const CefString name = ToLower(reader->GetFileName());
    auto it = entries_.find(name);
    if (it != entries_.end()) {
      // Names equal after lower-casing collide here. "A.js" then "a.js" counts 1 without
      // overwrite, the first one staying; with it the count is 2, though the index holds one
      // entry.
      if (!overwrite)
        continue;
      entries_.erase(it);
    }
    entries_.emplace(name, new CefZipFile());
    ++count;
  } while (reader->MoveToNextFile());
  return count;
}

bool CefZipArchive2::HasFile(const CefString& name) const {
  std::lock_guard<std::mutex> lock(entries_lock_);
  return entries_.count(ToLower(name)) != 0;
}

CefRefPtr<CefZipArchive2::File> CefZipArchive2::GetFile(const CefString& name) const {
  const CefString lower = ToLower(name);
  std::lock_guard<std::mutex> lock(entries_lock_);
  auto it = entries_.find(lower);
  if (it == entries_.end()) {
    LOG(ERROR) << "CefZipArchive2 find file failed " << lower.ToString();
    return nullptr;
  }
  CefRefPtr<File> file = it->second;
  if (file->GetDataSize() != 0)
    return file;
  // The lock stays held through the inflation, so two requests can't inflate the same entry twice;
  // other lookups wait meanwhile.
  CefRefPtr<CefStreamReader> stream = CefStreamReader::CreateForFile(archive_path_);
  if (!stream)
    return nullptr;
  CefRefPtr<CefZipReader> reader = CefZipReader::Create(stream);
  if (!reader)
    return nullptr;
  // False asks for a case-insensitive match: the key is lower-cased, while the archive keeps its
  // own spelling.
  if (!reader->MoveToFile(lower, false)) {
    LOG(INFO) << "CefZipArchive2 move file failed " << lower.ToString();
    return file;
  }
  // Callers read an entry outside the lock: a handed-out entry is never filled or emptied again, so each
  // attempt inflates into an entry of its own and only a whole, checked one takes the index's place.
  CefRefPtr<File> inflated = new CefZipFile();
  const int64_t size = reader->GetFileSize();
  if (size <= 0 || !inflated->Initialize(static_cast<uint64_t>(size))) {
    LOG(INFO) << "CefZipArchive2 Initialize file failed " << lower.ToString();
    return file;
  }
  if (!reader->OpenFile(archive_password_)) {
    LOG(INFO) << "CefZipArchive2 open file failed " << lower.ToString();
    return file;
  }
  // Kept in a variable so that CloseFile runs even after a short read.
  const bool whole = cef_custom::ReadZipEntry(reader.get(), inflated.get());
  // Closing checks the CRC: bytes that fail it are never served.
  if (!reader->CloseFile() || !whole) {
    LOG(INFO) << "CefZipArchive2 read file failed " << lower.ToString();
    return file;
  }
  it->second = inflated;
  return inflated;
}

bool CefZipArchive2::RemoveFile(const CefString& name) {
  std::lock_guard<std::mutex> lock(entries_lock_);
  return entries_.erase(ToLower(name)) != 0;
}

// Entries already handed out live on through their callers' references. The path and password
// stay.
void CefZipArchive2::Clear() {
  std::lock_guard<std::mutex> lock(entries_lock_);
  entries_.clear();
}

size_t CefZipArchive2::GetFileCount() const {
  std::lock_guard<std::mutex> lock(entries_lock_);
  return entries_.size();
}
