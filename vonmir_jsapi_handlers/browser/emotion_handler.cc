/*
 * Connects the emoticon picker page to the emotion manager and to the view that hosts the page.
 * The recent list is read from the manager and its ids are mapped to their old form on the way
 * out; a newly used id goes to the manager, and the page is answered from its completion callback.
 * Inserting an emoticon goes to the host as an event instead, with no reply. Two getters give
 * fixed empty answers, and the remaining names are refused. The served methods check their
 * argument count first and return false when it does not match.
 */
#include "vonmir_jsapi_handlers/browser/emotion_handler.h"

#include <list>

#include "base/strings/utf_string_conversions.h"
#include "biz/emotion/default_emotion_config.h"
#include "biz/emotion/emotion_manager.h"
#include "utility/singleton.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

// A null list counts as zero, so the methods that want no arguments accept it. Those that want one
// or two refuse it before they dereference the pointer.
size_t ArgumentCount(const CefRefPtr<CefListValue>& arguments) {
  return arguments ? arguments->GetSize() : 0;
}

}  // namespace

const std::string EmotionHandler::cef_declare_sdk_name_ = "emotion";
bool EmotionHandler::registed_jsapi_sdk_item_description = false;

const EmotionHandler::Table& EmotionHandler::Apis() {
  typedef EmotionHandler F;
  // The order of entries here is free of the order of the definitions below; what ties them is the
  // member pointer in each row.
  static const Table apis = {
      {"addCustomEmotion", Described::kAsync, kEmptyProperty, &F::OnAddCustomEmotion},
      {"popCustomEmotionMenu", Described::kAsync, kEmptyProperty, &F::OnPopCustomEmotionMenu},
      {"getEmotionPackageList", Described::kAsync, kEmptyProperty, &F::OnGetEmotionPackageList},
      {"getEmotionPackageDetail", Described::kAsync, kEmptyProperty, &F::OnGetEmotionPackageDetail},
      {"showEmotionShop", Described::kAsync, kEmptyProperty, &F::OnShowEmotionShop},
      {"setMyEmotionPackage", Described::kAsync, kEmptyProperty, &F::OnSetMyEmotionPackage},
      {"getMyEmotionPackage", Described::kAsync, kEmptyProperty, &F::OnGetMyEmotionPackage},
      {"insertDefaultEmotion", Described::kAsync, kEmptyProperty, &F::OnInsertDefaultEmotion},
      {"getCustomEmotions", Described::kAsync, kEmptyProperty, &F::OnGetCustomEmotions},
      {"sendImageWithMediaId", Described::kAsync, kEmptyProperty, &F::OnSendImageWithMediaId},
      {"getMyRecentUseDefaultEmotion", Described::kAsync, kEmptyProperty, &F::OnGetMyRecentUseDefaultEmotion},
      {"getMyRecentUseDefaultEmotionNew", Described::kAsync, kEmptyProperty, &F::OnGetMyRecentUseDefaultEmotionNew},
      {"addRecentUseDefaultEmotion", Described::kAsync, kEmptyProperty, &F::OnAddRecentUseDefaultEmotion},
      {"showGifEmotionBox", Described::kAsync, kEmptyProperty, &F::OnShowGifEmotionBox},
      {"addTailType", Described::kAsync, kEmptyProperty, &F::OnAddTailType},
      {"getDefaultEmotion", Described::kAsync, kEmptyProperty, &F::OnGetDefaultEmotion},
      {"showEmotionPackage", Described::kAsync, kEmptyProperty, &F::OnShowEmotionPackage},
      {"reportEmotion", Described::kAsync, kEmptyProperty, &F::OnReportEmotion},
  };
  return apis;
}

bool EmotionHandler::OnGetMyEmotionPackage(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                           CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // Extra arguments are refused rather than ignored, as in the other getters of this family.
  if (ArgumentCount(arguments) != 0)
    return false;
  CallbackSucessResult(callback, "");
  return true;
}

bool EmotionHandler::OnInsertDefaultEmotion(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                            CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  // Exactly two are required although just the first is read, so a page that sends the text alone
  // is refused and nothing is inserted.
  if (ArgumentCount(arguments) != 2)
    return false;
  // Item 1, the emoticon's id, names nothing the input box needs: the bracketed text is what it shows.
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  // The brackets are added here, so the page sends the bare text: "smile" becomes "[smile]", while
  // "[smile]" would become "[[smile]]".
  params->SetString("emotion", "[" + arguments->GetString(0).ToString() + "]");
  // The callback parameter is unnamed because no reply is sent; returning true only says that the
  // call was taken.
  PostPageHostEvent(browser, "insert_emotion", params);
  return true;
}

bool EmotionHandler::OnGetMyRecentUseDefaultEmotion(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                                    CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (ArgumentCount(arguments) != 0)
    return false;
  // Held in a local list, so the loop below works on its own copy and not on the manager's data.
  const std::list<std::string> recent =
      utility::Singleton<biz::EmotionManager>::Instance().GetRecentlyDefaultEmotions();
  CefRefPtr<CefListValue> ids = CefListValue::Create();
  // The index grows by one for each id, so the reply has no gaps and keeps the order in which the
  // manager lists them.
  size_t index = 0;
  for (const std::string& id : recent) {
    // The mapping table is keyed by wide strings, while the manager hands out UTF-8.
    const std::wstring wide = base::UTF8ToWide(id);
    // Pages still know default emoticons by their old ids; an id the table does not map goes back as it came.
    const std::wstring old_id = biz::DefaultEmotionConfig::NewEmotionID2Old(wide);
    ids->SetString(index++, old_id.empty() ? wide : old_id);
  }
  // With no recent emoticons the page still gets a list, an empty one, and not an error.
  CallbackSucessResult(callback, ids);
  return true;
}

bool EmotionHandler::OnAddRecentUseDefaultEmotion(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                                  CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (ArgumentCount(arguments) != 1)
    return false;
  // Passed on as the page sent it, with no mapping between old and new ids; the getter above maps
  // only when it reads.
  const std::string id = arguments->GetString(0).ToString();
  // An empty id is refused here, so it never enters the recent list through this call.
  if (id.empty())
    return false;
  // The reply is sent from the completion callback and carries its saved flag, so the page can
  // tell whether the id was kept. The lambda captures the callback by value, which holds a
  // reference to it until the manager is done.
  utility::Singleton<biz::EmotionManager>::Instance().SetRecentlyDefaultEmotion(
      id, [callback](bool saved) { CallbackSucessResult(callback, saved); });
  // True means that the request was handed over, not that the id was saved; that result travels
  // through the callback alone.
  return true;
}

bool EmotionHandler::OnGetDefaultEmotion(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                         CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (ArgumentCount(arguments) != 0)
    return false;
  // A fresh empty list, so the page receives a list type even though there is nothing in it.
  CallbackSucessResult(callback, CefListValue::Create());
  return true;
}

// These names stay in the table above, so each needs a definition here; to serve one, replace its
// macro line with a real body.
VONMIR_JSAPI_REFUSED(EmotionHandler, OnAddCustomEmotion)
VONMIR_JSAPI_REFUSED(EmotionHandler, OnPopCustomEmotionMenu)
VONMIR_JSAPI_REFUSED(EmotionHandler, OnGetEmotionPackageList)
VONMIR_JSAPI_REFUSED(EmotionHandler, OnGetEmotionPackageDetail)
VONMIR_JSAPI_REFUSED(EmotionHandler, OnShowEmotionShop)
VONMIR_JSAPI_REFUSED(EmotionHandler, OnSetMyEmotionPackage)
VONMIR_JSAPI_REFUSED(EmotionHandler, OnGetCustomEmotions)
VONMIR_JSAPI_REFUSED(EmotionHandler, OnSendImageWithMediaId)
VONMIR_JSAPI_REFUSED(EmotionHandler, OnGetMyRecentUseDefaultEmotionNew)
VONMIR_JSAPI_REFUSED(EmotionHandler, OnShowGifEmotionBox)
VONMIR_JSAPI_REFUSED(EmotionHandler, OnAddTailType)
VONMIR_JSAPI_REFUSED(EmotionHandler, OnShowEmotionPackage)
VONMIR_JSAPI_REFUSED(EmotionHandler, OnReportEmotion)

}  // namespace jsapi_handler
}  // namespace client_zell
