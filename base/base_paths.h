#ifndef BASE_BASE_PATHS_H_
#define BASE_BASE_PATHS_H_

namespace base {

enum BasePathKey {
  PATH_START = 0,

  DIR_CURRENT,       // the working directory
  DIR_EXE,           // the directory holding FILE_EXE
  DIR_MODULE,        // on Linux the same as DIR_EXE
  DIR_ASSETS,        // on Linux the same as DIR_MODULE
  DIR_TEMP,          // $TMPDIR or /tmp
  DIR_HOME,          // $HOME
  DIR_USER_DESKTOP,  // the XDG desktop directory
  DIR_SOURCE_ROOT,   // no answer in a shipped client
  DIR_TEST_DATA,     // no answer in a shipped client
  FILE_EXE,          // the running executable (/proc/self/exe)
  FILE_MODULE,       // on Linux the same as FILE_EXE

  PATH_END
};

}  // namespace base

#endif  // BASE_BASE_PATHS_H_
