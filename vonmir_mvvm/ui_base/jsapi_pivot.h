// The JSAPI pivot: a page handler knows only the browser id of the page that called it; the view-model that hosts
// that page registers here under the id, and the handler's numbered events reach it. The registry belongs to the
// UI thread: every operation called elsewhere re-posts itself there.
#ifndef VONMIR_MVVM_UI_BASE_JSAPI_PIVOT_H_
#define VONMIR_MVVM_UI_BASE_JSAPI_PIVOT_H_

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "vonmir_mvvm/ui_base/base_variant.h"

namespace vonmir_jsapi_pivot {

using CEFBROWSERID = int;
// No browser.
constexpr CEFBROWSERID kInvalidID = 0;

using SuccessCallBack = std::function<void(client_zell::VariantPtr)>;
using FailureCallBack = std::function<void(int, const std::string&)>;

// Pivot events; the pivot itself does not interpret them.
enum EventType {
  InvalidEventType = 0,
  SwitchToOrgDept,
  SendAnswerDirect,
  SendTextByMsgID,
  OpenSliderPanel,
  OpenContactExtFilter,
  OpenContactExtAdd,
  NotifySetTitle,
  NotifyQuit,
  CloseSliderPanel,
  OpenImageViewerEx,
  EnterToComboForward,
  ForwardMessageTotally,
  ForwardMessageOneByOne,
  ShowProfile,
  DocOpenEdit,
  DocOpenSelectDlg,
  DocFileForWard,
  DocFilePreview,
  DocSendLinkFile,
  CopyText,
  OpenMsgBox,
  OpenCommonCefDlg,
  CloseCommonCefDlg,
  OpenSelectUserWnd,
  OpenAddFriendUserWnd,
  CreateDownloadTask,
  GetSaveFilePath,
  SaveImageFile,
  CopyMessage,
  OpenReadStatusViewer,
  OpenImageViewerWithUrl,
  OpenComboMessagePanel,
  ReeditRecallMessage,
  OpenVaultryImageViewer,
  ShowZellDetail,
  CloseZellDetail,
  OpenFilesDialog,
  OpenFolderDialog,
  ShowViewToast,
  JoinPublicGroup,
  DocOpenPermion,
  ShowRichEditor,
  GetScreenShotImage,
  HandleLaterMessage,
  BaseEventEnd,
};

// The message handlers' events continue the numbering.
enum MessageEvent {
  MessageEventUpdateMessageFilePath = BaseEventEnd,
};

// Base of every receiver. A receiver registers with setBrowserId(id) and then addObject(this) once its page's
// browser exists, and removes itself when the page goes; its destruction removes it too.
class JSApiPivotBase {
 public:
  JSApiPivotBase();
  virtual ~JSApiPivotBase();

  // Always called on the UI thread. Answers, now or later, through `success` or `failure`.
  virtual void onEvent(int event, client_zell::VariantPtr args, CEFBROWSERID browser_id, int thread_id,
                       SuccessCallBack success, FailureCallBack failure) = 0;

  // On the UI thread at once; from another thread posted there, where it is dropped when the receiver is
  // destroyed first. It does not register the receiver.
  void setBrowserId(CEFBROWSERID browser_id);
  CEFBROWSERID getBrowserId();

 private:
  friend class JSApiPivotCore;

  // What a task posted for the receiver holds: the receiver until its destruction begins, then null.
  struct Link {
    std::mutex mutex;
    JSApiPivotBase* receiver;
  };

  // Runs `work` on the UI thread with the receiver, unless it is destroyed before.
  void PostWithReceiver(std::function<void(JSApiPivotBase*)> work);

  std::atomic<CEFBROWSERID> browser_id_{kInvalidID};
  const std::shared_ptr<Link> link_;
};

// The registry: browser id to receiver, at most one each. It does not own the receivers.
class JSApiPivotCore {
 public:
  static JSApiPivotCore& Instance();

  // Registers `obj` under its browser id as it is on the UI thread, replacing an earlier receiver. A null
  // receiver, or one without a browser id, registers nothing; nor does one destroyed before a registration
  // posted from another thread runs.
  void addObject(JSApiPivotBase* obj);
  // Unregisters `obj`, taking its browser id at the call. A registration that holds another receiver stays: a
  // replaced receiver never unregisters its successor. Off the UI thread the receiver is never read again, so
  // it may be gone by the time the removal runs.
  void removeObject(JSApiPivotBase* obj);
  // Hands the event to the receiver of `browser_id` on the UI thread, with the same `args`. With no receiver the
  // event is dropped: neither callback is called.
  void NotifyEvent(int event, client_zell::VariantPtr args, CEFBROWSERID browser_id, int thread_id,
                   SuccessCallBack success, FailureCallBack failure);

 protected:
  JSApiPivotCore();
  ~JSApiPivotCore();

 private:
  void eraseIfHeld(CEFBROWSERID browser_id, JSApiPivotBase* obj);

  std::map<CEFBROWSERID, JSApiPivotBase*> obj_map_;
};

}  // namespace vonmir_jsapi_pivot

#endif  // VONMIR_MVVM_UI_BASE_JSAPI_PIVOT_H_
