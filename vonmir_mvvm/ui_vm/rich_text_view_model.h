// The rich-text editor's view-model: the editor page's address for a conversation (property "url"), the page's
// switch between the chat pane and a pop-up window (property "show_mode", then "url" with the new "popup"
// flag), and the page's screenshot through the view; every other page request is the page view-model's.
// UI thread only.
#ifndef VONMIR_MVVM_UI_VM_RICH_TEXT_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_RICH_TEXT_VIEW_MODEL_H_

#include <string>

#include "vonmir_mvvm/ui_vm/cef_view_model.h"

namespace client_zell {

extern const char kUrl[];       // "url"
extern const char kShowMode[];  // "show_mode"
// "conv_type" of the editor's address.
extern const char kRichTextInputParamConvTypeGroup[];   // "1"
extern const char kRichTextInputParamConvTypeSingle[];  // "0"

namespace rich_text_view_model {
enum view_action {
  kActionRequestUrl = base_view_mode::kViewActionBaseEnd,  // 1004 {"cid", "title", "popup"}
};
}  // namespace rich_text_view_model

namespace rich_text_view {
enum view_event {
  kViewEventShowInChatView = base_event::kViewEventBaseEnd,  // 1011 {"cid", "title"}
  kViewEventShowPopup,                                       // 1012 {"cid", "title"}
  kViewEventGetScreenShot,                                   // 1013 a function, given the image's path or null
};
}  // namespace rich_text_view

// "https://<host>/we-message/index.html/#/desktop?" with banWords, cid, conv_title, conv_type and popup, in that
// order, each value form-coded so that no title adds or changes a parameter. A conversation id without ":" is
// a group.
std::string RichTextEditorUrl(const std::string& host, const std::string& cid, const std::string& title,
                              const std::string& popup);

class RichTextViewModel : public CefViewModel {
 public:
  RichTextViewModel();
  ~RichTextViewModel() override;

  // 1002 and 1004 are true; every other action is false and does nothing.
  bool actionImpl(int action, VariantPtr args) override;
  void activate() override;
  void inactivate() override;

 protected:
  // 42 switches the display, 43 takes a screenshot; others go to the page view-model.
  void onEvent(int event, VariantPtr args, vonmir_jsapi_pivot::CEFBROWSERID browser_id, int thread_id,
               vonmir_jsapi_pivot::SuccessCallBack success, vonmir_jsapi_pivot::FailureCallBack failure) override;

 private:
  bool requestUrl(VariantPtr args);
  void showRichEditor(VariantPtr args);
  // The page gets {"result": [path]}, or {"result": []} when the capture was cancelled or the view is gone.
  void getScreenShotImage(vonmir_jsapi_pivot::SuccessCallBack success);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_RICH_TEXT_VIEW_MODEL_H_
