/*
 * Connects a hosted page to the host's windows. Once the view reports its browser id, this object
 * is registered with the pivot core under that id, and events then reach onEvent, which picks a
 * dialog or view by name and passes the page's arguments on. Where a dialog yields an answer, an
 * adapter reshapes it and hands it to the page's success callback. Message boxes and toasts raised
 * by derived classes take a separate path that first moves to the UI thread.
 */
#include "vonmir_mvvm/ui_vm/cef_view_model.h"

#include <iostream>
#include <memory>
#include <utility>

#include "biz/biz_others/i18n_manager.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"

namespace client_zell {

namespace {

using vonmir_jsapi_pivot::SuccessCallBack;

const char kMsgBoxDialog[] = "MsgBoxDialog";
const char kWebModal[] = "WebModal";
const char kSelectContactsDialog[] = "SelectContactsDialog";
const char kFileDialog[] = "FileDialog";
const char kDocViewDialog[] = "DocViewDialog";
const char kSidePanel[] = "SidePanel";
const char kMainView[] = "MainView";
const int64_t kMsgBoxWidth = 430;
const int64_t kPivotMsgBoxHeight = 240;
const int64_t kMsgBoxHeight = 180;

// The result can be null, so callers test it before use.
DialogView* TakeDialog(const char* name) {
  return DialogContainer::Instance().getObject(name, name, true);
}

// The page's own map, or a new one where it sent none: the keys written are then seen by nobody else.
VariantPtr AsMap(VariantPtr args) {
  if (args && args->isMap())
    return args;
  return std::make_shared<Variant>(Variant::Map());
}

VariantPtr ResultMap(Variant value) {
  Variant::Map answer;
  answer["result"] = std::move(value);
  return std::make_shared<Variant>(answer);
}

// The left button (index 0) is 1, anything else 0, as an integer.
AlertCallback MsgBoxAdapter(SuccessCallBack success) {
  return [success](VariantPtr result) {
    if (!success)
      return;
    // {"buttonIndex": 0} becomes {"result": 1}; {"buttonIndex": 1} or a record without the key
    // becomes {"result": 0}.
    const bool left = page_args::Has(result, "buttonIndex") && page_args::Int(result, "buttonIndex", -1) == 0;
    success(ResultMap(Variant(static_cast<long>(left ? 1 : 0))));
  };
}

// The picker hands over nothing when it was closed without a selection.
AlertCallback ContactPickerAdapter(SuccessCallBack success) {
  return [success](VariantPtr result) {
    if (!success)
      return;
    if (result) {
      // The selection is moved out of the shared Variant, so nobody may read `result` after this.
      success(ResultMap(std::move(*result)));
      return;
    }
    // A closed picker also answers through `success`, with {"code": 1, "message": "user closed
    // window"}. There is no "result" key, and that is how a page can tell it from a selection.
    Variant::Map closed;
    closed["code"] = Variant(1L);
    closed["message"] = Variant("user closed window");
    success(std::make_shared<Variant>(closed));
  };
}

// Hands the dialog's result on as it is, null included.
AlertCallback PassThroughAdapter(SuccessCallBack success) {
  return [success](VariantPtr result) {
    if (success)
      success(std::move(result));
  };
}

}  // namespace

CefViewModel::CefViewModel() = default;

CefViewModel::~CefViewModel() = default;

bool CefViewModel::actionImpl(int action, VariantPtr vt) {
  if (action == base_view_mode::kActionSetBrowserID)
    return onSetBrowserID(vt);
  return false;
}

bool CefViewModel::onSetBrowserID(VariantPtr vt) {
  CEF_REQUIRE_UI_THREAD();
  vonmir_jsapi_pivot::JSApiPivotCore& core = vonmir_jsapi_pivot::JSApiPivotCore::Instance();
  if (!vt) {
    core.removeObject(this);
    return true;
  }
  const int64_t value = vt->isInt64() ? vt->asInt64() : 0;
  std::cout << "CefViewModel::onSetBrowserID: " << value << std::endl;
  const auto browser_id = static_cast<vonmir_jsapi_pivot::CEFBROWSERID>(value);
  // The entry under the old id still holds this object: left in place it would outlive it.
  if (getBrowserId() != vonmir_jsapi_pivot::kInvalidID && getBrowserId() != browser_id)
    core.removeObject(this);
  // The order matters: removal above works with the old id, and adding needs the new one. Going
  // from 7 to 9 removes the entry under 7, stores 9 and adds under 9; reporting 7 again skips the
  // removal and adds once more.
  setBrowserId(browser_id);
  core.addObject(this);
  return true;
}

// `failure`, `browser_id` and `thread_id` are not used. If the dialog or view an event needs is
// not found, the event ends there and `success` is not called. An event without a case is ignored.
void CefViewModel::onEvent(int event, VariantPtr args, vonmir_jsapi_pivot::CEFBROWSERID browser_id, int thread_id,
                           vonmir_jsapi_pivot::SuccessCallBack success, vonmir_jsapi_pivot::FailureCallBack failure) {
  CEF_REQUIRE_UI_THREAD();
  std::cout << "CefViewModel::onEvent " << event << std::endl;
  using namespace vonmir_jsapi_pivot;
  switch (event) {
    case OpenSliderPanel:
      OpenSlidePanel(args);
      break;
    case CloseSliderPanel:
      CloseSlidePanel(args);
      break;
    case DocFileForWard:
    case DocFilePreview:
      // The empty callback means that closing the document dialog sends the page nothing.
      if (DialogView* doc = TakeDialog(kDocViewDialog))
        doc->showDialog(args, [](VariantPtr) {});
      else
        std::cout << "DocHomeViewModel::DocFilePreview not find DocViewDialog" << std::endl;
      break;
    case OpenMsgBox:
      if (DialogView* box = TakeDialog(kMsgBoxDialog)) {
        // The host's style and size are written after the page's own keys, so they replace the
        // ones a page may have sent.
        VariantPtr input = AsMap(args);
        (*input)["style"] = Variant("normal");
        (*input)["width"] = Variant(static_cast<long>(kMsgBoxWidth));
        (*input)["height"] = Variant(static_cast<long>(kPivotMsgBoxHeight));
        // `success` is moved into the adapter and is empty afterwards; a step added after this
        // line in the case could not call it.
        box->doModal(input, MsgBoxAdapter(std::move(success)));
      }
      break;
    case OpenCommonCefDlg:
      if (DialogView* modal = TakeDialog(kWebModal)) {
        // The window is shown without arguments; the page's `args` reach it through the reload
        // event that follows.
        modal->showDialog(VariantPtr(), success);
        modal->notify(base_event::kViewEventReloadWindow, args);
      }
      break;
    case CloseCommonCefDlg:
      if (DialogView* modal = TakeDialog(kWebModal))
        modal->notify(base_event::kViewEventCloseWindow, args);
      break;
    case OpenSelectUserWnd:
      if (DialogView* picker = TakeDialog(kSelectContactsDialog))
        picker->doModal(args, ContactPickerAdapter(std::move(success)));
      break;
    case GetSaveFilePath:
    case OpenFilesDialog:
    case OpenFolderDialog:
      // The three events share one dialog and the event code is not passed on, so `args` must say
      // which kind of choice is wanted.
      if (DialogView* files = TakeDialog(kFileDialog))
        files->doModal(args, PassThroughAdapter(std::move(success)));
      break;
    case ShowViewToast:
      if (View* main = View::getViewFromPath(kMainView)) {
        // The page's keys are renamed for the view: {"type": 1, "content": "Saved"} becomes
        // {"messageType": 1, "message": "Saved"}.
        Variant::Map toast;
        toast["messageType"] = Variant(static_cast<long>(page_args::Int(args, "type")));
        toast["message"] = Variant(page_args::Text(args, "content"));
        main->notify(base_event::kViewEventShowToast, std::make_shared<Variant>(toast));
      }
      break;
    default:
      break;
  }
}

bool CefViewModel::OpenSlidePanel(VariantPtr vt) {
  View* view = getView();
  if (!view)
    return true;
  // The key's presence decides, not its value: {"reload_self": false} reloads the bound view as
  // well.
  if (page_args::Has(vt, "reload_self")) {
    view->notify(base_event::kViewEventReloadWindow, vt);
    return true;
  }
  if (View* panel = view->getChild(kSidePanel))
    panel->notify(base_event::kViewEventReloadWindow, vt);
  return true;
}

// The page's value is dropped and the view gets an empty one. With no view bound, nothing happens
// and the answer is still true.
bool CefViewModel::CloseSlidePanel(VariantPtr /*vt*/) {
  if (View* view = getView())
    view->notify(base_event::kViewEventCloseWindow, VariantPtr());
  return true;
}

void CefViewModel::onShowMessageBox(const std::string& msg) {
  if (msg.empty())
    return;
  if (!CefCurrentlyOn(TID_UI)) {
    // The call repeats itself on the UI thread, where the check above lets it through, so it is
    // posted once at most. The text is copied into the task because the caller's string may be
    // gone by then.
    PostToUi(WeakSelf(this), [msg](CefViewModel& self) { self.onShowMessageBox(msg); });
    return;
  }
  DialogView* box = TakeDialog(kMsgBoxDialog);
  if (!box)
    return;
  biz::I18NManager& texts = biz::I18NManager::Instance();
  Variant::Map event_param;
  event_param["window_title"] = Variant(texts.GetLocalizedString("pc_env_app_name"));
  event_param["content"] = Variant(msg);
  event_param["left_btn_txt"] = Variant(texts.GetLocalizedString("pc_common_ok"));
  event_param["right_btn_txt"] = Variant(texts.GetLocalizedString("pc_common_cancel"));
  event_param["type"] = Variant(0L);
  event_param["style"] = Variant("normal");
  event_param["width"] = Variant(static_cast<long>(kMsgBoxWidth));
  event_param["height"] = Variant(static_cast<long>(kMsgBoxHeight));
  // The empty callback means the pressed button is reported to nobody: this box informs and cannot
  // ask. It is 430 by 180, lower than the 240 used for a page's own box.
  box->doModal(std::make_shared<Variant>(event_param), AlertCallback());
}

void CefViewModel::onSuccessToast(const std::string& reason) {
  showToast(reason, 0);
}

void CefViewModel::onErrorToast(const std::string& reason) {
  showToast(reason, 1);
}

// `type` is 0 for success and 1 for an error. The thread change works as in onShowMessageBox, so
// toast() is reached on the UI thread.
void CefViewModel::showToast(const std::string& reason, int64_t type) {
  if (reason.empty())
    return;
  if (!CefCurrentlyOn(TID_UI)) {
    PostToUi(WeakSelf(this), [reason, type](CefViewModel& self) { self.showToast(reason, type); });
    return;
  }
  Variant::Map arguments;
  arguments["toast_rout_path"] = Variant("");
  arguments["messageType"] = Variant(static_cast<long>(type));
  arguments["message"] = Variant(reason);
  toast(std::make_shared<Variant>(arguments));
}

}  // namespace client_zell
