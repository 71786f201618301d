/*
 * Takes paths apart and joins them as plain strings, without asking the file system whether
 * anything exists. The operations that return a path leave the original alone and edit a copy, and
 * trailing separators are dropped before a path is split, so "/a/b/" and "/a/b" give the same
 * parts.
 */
#include "base/files/file_path.h"

namespace base {

const FilePath::CharType FilePath::kSeparators[] = "/";
const FilePath::CharType FilePath::kCurrentDirectory[] = ".";
const FilePath::CharType FilePath::kParentDirectory[] = "..";

FilePath::FilePath(StringPiece path) : path_(path) {
  size_t nul_pos = path_.find('\0');
  if (nul_pos != StringType::npos)
    path_.erase(nul_pos);
}

FilePath FilePath::DirName() const {
  FilePath new_path(*this);
  new_path.StripTrailingSeparatorsInternal();
  size_t last_separator = new_path.path_.find_last_of(kSeparators);
  if (last_separator == StringType::npos) {
    new_path.path_.clear();  // in the current directory
  } else if (last_separator == 0) {
    new_path.path_.resize(1);  // in the root
  } else if (last_separator == 1 && new_path.path_[0] == '/') {
    new_path.path_.resize(2);  // "//" is an alternate root on POSIX; keep it
  } else {
    new_path.path_.resize(last_separator);
  }
  // Repeated separators can remain at the cut: "/a//b" is cut to "/a/" above and becomes "/a"
  // here.
  new_path.StripTrailingSeparatorsInternal();
  if (new_path.path_.empty())
    new_path.path_ = kCurrentDirectory;
  return new_path;
}

FilePath FilePath::BaseName() const {
  FilePath new_path(*this);
  new_path.StripTrailingSeparatorsInternal();
  size_t last_separator = new_path.path_.find_last_of(kSeparators);
  // After stripping, a path can end in a separator only if it is a root, and then it is kept whole
  // instead of becoming empty.
  if (last_separator != StringType::npos && last_separator < new_path.path_.size() - 1)
    new_path.path_.erase(0, last_separator + 1);
  return new_path;
}

FilePath FilePath::Append(StringPiece component) const {
  StringPiece appended = component.substr(0, component.find('\0'));
  if (path_ == kCurrentDirectory && !appended.empty())
    return FilePath(appended);
  FilePath new_path(*this);
  new_path.StripTrailingSeparatorsInternal();
  // No separator after an empty path (the current directory) or after the root.
  if (!appended.empty() && !new_path.path_.empty() && new_path.path_.back() != '/')
    new_path.path_.push_back('/');
  new_path.path_.append(appended.data(), appended.size());
  return new_path;
}

FilePath FilePath::Append(const FilePath& component) const {
  return Append(StringPiece(component.value()));
}

bool FilePath::IsAbsolute() const {
  return !path_.empty() && path_[0] == '/';
}

bool FilePath::ReferencesParent() const {
  size_t start = 0;
  // The bound is inclusive so that an empty last component, as in "a/", ends the loop normally.
  // Whole components are compared: "a/.." matches at start 2, while "a..b" does not match.
  while (start <= path_.size()) {
    size_t end = path_.find('/', start);
    if (end == StringType::npos)
      end = path_.size();
    if (StringPiece(path_).substr(start, end - start) == kParentDirectory)
      return true;
    start = end + 1;
  }
  return false;
}

FilePath FilePath::StripTrailingSeparators() const {
  FilePath new_path(*this);
  new_path.StripTrailingSeparatorsInternal();
  return new_path;
}

void FilePath::StripTrailingSeparatorsInternal() {
  // Keeps "/" and "//" (both roots on POSIX); "///" and longer become "/".
  size_t last_stripped = StringType::npos;
  // At pos 2 the separator stays only if the path is exactly "//". For "///" the step at pos 3
  // sets last_stripped to 3, which lets pos 2 go as well and leaves "/"; "a/" loses its separator
  // because it does not start with one. The first character is never removed.
  for (size_t pos = path_.size(); pos > 1 && path_[pos - 1] == '/'; --pos) {
    if (pos != 2 || last_stripped == 3 || path_[0] != '/') {
      path_.resize(pos - 1);
      last_stripped = pos;
    }
  }
}

}  // namespace base
