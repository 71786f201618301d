// The bridge between the native search box and the search page: a new keyword or a special key becomes a
// page event, the last keyword is remembered so that the same text does not restart the search, and the
// main-search jump model waits here for the search page to ask for it.
#ifndef BIZ_BIZ_OTHERS_SEARCH_IMPL_H_
#define BIZ_BIZ_OTHERS_SEARCH_IMPL_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/values.h"
#include "davidi/ovx_types.h"
#include "utility/singleton.h"

namespace biz {

// Key codes the search box sends.
extern const int const_key_enter;       // 13
extern const int const_key_arrow_up;    // 38
extern const int const_key_arrow_down;  // 40
extern const int const_key_tab;         // 9
extern const int const_key_esc;         // 27

// Page events.
extern const char kSearchEventCallSearch[];  // "search.main.callSearch"
extern const char kSearchEventPressKey[];    // "search.main.pressKey"

// Main thread only, but for the jump model, which any thread may set and copy.
class SearchImpl : public utility::Singleton<SearchImpl> {
 public:
  bool Initialize();
  // Forgets the last keyword and the jump model.
  void UnInitialize();

  // False, without an event, when `keyword` is the last keyword.
  bool StartSearch(const std::string& keyword);
  bool PressKey(int keyCode);
  void EndSearch();
  void SearchKeyPress(int keyCode);

  void SetLastKeyword(const std::string& keyword);
  std::string GetLastKeyword() const;

  void JumpToMainSearch();
  // Keeps `model` and hands the previous model back in it.
  void SetMainSearchJumpModel(base::DictionaryValue& model);
  // Unguarded: only for the thread that sets the model.
  base::DictionaryValue& GetMainSearchJumpModel();
  // A deep copy, taken under the model's lock.
  std::unique_ptr<base::DictionaryValue> CopyMainSearchJumpModel();

 private:
  std::string last_keyword_;
  std::mutex value_lock_;
  base::DictionaryValue value_;
};

// The IM engine's content type for a message type of the search page; CONTENT_TYPE_UNKNOW when unknown.
ostrel::yorb::OVXMsgContentType SearchSupportTypeToOvx(int type);
// The client's own message kind for a message type of the search page; 101 when unknown.
int64_t SearchSupportSubMsgTypeToOvx(int64_t type);

}  // namespace biz

#endif  // BIZ_BIZ_OTHERS_SEARCH_IMPL_H_
