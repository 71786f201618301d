/*
 * Turns the search pages' calls into host events, local searches and one model read. Apis() pairs
 * each script name with a method; a method returns true once it has taken the call and false to
 * have it refused, so a false return comes before anything is sent or answered. Message searches
 * pass through MessageSearchParams, which maps the page's arguments to the engine's parameters,
 * then hand the service one lambda for hits and one for failure, each holding the callback until
 * it answers. Group searches follow the same course but build their answer on the UI thread. The
 * handler keeps no state between calls.
 */
#include "vonmir_jsapi_handlers/browser/search_handler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/values.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/search_impl.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_dict.h"
#include "biz/im/im_message_util.h"
#include "biz/im/im_user_id.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/cef_and_base_value_transformation.h"
#include "vonmir_jsapi_handlers/browser/obj_to_dict.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {
namespace jsapi_handler {

const std::string SearchHandler::cef_declare_sdk_name_ = "search";
bool SearchHandler::registed_jsapi_sdk_item_description = false;

namespace {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXMsgContentType;
using ostrel::yorb::OVXSearchChatContentParams;
using ostrel::yorb::OVXSearchChatResult;

// The services this family calls exist before the first query.
const bool kServicesMade = [] {
  // The bool is never read: it gives the namespace an initialiser, so these Instance() calls run
  // when the module's statics are set up.
  biz::IMConversation::Instance();
  biz::IMMessage::Instance();
  utility::Singleton<biz::SearchImpl>::Instance();
  return true;
}();

const int kOnlineSafetyFileSearchType = 501;

bool Exactly(const CefRefPtr<CefListValue>& arguments, size_t count) {
  // Null and validity are tested before the size, so a missing list is simply a wrong count.
  // Methods that need four arguments return false on it, before they read an index.
  return arguments && arguments->IsValid() && arguments->GetSize() == count;
}

// The page's dictionary argument, or an empty one for any other value.
CefRefPtr<CefDictionaryValue> Options(const CefRefPtr<CefListValue>& arguments, size_t index) {
  CefRefPtr<CefDictionaryValue> options;
  // Null, undefined or a number in this place is no error: the empty dictionary makes every option
  // fall back to its default. The index must already lie within the list.
  if (arguments->GetType(index) == VTYPE_DICTIONARY)
    options = arguments->GetDictionary(index);
  return options ? options : CefDictionaryValue::Create();
}

CefRefPtr<CefListValue> ListOption(const CefRefPtr<CefDictionaryValue>& options, const char* key) {
  // A missing key and a value of another type both give null, and the caller then leaves that
  // filter empty.
  return options->GetType(key) == VTYPE_LIST ? options->GetList(key) : nullptr;
}

// A number's text by its leading digits; 0 for none.
int64_t Number(const std::string& text) {
  int64_t value = 0;
  // The result flag is ignored on purpose: StringToInt64 stores what it has parsed even when it
  // returns false. "12ab" gives 12, "" gives 0, and a text past 64 bits gives the nearest limit.
  base::StringToInt64(text, &value);
  return value;
}

// A page size toward zero; sizes beyond 32 bits stop at its limits.
int32_t Size(double size) {
  // NaN must go first: it compares false with everything, so the clamp below would turn it into
  // 2147483647 instead of 0.
  if (std::isnan(size))
    return 0;
  // Clamped before the cast, because casting a double outside the int32_t range is undefined. 2.7
  // becomes 2, -2.7 becomes -2 and 1e12 becomes 2147483647.
  const double kept = std::trunc(std::max<double>(std::numeric_limits<int32_t>::min(),
                                                  std::min<double>(std::numeric_limits<int32_t>::max(), size)));
  return static_cast<int32_t>(kept);
}

// Keeps the order of first appearance. T is deduced from both parameters, so the value must have
// exactly the vector's element type; that is why a caller casts its sub type to int32_t.
template <typename T>
void AppendOnce(std::vector<T>& list, const T& value) {
  if (std::find(list.begin(), list.end(), value) == list.end())
    list.push_back(value);
}

void FailSearch(const CefRefPtr<BaseHandler::Callback>& callback, const char* line, const biz::ErrorResult& error) {
  // The log gets the full debug text, while the page gets only the code and the reason.
  LOG(ERROR) << line << error.debugString();
  BaseHandler::CallbackErrorResult(callback, error.code(), error.reason());
}

}  // namespace

// Description and dispatch order; the family records no return property.
const SearchHandler::Table& SearchHandler::Apis() {
  typedef SearchHandler F;
  // Built on the first call and shared afterwards. The refused names stand here too, so that pages
  // find a function for them and get the 306 for its path. A new row needs a member in the header
  // and either a body below or an entry in VONMIR_SEARCH_REFUSED.
  static const Table apis = {
      {"setPlaceholder", Described::kAsync, kNoProperty, &F::OnSetPlaceholder},
      {"setKeyword", Described::kAsync, kNoProperty, &F::OnSetKeyword},
      {"getKeyword", Described::kAsync, kNoProperty, &F::OnGetKeyword},
      {"closeSearch", Described::kAsync, kNoProperty, &F::OnCloseSearch},
      {"focusInput", Described::kAsync, kNoProperty, &F::OnFocusInput},
      {"searchAlias", Described::kAsync, kNoProperty, &F::OnSearchAlias},
      {"searchMessage", Described::kAsync, kNoProperty, &F::OnSearchMessage},
      {"searchMessageEx", Described::kAsync, kNoProperty, &F::OnSearchMessageEx},
      {"searchUser", Described::kAsync, kNoProperty, &F::OnSearchUser},
      {"searchSingleChatUser", Described::kAsync, kNoProperty, &F::OnSearchSingleChatUser},
      {"searchFunction", Described::kAsync, kNoProperty, &F::OnSearchFunction},
      {"searchGroup", Described::kAsync, kNoProperty, &F::OnSearchGroup},
      {"getMainSearchCurrentJumpModel", Described::kAsync, kNoProperty, &F::OnGetMainSearchCurrentJumpModel},
      {"jumpMainSearch", Described::kAsync, kNoProperty, &F::OnJumpMainSearch},
      {"detectSearchLevel", Described::kAsync, kNoProperty, &F::OnDetectSearchLevel},
      {"ftsFullSyncIndex", Described::kAsync, kNoProperty, &F::OnFtsFullSyncIndex},
      {"cleanFtsDB", Described::kAsync, kNoProperty, &F::OnCleanFtsDB},
      {"searchRecommendUser", Described::kAsync, kNoProperty, &F::OnSearchRecommendUser},
      {"getRecommendGroupData", Described::kAsync, kNoProperty, &F::OnGetRecommendGroupData},
      {"batchDecryptTextMsg", Described::kAsync, kNoProperty, &F::OnBatchDecryptTextMsg},
  };
  return apis;
}

// The header expands the same list into declarations, so a name added or removed there changes the
// declaration and this definition together. A name that gets a real body must leave the list, or
// it is defined twice.
#define VONMIR_SEARCH_REFUSE(method) VONMIR_JSAPI_REFUSED(SearchHandler, method)
VONMIR_SEARCH_REFUSED(VONMIR_SEARCH_REFUSE)
#undef VONMIR_SEARCH_REFUSE

// ---------------------------------------------------------------------------------------------------------------
// The search box.

bool SearchHandler::OnSetPlaceholder(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                     CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // Unlike the searches, this method answers the bad call itself and so returns true. A good call
  // posts its event and leaves the callback unused; arguments after the first are ignored.
  if (!arguments || !arguments->IsValid() || arguments->GetSize() == 0) {
    CallbackInvalidArguments("SetPlaceholder", callback);
    return true;
  }
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetString("place_holder", arguments->GetString(0).ToString());
  PostPageHostEvent(browser, "set_place_holder", params);
  return true;
}

bool SearchHandler::OnCloseSearch(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                  CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // Differs from OnFocusInput only in the flag. The arguments are not looked at, so even a null
  // list will do.
  PostFocus(browser, false);
  return true;
}

bool SearchHandler::OnFocusInput(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                 CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  PostFocus(browser, true);
  return true;
}

// static
void SearchHandler::PostFocus(CefRefPtr<CefBrowser> browser, bool focus) {
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetBool("focus", focus);
  PostPageHostEvent(browser, "set_focus", params);
}

// ---------------------------------------------------------------------------------------------------------------
// Message and group search.

// static
OVXSearchChatContentParams SearchHandler::MessageSearchParams(const CefRefPtr<CefListValue>& arguments,
                                                              bool with_structs) {
  // The caller has checked that there are four arguments; nothing here tests the list again.
  // Fields that the options do not set keep the defaults of the struct.
  OVXSearchChatContentParams params;
  params.keyword = arguments->GetString(0).ToString();
  params.offset = arguments->GetInt(1);
  // Read as a double so that a fraction or an oversized number reaches Size(), which brings it
  // into range.
  params.max_num = Size(arguments->GetDouble(2));
  const CefRefPtr<CefDictionaryValue> options = Options(arguments, 3);
  params.start_time = Number(options->GetString("startTime").ToString());
  // A window closed at the epoch would find nothing: only a number moves its end.
  const std::string end_time = options->GetString("endTime").ToString();
  // The second test catches texts that parse only in part: "12x" returns false but leaves 12,
  // which is used. "" returns false and leaves 0, so the default end stays. "0" parses in full and
  // does set the end to 0.
  int64_t end = 0;
  if (base::StringToInt64(end_time, &end) || end != 0)
    params.end_time = end;

  if (CefRefPtr<CefListValue> cids = ListOption(options, "conversationIds")) {
    for (size_t i = 0; i < cids->GetSize(); ++i)
      params.cids.push_back(cids->GetString(i).ToString());
  }
  if (CefRefPtr<CefListValue> senders = ListOption(options, "senderIds")) {
    // The ids come as text, since a JavaScript number loses digits above 2^53; each is parsed and
    // then converted to the form the engine searches by.
    for (size_t i = 0; i < senders->GetSize(); ++i)
      params.sender_ids.push_back(biz::UidToAuid(Number(senders->GetString(i).ToString())));
  }
  if (CefRefPtr<CefListValue> types = ListOption(options, "supportMsgTypeList")) {
    for (size_t i = 0; i < types->GetSize(); ++i) {
      const int type = types->GetInt(i);
      // Several page types can share one engine type. Two that both map to custom content leave a
      // single custom entry in support_msg_types, and their sub types tell them apart. Types with
      // no mapping are dropped without failing the search.
      const OVXMsgContentType content = biz::SearchSupportTypeToOvx(type);
      if (content == ostrel::yorb::CONTENT_TYPE_UNKNOW)
        continue;
      AppendOnce(params.support_msg_types, content);
      if (content == ostrel::yorb::CONTENT_TYPE_CUSTOM) {
        AppendOnce(params.support_sub_types, static_cast<int32_t>(biz::SearchSupportSubMsgTypeToOvx(type)));
        // Online safety files are files too, and the page has no type of their own.
        if (type == kOnlineSafetyFileSearchType)
          params.support_sub_types.push_back(biz::kMsgContentTypeOnlineSafetyFile);
      }
      // Structured messages come in only beside text: a list without a text type, or no list at
      // all, is left as it is. The page may also have asked for them itself, hence AppendOnce.
      if (with_structs && content == ostrel::yorb::CONTENT_TYPE_TEXT)
        AppendOnce(params.support_msg_types, ostrel::yorb::CONTENT_TYPE_STRUCT);
    }
  }
  return params;
}

bool SearchHandler::OnSearchMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                    CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!Exactly(arguments, 4))
    return false;
  const OVXSearchChatContentParams params = MessageSearchParams(arguments, false);
  // The keyword is the user's text: its size only.
  LOG(INFO) << "web api SearchMessage arg: keyword size=" << params.keyword.size() << ", offset=" << params.offset
            << ", size=" << params.max_num << ", start_time=" << params.start_time << ", end_time=" << params.end_time;
  // Returns before the hits are there; the lambdas copy the callback reference, which keeps it
  // alive until one of them answers.
  biz::IMMessage::Instance().SearchMessage(
      params.keyword, params,
      [callback](const std::vector<OVXSearchChatResult>& hits) {
        // Writing at index GetSize() appends, so the hits keep the service's order. No hits give
        // an empty list, not an error.
        CefRefPtr<CefListValue> list = CefListValue::Create();
        for (const OVXSearchChatResult& hit : hits)
          list->SetDictionary(list->GetSize(), biz::getMessageModelDict(hit.message));
        CallbackSucessResult(callback, list);
      },
      [callback](const biz::ErrorResult& error) { FailSearch(callback, "web api biz fail, err: ", error); });
  return true;
}

bool SearchHandler::OnSearchMessageEx(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                      CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // Refused like searchMessage, so that the page's call does not stay open.
  if (!Exactly(arguments, 4))
    return false;
  const OVXSearchChatContentParams params = MessageSearchParams(arguments, true);
  biz::IMMessage::Instance().SearchMessage(
      params.keyword, params,
      [callback](const std::vector<OVXSearchChatResult>& hits) {
        CefRefPtr<CefListValue> list = CefListValue::Create();
        for (const OVXSearchChatResult& hit : hits) {
          CefRefPtr<CefDictionaryValue> message = biz::getMessageModelDict(hit.message);
          // Set before the dictionary goes into the list: SetDictionary takes over a value nobody
          // owns yet and leaves this reference invalid.
          message->SetString("domain", "");
          list->SetDictionary(list->GetSize(), message);
        }
        CefRefPtr<CefDictionaryValue> page = CefDictionaryValue::Create();
        // Read before SetList, which takes the list over and invalidates the reference. The number
        // counts the messages in this answer: three hits give 3, whatever the offset was.
        page->SetInt("total", static_cast<int>(list->GetSize()));
        page->SetList("MsgList", list);
        CallbackSucessResult(callback, page);
      },
      [callback](const biz::ErrorResult& error) { FailSearch(callback, "web api biz fail, err: ", error); });
  return true;
}

bool SearchHandler::OnSearchGroup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                  CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  return SearchGroupImpl(browser, frame, query_id, arguments, callback);
}

// static
bool SearchHandler::SearchGroupImpl(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                    CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!Exactly(arguments, 4))
    return false;
  ostrel::yorb::OVXSearchGroupParams params;
  params.keyword = arguments->GetString(0).ToString();
  params.offset = arguments->GetInt(1);
  params.max_num = arguments->GetInt(2);
  const CefRefPtr<CefDictionaryValue> options = Options(arguments, 3);
  // Without the key the default start stays; a key whose text has no digits sets 0.
  if (options->HasKey("startCreatedAt"))
    params.start_time = Number(options->GetString("startCreatedAt").ToString());
  LOG(INFO) << "web api SearchGroup arg: offset=" << params.offset << ", max_num=" << params.max_num
            << ", startCreateAt=" << params.start_time;
  // The hits arrive by reference, so the posted task captures its own copy of the vector, which
  // outlives this callback.
  biz::IMConversation::Instance().SearchConversation(
      params,
      [callback](const std::vector<OVXConversation>& found) {
        // The page form reads caches that live on the UI thread.
        CefPostTask(TID_UI, [callback, found] { CallbackSucessResult(callback, ObjToList(found)); });
      },
      [callback](const biz::ErrorResult& error) {
        // A failure needs no conversation cache, so it is answered right here without the detour
        // over the UI thread.
        FailSearch(callback, "web api SearchGroupImpl SearchConversation biz fail, err: ", error);
      });
  return true;
}

bool SearchHandler::OnGetMainSearchCurrentJumpModel(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                    int64_t query_id, CefRefPtr<CefListValue> arguments,
                                                    CefRefPtr<Callback> callback) {
  // The copy belongs to this call, so converting it cannot disturb the service's own model. The
  // answer is given before the method returns.
  const std::unique_ptr<base::DictionaryValue> model =
      utility::Singleton<biz::SearchImpl>::Instance().CopyMainSearchJumpModel();
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetDictionary(0, utility::FromeBaseDictionaryValue(*model));
  CallbackSucessResult(callback, list);
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
