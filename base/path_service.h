#ifndef BASE_PATH_SERVICE_H_
#define BASE_PATH_SERVICE_H_

#include "base/base_paths.h"
#include "base/files/file_path.h"

namespace base {

class PathService {
 public:
  // Fills `path` for a BasePathKey; false (and `path` untouched) when there is no answer.
  static bool Get(int key, FilePath* path);
};

}  // namespace base

#endif  // BASE_PATH_SERVICE_H_
