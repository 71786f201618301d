/*
 * Turns input from the native search box into events for the search page, and keeps the last
 * keyword and the jump model between calls. StartSearch compares with the last keyword, so the
 * same text searches again only after EndSearch, UnInitialize, SetLastKeyword or another search
 * has changed it. The jump model is separate from this and has its own lock. Two free functions
 * map the page's message types to the engine's content types and the client's own kinds.
 */
#include "biz/biz_others/search_impl.h"

#include "base/logging.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "include/cef_values.h"

namespace biz {

namespace {

// The client's own message kinds (custom contents) that the search page asks for.
const int64_t kSearchFileKind = 6000;   // file messages
const int64_t kSearchLinkedKind = 7;    // linked (card) messages
const int64_t kSearchReplyKind = 1205;  // replies
const int64_t kSearchUnknownKind = 101;

// Fires `name` with a list that holds one dictionary of one member.
void FireSearchEvent(const char* name, CefRefPtr<CefDictionaryValue> payload) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetDictionary(0, payload);
  utility::Singleton<client_zell::CefJsEventCenter>::Instance().FireEvent(name, list);
}

}  // namespace

const int const_key_enter = 13;
const int const_key_arrow_up = 38;
const int const_key_arrow_down = 40;
const int const_key_tab = 9;
const int const_key_esc = 27;

const char kSearchEventCallSearch[] = "search.main.callSearch";
const char kSearchEventPressKey[] = "search.main.pressKey";

bool SearchImpl::Initialize() {
  return true;
}

void SearchImpl::UnInitialize() {
  last_keyword_.clear();
  // A jump the page never asked for names a conversation of the user it was set for.
  std::lock_guard<std::mutex> lock(value_lock_);
  value_.Clear();
}

bool SearchImpl::StartSearch(const std::string& keyword) {
  // The last keyword starts out empty and is empty again after EndSearch, so an empty keyword is
  // skipped at those points as well.
  if (keyword == last_keyword_) {
    LOG(ERROR) << "StartSearch Same Keyword, Skip";
    return false;
  }
  last_keyword_ = keyword;
  CefRefPtr<CefDictionaryValue> payload = CefDictionaryValue::Create();
  payload->SetString("keyword", keyword);
  FireSearchEvent(kSearchEventCallSearch, payload);
  return true;
}

bool SearchImpl::PressKey(int keyCode) {
  LOG(INFO) << "search event " << kSearchEventPressKey << " arg: keyCode=" << keyCode;
  CefRefPtr<CefDictionaryValue> payload = CefDictionaryValue::Create();
  payload->SetInt("keyCode", keyCode);
  FireSearchEvent(kSearchEventPressKey, payload);
  return true;
}

void SearchImpl::EndSearch() {
  last_keyword_.clear();
}

void SearchImpl::SearchKeyPress(int keyCode) {}

void SearchImpl::SetLastKeyword(const std::string& keyword) {
  // No event is fired, but a following StartSearch with this text is treated as a repeat.
  last_keyword_ = keyword;
}

std::string SearchImpl::GetLastKeyword() const {
  return last_keyword_;
}

void SearchImpl::JumpToMainSearch() {}

void SearchImpl::SetMainSearchJumpModel(base::DictionaryValue& model) {
  std::lock_guard<std::mutex> lock(value_lock_);
  // The swap exchanges contents without a deep copy, so the time under the lock stays short.
  value_.Swap(&model);
}

base::DictionaryValue& SearchImpl::GetMainSearchJumpModel() {
  return value_;
}

std::unique_ptr<base::DictionaryValue> SearchImpl::CopyMainSearchJumpModel() {
  std::lock_guard<std::mutex> lock(value_lock_);
  // The copy shares nothing with value_, so the caller can use it after the lock is released and
  // after a later swap.
  return value_.CreateDeepCopy();
}

ostrel::yorb::OVXMsgContentType SearchSupportTypeToOvx(int type) {
  switch (type) {
    case 1:
      return ostrel::yorb::CONTENT_TYPE_TEXT;
    case 2:
      return ostrel::yorb::CONTENT_TYPE_IMAGE;
    case 3:
      return ostrel::yorb::CONTENT_TYPE_AUDIO;
    case 202:
      return ostrel::yorb::CONTENT_TYPE_VIDEO;
    case 104:
      return ostrel::yorb::CONTENT_TYPE_GEO;
    case 500:
    case 501:
    case 502:
    case 102:
    case 1200:
    case 1400:
      // These types all become one content type, and SearchSupportSubMsgTypeToOvx tells them
      // apart: 501 gives CUSTOM here and 6000 there. A type added to one switch needs its case in
      // the other.
      return ostrel::yorb::CONTENT_TYPE_CUSTOM;
    default:
      return ostrel::yorb::CONTENT_TYPE_UNKNOW;
  }
}

int64_t SearchSupportSubMsgTypeToOvx(int64_t type) {
  switch (type) {
    case 500:
    case 501:
    case 502:
      return kSearchFileKind;
    case 102:
      return kSearchLinkedKind;
    case 1200:
    case 1400:
      return kSearchReplyKind;
    default:
      // Types that are not custom contents end here too, so text (1) gives 101 although its
      // content type is known.
      return kSearchUnknownKind;
  }
}

}  // namespace biz

// The facade is made while the library loads, like every singleton in use.
template class utility::Singleton<biz::SearchImpl>;
