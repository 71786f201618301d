// The base view-model of a view that hosts a web page: it receives the JSAPI pivot events of its page's browser
// and turns them into the host's dialogs, side page and toasts, and offers message box and toast feedback to the
// view-models derived from it. UI thread, except the feedback operations, which may be called on any thread.
#ifndef VONMIR_MVVM_UI_VM_CEF_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_CEF_VIEW_MODEL_H_

#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/jsapi_pivot.h"

namespace client_zell {

class CefViewModel : public ViewModel, public vonmir_jsapi_pivot::JSApiPivotBase {
 public:
  // Registers nothing until the view reports its browser (action 1002).
  CefViewModel();
  ~CefViewModel() override;

  // 1002 registers the pivot (true); every other action is false and does nothing.
  bool actionImpl(int action, VariantPtr vt) override;

  // "reload_self" present in `vt`: the bound view reloads itself (1006); else its "SidePanel" child does.
  bool OpenSlidePanel(VariantPtr vt);
  // The bound view closes (1001).
  bool CloseSlidePanel(VariantPtr vt);

 protected:
  // A signed integer registers the pivot under it, leaving an earlier, different id first; null unregisters.
  // Always true.
  bool onSetBrowserID(VariantPtr vt);
  // Serves 4, 9, 17, 18, 21, 22, 23, 24, 27, 37, 38 and 39; every answer goes through `success`.
  void onEvent(int event, VariantPtr args, vonmir_jsapi_pivot::CEFBROWSERID browser_id, int thread_id,
               vonmir_jsapi_pivot::SuccessCallBack success, vonmir_jsapi_pivot::FailureCallBack failure) override;

  // Any thread; nothing for an empty text. A call from another thread runs on the UI thread later, unless
  // this view-model is gone by then.
  void onShowMessageBox(const std::string& msg);
  void onSuccessToast(const std::string& reason);
  void onErrorToast(const std::string& reason);

 private:
  void showToast(const std::string& reason, int64_t type);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_CEF_VIEW_MODEL_H_
