#ifndef BIZ_BIZ_OTHERS_I18N_MANAGER_H_
#define BIZ_BIZ_OTHERS_I18N_MANAGER_H_

#include <memory>
#include <string>

#include "utility/singleton.h"

namespace base {
class DictionaryValue;
class FilePath;
}  // namespace base

namespace biz {

// The localisation table: one JSON object per locale, "<locale>.json" in the i18n directory, loaded
// once at start-up and only read afterwards (lookups come from every thread without a lock).
class I18NManager : public utility::Singleton<I18NManager> {
 public:
  I18NManager();
  ~I18NManager();

  bool Initialize(const base::FilePath& i18n_path, const std::string& locale);

  // Spaces are removed from the key and dots walk nested objects. A key without a non-empty text
  // comes back without its spaces, so a missing translation shows its key; with no table loaded,
  // or an empty key, the answer is empty.
  std::string GetLocalizedString(const std::string& key);
  std::wstring GetLocalizedWString(const std::string& key);

 private:
  // False when there is nothing to look up; otherwise `text` holds the entry or the path.
  bool Lookup(const std::string& key, std::string* text) const;

  std::unique_ptr<base::DictionaryValue> dict_string_dic_;
};

}  // namespace biz

#endif  // BIZ_BIZ_OTHERS_I18N_MANAGER_H_
