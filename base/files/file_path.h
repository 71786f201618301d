// A path as the bytes the file system uses (UTF-8 in practice on Linux). Operations are purely textual.
#ifndef BASE_FILES_FILE_PATH_H_
#define BASE_FILES_FILE_PATH_H_

#include <string>

#include "base/strings/string_view_alias.h"

namespace base {

class FilePath {
 public:
  typedef std::string StringType;
  typedef char CharType;

  static const CharType kSeparators[];
  static const CharType kCurrentDirectory[];
  static const CharType kParentDirectory[];

  FilePath() = default;
  // Text after an embedded NUL is dropped, as the system would.
  explicit FilePath(StringPiece path);

  const StringType& value() const { return path_; }
  bool empty() const { return path_.empty(); }
  void clear() { path_.clear(); }

  bool operator==(const FilePath& other) const { return path_ == other.path_; }
  bool operator!=(const FilePath& other) const { return path_ != other.path_; }
  bool operator<(const FilePath& other) const { return path_ < other.path_; }

  // "/a/b/" -> "/a"; "b" -> "."; "/" -> "/".
  FilePath DirName() const;
  // "/a/b/" -> "b"; "/" -> "/".
  FilePath BaseName() const;

  // Joins with exactly one separator; appending to "." gives the component alone. `component` must be
  // relative.
  FilePath Append(StringPiece component) const;
  FilePath Append(const FilePath& component) const;
  FilePath AppendASCII(StringPiece component) const { return Append(component); }

  bool IsAbsolute() const;
  // Whether any component is "..": such a path may leave the directory it is joined to.
  bool ReferencesParent() const;
  FilePath StripTrailingSeparators() const;

  std::string AsUTF8Unsafe() const { return path_; }
  static FilePath FromUTF8Unsafe(StringPiece utf8) { return FilePath(utf8); }

 private:
  void StripTrailingSeparatorsInternal();

  StringType path_;
};

}  // namespace base

#endif  // BASE_FILES_FILE_PATH_H_
