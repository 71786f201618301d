/*
 * Serves the `util` calls that web pages make to the client. Apis() ties each API name to a member
 * function; a member returns true when it has taken the call and false to have the page refused
 * with 306. Some members answer through the callback before returning, a thumbnail request answers
 * later from a UI-thread task, and a few take the call without answering. The members keep no
 * state of their own between calls: media addresses and usage events go to shared managers, and
 * the other served answers are constants.
 */
#include "vonmir_jsapi_handlers/browser/util_handler.h"

#include <set>

#include "base/logging.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/yq/yq_interface.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace client_zell {
namespace jsapi_handler {

// The name under which the runner stores this family's instance and lists its APIs, so it is also
// the first part of what pages address. Changing it cuts off pages that use the old name.
const std::string UtilHandler::cef_declare_sdk_name_ = "util";
bool UtilHandler::registed_jsapi_sdk_item_description = false;

namespace {
// The usage-tracking facade exists from load, so a page's first event finds it.
biz::YqInterface& g_yq_at_load = biz::YqInterface::Instance();
}  // namespace

// The table is built on the first call and the same object is returned by reference afterwards, so
// callers may keep the reference. A row with a member pointer needs that member declared in the
// class and defined below, with either a body or a refusal line; a row with nullptr is description
// alone.
const UtilHandler::Table& UtilHandler::Apis() {
  typedef UtilHandler F;
  // The five "1" names are answered (or not) in the render process and have no member here.
  static const Table apis = {
      {"appDataDir", Described::kSync, kNoProperty, nullptr},
      {"tempDir", Described::kSync, kNoProperty, nullptr},
      {"homeDir", Described::kSync, kNoProperty, nullptr},
      {"downloadDir", Described::kSync, kNoProperty, nullptr},
      {"crashRender", Described::kSync, kNoProperty, nullptr},
      {"log", Described::kAsync, kNoProperty, &F::OnLog},
      {"vipAlarm", Described::kAsync, kEmptyProperty, &F::OnVipAlarm},
      {"BILog", Described::kAsync, kNoProperty, &F::OnBILog},
      {"BILogWithCode", Described::kAsync, kNoProperty, &F::OnBILogWithCode},
      {"BILogWithRawMessage", Described::kAsync, kNoProperty, &F::OnBILogWithRawMessage},
      {"getVideoLogDirPath", Described::kAsync, kNoProperty, &F::OnGetVideoLogDirPath},
      {"getCloudSettings", Described::kAsync, kNoProperty, &F::OnGetCloudSettings},
      {"copyLogFile", Described::kAsync, kNoProperty, &F::OnCopyLogFile},
      {"regAutoRun", Described::kAsync, kNoProperty, &F::OnRegAutoRun},
      {"unregAutoRun", Described::kAsync, kNoProperty, &F::OnUnregAutoRun},
      {"browserUrl", Described::kAsync, kNoProperty, &F::OnBrowserUrl},
      {"getServerTime", Described::kAsync, kNoProperty, &F::OnGetServerTime},
      {"crashBrowser", Described::kAsync, kNoProperty, &F::OnCrashBrowser},
      {"checkNetwork", Described::kAsync, kNoProperty, &F::OnCheckNetwork},
      {"ksid", Described::kAsync, "ksid", &F::OnKsid},
      {"setItem", Described::kAsync, kNoProperty, &F::OnSetItem},
      {"getItem", Described::kAsync, kNoProperty, &F::OnGetItem},
      {"removeItem", Described::kAsync, kNoProperty, &F::OnRemoveItem},
      {"getGlobalItem", Described::kAsync, kNoProperty, &F::OnGetGlobalItem},
      {"setGlobalItem", Described::kAsync, kNoProperty, &F::OnSetGlobalItem},
      {"yqCounterCommit", Described::kAsync, kNoProperty, &F::OnYqCounterCommit},
      {"yqStatCommit", Described::kAsync, kNoProperty, &F::OnYqStatCommit},
      {"yqAlarmCommitSuccess", Described::kAsync, kNoProperty, &F::OnYqAlarmCommitSuccess},
      {"yqAlarmCommitFail", Described::kAsync, kNoProperty, &F::OnYqAlarmCommitFail},
      {"genThumbImg", Described::kAsync, kEmptyProperty, &F::OnGenThumbImg},
      {"getAndRemoveCacheItem", Described::kAsync, kNoProperty, &F::OnGetAndRemoveCacheItem},
      {"getAppName", Described::kAsync, kNoProperty, &F::OnGetAppName},
      {"transferMediaIdToUrl", Described::kAsync, kNoProperty, &F::OnTransferMediaIdToUrl},
      {"yqEventCommit", Described::kAsync, kNoProperty, &F::OnYqEventCommit},
  };
  return apis;
}

// Returns true without touching the callback, so a page that waits for a reply to `log` gets none.
// Returning false instead would turn each log line of a page into a 306 error.
bool UtilHandler::OnLog(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
                        CefRefPtr<Callback>) {
  return true;
}

bool UtilHandler::OnBILogWithRawMessage(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
                                        CefRefPtr<Callback>) {
  return true;
}

bool UtilHandler::OnGetCloudSettings(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                     CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // The count must be exactly two, but the two values are not read, so their types do not matter.
  if (!arguments || arguments->GetSize() != 2)
    return false;
  // No configuration centre is asked: the pages only need a well-formed "not set".
  CefRefPtr<CefDictionaryValue> model = CefDictionaryValue::Create();
  // The two names are blank even though the page sent them, so a page cannot match the answer to
  // its request by these fields.
  model->SetString("moduleName", "");
  model->SetString("key", "");
  model->SetString("settingValue", "");
  // The scope is the integer -1 while the version below is the text "-1"; a page that compares
  // types sees the difference, so keep both as they are.
  model->SetInt("effectScope", -1);
  model->SetString("version", "-1");
  CallbackSucessResult(callback, model);
  return true;
}

bool UtilHandler::OnGetItem(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                            CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!arguments || arguments->GetSize() != 1)
    return false;
  // The key is read as text and matched exactly, including case: "isAppShowEmotion" is answered
  // and "isappshowemotion" is refused.
  const std::string key = arguments->GetString(0).ToString();
  LOG(INFO) << "web api GetItem arg: key = " << key;
  if (key.empty())
    return false;
  // Spelled as the pages spell them; nothing is stored for any key.
  static const std::set<std::string> keys_ignore = {"setting.autotranlateAudio", "isAppShowEmotion"};
  if (!keys_ignore.count(key))
    return false;
  // An empty text is a success, [null, ""], which a page can tell apart from the 306 that an
  // unlisted key gets.
  CallbackSucessResult(callback, "");
  return true;
}

bool UtilHandler::OnTransferMediaIdToUrl(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                         CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // The API name put into the invalid-argument answers below. Those paths return true because the
  // page has its answer already; returning false would ask for the general refusal on top of it.
  const char kShortName[] = "transferMediaIdToUrl";
  if (!arguments || arguments->GetSize() != 2) {
    LOG(ERROR) << "web api TransferMediaIdToUrl, invalid arg arg.GetSize() = "
               << (arguments ? arguments->GetSize() : 0);
    CallbackInvalidArguments(kShortName, callback);
    return true;
  }
  const std::string media_id = arguments->GetString(0).ToString();
  std::string mode = arguments->GetString(1).ToString();
  LOG(INFO) << "web api TransferMediaIdToUrl arg: media_id = " << media_id << " mode:" << mode;
  // An empty mode becomes "origin" before the address is built, so ("m1", "") yields the same
  // address as ("m1", "origin"). The log line above still shows the mode as the page sent it.
  if (mode.empty())
    mode = "origin";
  if (media_id.empty()) {
    LOG(ERROR) << "web api TransferMediaIdToUrl, invalid arguments";
    CallbackInvalidArguments(kShortName, callback);
    return true;
  }
  const std::string url = biz::MediaIdManager::MediaIdToUrl(media_id, mode);
  // No address could be made from this id and mode; the page is told its arguments are invalid
  // instead of getting an empty address as a success.
  if (url.empty()) {
    CallbackInvalidArguments(kShortName, callback);
    return true;
  }
  // Modes other than "thumb" need no local copy and are answered before this function returns.
  if (mode != "thumb") {
    CallbackSucessResult(callback, url);
    return true;
  }
  // The client's own pages show a thumbnail from the copy the client keeps: the answer comes once the client
  // has it (fetched now when it had none), or could not get it.
  auto answer = [callback, url] { CefPostTask(TID_UI, [callback, url] { CallbackSucessResult(callback, url); }); };
  // Both outcomes run the same `answer`, so a failed download still gives the page [null, url]
  // with the address computed above; the path or error passed in is ignored. `answer` holds the
  // callback and address by value because this function has returned by the time a later report
  // arrives, and it posts to the UI thread so the reply is sent there whichever thread reports.
  biz::MediaIdManager::Instance().DownloadMedia(
      media_id, mode, [answer](const std::string&) { answer(); }, [answer](const biz::ErrorResult&) { answer(); });
  return true;
}

bool UtilHandler::OnYqStatCommit(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                 CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!arguments || arguments->GetSize() != 4)
    return false;
  LOG(WARNING) << "[jsapi][warning] yqStatCommit, need todo";
  return true;
}

bool UtilHandler::OnYqEventCommit(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                  CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // The error answers carry this spelling with a capital Y, while the table dispatches the call as
  // "yqEventCommit".
  const char kShortName[] = "YqEventCommit";
  if (!arguments || !arguments->IsValid()) {
    LOG(ERROR) << "web api YqEventCommit, arguments invalid error";
    CallbackInvalidArguments(kShortName, callback);
    return true;
  }
  // Page name and event id are required, the code and dimensions are optional, and items after the
  // fourth are ignored.
  if (arguments->GetSize() < 2) {
    LOG(ERROR) << "web api YqEventCommit, arguments size error";
    CallbackInvalidArguments(kShortName, callback);
    return true;
  }
  const std::string page_name = arguments->GetString(0).ToString();
  const std::string event_id = arguments->GetString(1).ToString();
  // With two arguments the event code is empty text, and the event is still committed.
  const std::string event_code = arguments->GetSize() > 2 ? arguments->GetString(2).ToString() : std::string();
  biz::YqInterface::Properties dimension_map;
  // The type is checked before the dictionary is fetched. A fourth argument of another type leaves
  // the map empty and does not stop the commit.
  if (arguments->GetSize() > 3 && arguments->GetType(3) == VTYPE_DICTIONARY) {
    CefRefPtr<CefDictionaryValue> dimensions = arguments->GetDictionary(3);
    CefDictionaryValue::KeyList keys;
    if (dimensions && dimensions->IsValid() && dimensions->GetKeys(keys)) {
      // Dimensions are flattened to text pairs: {"tab": "2"} becomes the entry tab = 2. The keys
      // come from one dictionary, so no entry overwrites another.
      for (const CefString& key : keys)
        dimension_map[key.ToString()] = dimensions->GetString(key).ToString();
    }
  }
  // The argument order changes here: pages send the page name first and the event id second, while
  // the commit takes the event id first. Both are strings, so the compiler would not notice a
  // swap.
  biz::YqInterface::Instance().commitOriginalEvent(event_id, page_name, event_code, "", "", dimension_map);
  // The page is told of success as soon as the commit call returns; no result of the commit is
  // looked at.
  CallbackSucessResult(callback);
  return true;
}

// One line for each API that the table dispatches but the client refuses; the line supplies the
// member's definition. To serve one of them, remove its line and write a body, because keeping
// both would define the member twice. The table row and the declaration stay as they are.
VONMIR_JSAPI_REFUSED(UtilHandler, OnVipAlarm)
VONMIR_JSAPI_REFUSED(UtilHandler, OnBILog)
VONMIR_JSAPI_REFUSED(UtilHandler, OnBILogWithCode)
VONMIR_JSAPI_REFUSED(UtilHandler, OnGetVideoLogDirPath)
VONMIR_JSAPI_REFUSED(UtilHandler, OnCopyLogFile)
VONMIR_JSAPI_REFUSED(UtilHandler, OnRegAutoRun)
VONMIR_JSAPI_REFUSED(UtilHandler, OnUnregAutoRun)
VONMIR_JSAPI_REFUSED(UtilHandler, OnBrowserUrl)
VONMIR_JSAPI_REFUSED(UtilHandler, OnGetServerTime)
VONMIR_JSAPI_REFUSED(UtilHandler, OnCrashBrowser)
VONMIR_JSAPI_REFUSED(UtilHandler, OnCheckNetwork)
VONMIR_JSAPI_REFUSED(UtilHandler, OnKsid)
VONMIR_JSAPI_REFUSED(UtilHandler, OnSetItem)
VONMIR_JSAPI_REFUSED(UtilHandler, OnRemoveItem)
VONMIR_JSAPI_REFUSED(UtilHandler, OnGetGlobalItem)
VONMIR_JSAPI_REFUSED(UtilHandler, OnSetGlobalItem)
VONMIR_JSAPI_REFUSED(UtilHandler, OnYqCounterCommit)
VONMIR_JSAPI_REFUSED(UtilHandler, OnYqAlarmCommitSuccess)
VONMIR_JSAPI_REFUSED(UtilHandler, OnYqAlarmCommitFail)
VONMIR_JSAPI_REFUSED(UtilHandler, OnGenThumbImg)
VONMIR_JSAPI_REFUSED(UtilHandler, OnGetAndRemoveCacheItem)
VONMIR_JSAPI_REFUSED(UtilHandler, OnGetAppName)

}  // namespace jsapi_handler
}  // namespace client_zell
