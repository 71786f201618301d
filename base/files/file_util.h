#ifndef BASE_FILES_FILE_UTIL_H_
#define BASE_FILES_FILE_UTIL_H_

#include <cstdint>
#include <string>

#include "base/files/file_path.h"
#include "base/strings/string_view_alias.h"

namespace base {

bool PathExists(const FilePath& path);
bool DirectoryExists(const FilePath& path);

// Creates the directory and any missing parents; true when it exists afterwards.
bool CreateDirectory(const FilePath& full_path);
// The same; on false, `error` (optional) gets the errno of the step that failed.
bool CreateDirectoryAndGetError(const FilePath& full_path, int* error);

// Reads the whole file; `contents` may be null to test readability. Refuses paths holding "..".
bool ReadFileToString(const FilePath& path, std::string* contents);

// Replaces the file's content; returns the bytes written or -1.
int WriteFile(const FilePath& filename, const char* data, int size);
bool WriteFile(const FilePath& filename, StringPiece data);

bool GetFileSize(const FilePath& file_path, int64_t* file_size);

// True when the path is gone afterwards (also when it never existed). A non-empty directory needs
// `recursive`; symbolic links are removed, never followed.
bool DeleteFile(const FilePath& path, bool recursive = false);

// $TMPDIR, else "/tmp".
bool GetTempDir(FilePath* path);

// A new directory only the user can enter, uniquely named in the temporary directory.
bool CreateNewTempDirectory(const FilePath::StringType& prefix, FilePath* new_temp_path);

bool GetCurrentDirectory(FilePath* path);

}  // namespace base

#endif  // BASE_FILES_FILE_UTIL_H_
