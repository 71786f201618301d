// Reads ZIP archives from a stream, one entry at a time. Not thread-safe: one thread uses a reader.
#ifndef CEF_INCLUDE_CEF_ZIP_READER_H_
#define CEF_INCLUDE_CEF_ZIP_READER_H_

#include <cstddef>
#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_stream.h"
#include "include/internal/cef_types_wrappers.h"

class CefZipReader : public virtual CefBaseRefCounted {
 public:
  // Null when the stream is not a ZIP archive. The reader is placed on no entry: call MoveToFirstFile.
  static CefRefPtr<CefZipReader> Create(CefRefPtr<CefStreamReader> stream);

  // Each Move closes an open entry first; false when there is no such entry.
  virtual bool MoveToFirstFile() = 0;
  virtual bool MoveToNextFile() = 0;
  // The first entry, in archive order, named `fileName` (letter case ignored unless `caseSensitive`).
  virtual bool MoveToFile(const CefString& fileName, bool caseSensitive) = 0;
  // Closes the archive; every later call fails.
  virtual bool Close() = 0;

  // The current entry's full name inside the archive, folders included ("dir/" for a folder).
  virtual CefString GetFileName() = 0;
  // Uncompressed size; -1 without a current entry.
  virtual int64_t GetFileSize() = 0;
  virtual CefTime GetFileLastModified() = 0;

  // An empty password opens an unencrypted entry.
  virtual bool OpenFile(const CefString& password) = 0;
  // False when the entry's checksum does not match what was read (a wrong password, a damaged entry).
  virtual bool CloseFile() = 0;
  // The number of bytes read; 0 at the end, negative on error.
  virtual int ReadFile(void* buffer, size_t bufferSize) = 0;
  // Offset of the next byte in the open entry.
  virtual int64_t Tell() = 0;
  virtual bool Eof() = 0;
};

#endif  // CEF_INCLUDE_CEF_ZIP_READER_H_
