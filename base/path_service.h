#ifndef BASE_PATH_SERVICE_H_
#define BASE_PATH_SERVICE_H_

#include "base/base_paths.h"
#include "base/files/file_path.h"

namespace base {

class PathService {
 public:
  // Fills `path` for a BasePathKey; false (and `path` untouched) when there is no answer.
  static bool Get(int key, FilePath* path);
  // From now on Get(key) answers `path` (only that key; DIR_MODULE does not move with DIR_EXE). Lets
  // tests lay out an installation of their own. False for a key outside the known range.
  static bool Override(int key, const FilePath& path);
  // Back to the computed answer.
  static void RemoveOverride(int key);
};

}  // namespace base

#endif  // BASE_PATH_SERVICE_H_
