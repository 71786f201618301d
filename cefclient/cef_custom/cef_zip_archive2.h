// The packed web content: an index of a ZIP archive's non-empty entries by lower-cased name, each inflated on
// its first request and then kept in memory. One lock over everything; any thread.
#ifndef CEFCLIENT_CEF_CUSTOM_CEF_ZIP_ARCHIVE2_H_
#define CEFCLIENT_CEF_CUSTOM_CEF_ZIP_ARCHIVE2_H_

#include <cstdint>
#include <map>
#include <mutex>

#include "include/base/cef_ref_counted.h"
#include "include/cef_base.h"
#include "include/cef_stream.h"

class CefZipReader;

class CefZipArchive2 : public cef_base::RefCountedThreadSafe<CefZipArchive2> {
 public:
  // One entry: empty (size 0) in the index until inflated; an inflated one takes its place and never changes.
  class File : public virtual CefBaseRefCounted {
   public:
    virtual bool Initialize(uint64_t size) = 0;
    virtual const unsigned char* GetData() const = 0;
    virtual uint64_t GetDataSize() const = 0;
    // The reader holds the entry, so the bytes outlive the archive's index.
    virtual CefRefPtr<CefStreamReader> GetStreamReader() const = 0;
  };

  CefZipArchive2();

  // Indexes the archive's entries (names and sizes only); returns how many were added.
  uint64_t Load(const CefString& file_path, const CefString& password, bool overwrite);
  bool HasFile(const CefString& name) const;
  // The entry, inflated on first use; null when it is not indexed or the archive cannot be reopened. An entry
  // that failed to inflate (a read error, an early end, a wrong CRC) comes back empty and is tried again next
  // time. An entry once handed out never changes, so it may be read outside the lock.
  CefRefPtr<File> GetFile(const CefString& name) const;
  bool RemoveFile(const CefString& name);
  void Clear();
  size_t GetFileCount() const;

 private:
  friend class cef_base::RefCountedThreadSafe<CefZipArchive2>;
  ~CefZipArchive2();

  using FileMap = std::map<CefString, CefRefPtr<File>>;
  // GetFile puts an inflated entry in its empty one's place.
  mutable FileMap entries_;
  CefString archive_path_;
  CefString archive_password_;
  mutable std::mutex entries_lock_;
};

namespace cef_custom {

// Reads an open entry of `reader` into `file`, already sized. False, with `file` back to empty, when the
// reader fails or ends before the size: a part-filled entry is never served. Exposed for tests.
bool ReadZipEntry(CefZipReader* reader, CefZipArchive2::File* file);

}  // namespace cef_custom

#endif  // CEFCLIENT_CEF_CUSTOM_CEF_ZIP_ARCHIVE2_H_
