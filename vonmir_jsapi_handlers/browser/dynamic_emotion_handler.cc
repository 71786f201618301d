/*
 * Serves an empty topic list and refuses the other animated emoticon names. OnGetTopicList is the
 * one handler with a body here: it builds its reply on the spot from constants and reads nothing
 * from the client. The table still describes the refused names, so pages can see them.
 */
#include "vonmir_jsapi_handlers/browser/dynamic_emotion_handler.h"

namespace client_zell {
namespace jsapi_handler {

const std::string DynamicEmotionHandler::cef_declare_sdk_name_ = "dynamicEmotion";
bool DynamicEmotionHandler::registed_jsapi_sdk_item_description = false;

const DynamicEmotionHandler::Table& DynamicEmotionHandler::Apis() {
  typedef DynamicEmotionHandler F;
  // Each entry takes the address of a member, so a refused name still needs its declaration in the
  // header and its macro line below.
  static const Table apis = {
      {"getTopicList", Described::kAsync, kEmptyProperty, &F::OnGetTopicList},
      {"getEmotionByTopic", Described::kAsync, kEmptyProperty, &F::OnGetEmotionByTopic},
      {"sendGifEmotion", Described::kAsync, kEmptyProperty, &F::OnSendGifEmotion},
      {"searchDynamicEmotionsWithCursor", Described::kAsync, kEmptyProperty, &F::OnSearchDynamicEmotionsWithCursor},
      {"searchEmotionByKeyword", Described::kAsync, kEmptyProperty, &F::OnSearchEmotionByKeyword},
      {"getHotSearchWords", Described::kAsync, kEmptyProperty, &F::OnGetHotSearchWords},
      {"getSearchHistory", Described::kAsync, kEmptyProperty, &F::OnGetSearchHistory},
      {"clearSearchHistory", Described::kAsync, kEmptyProperty, &F::OnClearSearchHistory},
  };
  return apis;
}

bool DynamicEmotionHandler::OnGetTopicList(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                           CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // A null list counts as no arguments and passes. With an argument the method returns false
  // without using the callback itself.
  if (arguments && arguments->GetSize() > 0)
    return false;
  // A text, not a number: pages compare it with topic ids, which are texts.
  const int64_t current_topic_id = -1;
  // The reply is built anew for each call, so one page's reply shares nothing with another's.
  CefRefPtr<CefDictionaryValue> topics = CefDictionaryValue::Create();
  topics->SetString("currentTopicId", std::to_string(current_topic_id));
  // The key is set even though the list is empty, so a page can loop over it without first testing
  // that it exists.
  topics->SetList("topicList", CefListValue::Create());
  CallbackSucessResult(callback, topics);
  return true;
}

VONMIR_JSAPI_REFUSED(DynamicEmotionHandler, OnGetEmotionByTopic)
VONMIR_JSAPI_REFUSED(DynamicEmotionHandler, OnSendGifEmotion)
VONMIR_JSAPI_REFUSED(DynamicEmotionHandler, OnSearchDynamicEmotionsWithCursor)
VONMIR_JSAPI_REFUSED(DynamicEmotionHandler, OnSearchEmotionByKeyword)
VONMIR_JSAPI_REFUSED(DynamicEmotionHandler, OnGetHotSearchWords)
VONMIR_JSAPI_REFUSED(DynamicEmotionHandler, OnGetSearchHistory)
VONMIR_JSAPI_REFUSED(DynamicEmotionHandler, OnClearSearchHistory)

}  // namespace jsapi_handler
}  // namespace client_zell
