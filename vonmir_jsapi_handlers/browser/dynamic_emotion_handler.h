// The `dynamicEmotion` family: animated emoticon topics, searches and search history. The client has no
// animated emoticons, so only the topic list is served, always empty; every other name is refused.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_DYNAMIC_EMOTION_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_DYNAMIC_EMOTION_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class DynamicEmotionHandler : public HandlerFamily<DynamicEmotionHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "dynamicEmotion"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // [null, {"currentTopicId": "-1", "topicList": []}]; refused when the page passes any argument.
  ApiMember OnGetTopicList;
  // Refused.
  ApiMember OnGetEmotionByTopic;
  ApiMember OnSendGifEmotion;
  ApiMember OnSearchDynamicEmotionsWithCursor;
  ApiMember OnSearchEmotionByKeyword;
  ApiMember OnGetHotSearchWords;
  ApiMember OnGetSearchHistory;
  ApiMember OnClearSearchHistory;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_DYNAMIC_EMOTION_HANDLER_H_
