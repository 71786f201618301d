#ifndef UTILITY_INI_FILE_H_
#define UTILITY_INI_FILE_H_

#include <cstdio>
#include <map>
#include <string>

namespace utility {

enum INI_RES {
  INI_SUCCESS = 0,
  INI_ERROR = 1,
  INI_OPENFILE_ERROR = 2,
  INI_NO_ATTR = 3,
};

// Reads a small INI file once into memory. The grammar is deliberately bare: no quoting, escaping,
// comments or trimming; section names and keys are case-sensitive byte strings.
class IniFile {
 public:
  using KEY_MAP = std::map<std::string, std::string>;
  using MAIN_KEY_MAP = std::map<std::string, KEY_MAP>;

  IniFile();
  virtual ~IniFile();

  // Replaces every section read before; on failure the earlier sections stay.
  INI_RES OpenFile(const char* pathName, const char* mode);
  INI_RES CloseFile();

  // `section` and `key` must not be null. `value` is untouched when the lookup fails.
  INI_RES GetKey(const char* section, const char* key, std::string& value);
  std::string GetString(const char* section, const char* key, const char* default_value);
  // A stored value that is not a number reads as 0, not as the default.
  int GetInt(const char* section, const char* key, int default_value);

 private:
  void StoreSection(const std::string& name, const KEY_MAP& pairs);

  FILE* m_fp;
  MAIN_KEY_MAP main_key_map_;
};

}  // namespace utility

#endif  // UTILITY_INI_FILE_H_
