// The `emotion` family, for the emoticon picker page: the recently used default emoticons and the insertion of
// a chosen one into the chat input through the popup that hosts the page. Packages, custom emoticons, the shop
// and reports are described but refused.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_EMOTION_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_EMOTION_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class EmotionHandler : public HandlerFamily<EmotionHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "emotion"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // (): [null, ""].
  ApiMember OnGetMyEmotionPackage;
  // (text, id): the host event "insert_emotion" {"emotion": "[" + text + "]"}; never answered.
  ApiMember OnInsertDefaultEmotion;
  // (): [null, [ids]], most recent first, each in its old form where the default table maps it.
  ApiMember OnGetMyRecentUseDefaultEmotion;
  // (id): the id, as sent, becomes the most recent; [null, true].
  ApiMember OnAddRecentUseDefaultEmotion;
  // (): [null, []].
  ApiMember OnGetDefaultEmotion;
  // Refused.
  ApiMember OnAddCustomEmotion;
  ApiMember OnPopCustomEmotionMenu;
  ApiMember OnGetEmotionPackageList;
  ApiMember OnGetEmotionPackageDetail;
  ApiMember OnShowEmotionShop;
  ApiMember OnSetMyEmotionPackage;
  ApiMember OnGetCustomEmotions;
  ApiMember OnSendImageWithMediaId;
  ApiMember OnGetMyRecentUseDefaultEmotionNew;
  ApiMember OnShowGifEmotionBox;
  ApiMember OnAddTailType;
  ApiMember OnShowEmotionPackage;
  ApiMember OnReportEmotion;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_EMOTION_HANDLER_H_
