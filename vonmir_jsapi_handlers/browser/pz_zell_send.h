// The native send of an urgent notice about a chat message: three compose parts on the file thread (body;
// creator and source; receivers), joined by one atomic count, then one post to the urgent-notice service.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PZ_ZELL_SEND_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PZ_ZELL_SEND_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vonmir_jsapi_handlers/browser/pz_zell_records.h"

namespace client_zell {
namespace jsapi_handler {

class CCreateZellTasks;
using CCreateZellTasksPtr = std::shared_ptr<CCreateZellTasks>;

class CCreateZellTasks {
 public:
  ZZellCreator dc;
  ZZellReceivers drs;
  ZZellSource ds;
  std::string cid;
  std::string mid;
  std::string body;
  std::string bodyType;
  std::string textType;
  std::string notifyType;
  std::vector<int64_t> uids;
  std::atomic<int32_t> status{0};

  static void ComposeBody(const ostrel::yorb::OVXMessage& message, std::string& body, std::string& type);
  static void ComposeMessage(CCreateZellTasksPtr job);
  static void ComposeSource(CCreateZellTasksPtr job);
  static void ComposeReceiver(CCreateZellTasksPtr job);
  // Each part's successful end; the call that completes the third sends.
  static void SendZellMessage(CCreateZellTasksPtr job);
  // The creator from the signed-in user.
  void FillCreator();
  // `text` encrypted for conversation `cid`, as Base64, into `sealed`; the crypto result.
  static int Seal(const std::string& cid, const std::string& text, std::string* sealed);
  // The form fields, with "textType" or without.
  std::map<std::string, std::vector<std::string>> Form(bool with_text_type) const;
};

// How the native send shows the user a refused notice: (text, toast type). The application installs its toast;
// without one the refusal is only logged. Returns the hook it replaces.
using ZellToastHook = std::function<void(const std::string& message, int type)>;
ZellToastHook SetZellToastHook(ZellToastHook hook);

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PZ_ZELL_SEND_H_
