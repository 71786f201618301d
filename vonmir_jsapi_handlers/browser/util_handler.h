// The `util` family: directories (answered in the render process), fixed cloud settings, two page-storage keys
// with fixed empty values, media addresses and raw usage events. Most other names are refused; `log`,
// `BILogWithRawMessage` and a four-item `yqStatCommit` are taken and never answered.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_UTIL_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_UTIL_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class UtilHandler : public HandlerFamily<UtilHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "util"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // Taken, never answered.
  ApiMember OnLog;
  ApiMember OnBILogWithRawMessage;
  // (moduleName, key): the same fixed dictionary for every module and key.
  ApiMember OnGetCloudSettings;
  // (key): [null, ""] for the two keys the pages ask about; every other key is refused.
  ApiMember OnGetItem;
  // (media_id, mode): [null, url]; a bad call is answered here with 306 for "transferMediaIdToUrl".
  ApiMember OnTransferMediaIdToUrl;
  // Four items: a warning line, taken and never answered.
  ApiMember OnYqStatCommit;
  // (pageName, eventId[, eventCode[, dimensions]]): committed raw, [null]; under two items answered here with
  // 306 for "YqEventCommit".
  ApiMember OnYqEventCommit;

  // Refused.
  ApiMember OnVipAlarm;
  ApiMember OnBILog;
  ApiMember OnBILogWithCode;
  ApiMember OnGetVideoLogDirPath;
  ApiMember OnCopyLogFile;
  ApiMember OnRegAutoRun;
  ApiMember OnUnregAutoRun;
  ApiMember OnBrowserUrl;
  ApiMember OnGetServerTime;
  ApiMember OnCrashBrowser;
  ApiMember OnCheckNetwork;
  ApiMember OnKsid;
  ApiMember OnSetItem;
  ApiMember OnRemoveItem;
  ApiMember OnGetGlobalItem;
  ApiMember OnSetGlobalItem;
  ApiMember OnYqCounterCommit;
  ApiMember OnYqAlarmCommitSuccess;
  ApiMember OnYqAlarmCommitFail;
  ApiMember OnGenThumbImg;
  ApiMember OnGetAndRemoveCacheItem;
  ApiMember OnGetAppName;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_UTIL_HANDLER_H_
