// The modal web dialog "WebModal": one frameless, movable window in the process with an optional title bar
// and a page below it. An opener loads a page into it (1006), opens it with a result callback and gets one
// value back when the page or the host closes it; the page can also ask for a new group avatar, which the
// dialog's view-model "WebModalModel" uploads and sets. Main thread.
#ifndef VONMIR_UI_UI_WEB_MODAL_H_
#define VONMIR_UI_UI_WEB_MODAL_H_

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/screenshot/easy_widget.h"

class QKeyEvent;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace client_zell {

class ToastUI;

// The frame the modal web dialog and the side panel share, made inside `window`: a vertical layout (margins 1,
// no spacing) with a title bar 48 high (the title, plain text, on the left, a close glyph on the right) and a
// 1 pixel separator; the page goes below them. The close button does nothing of its own.
struct WebPageFrame {
  QVBoxLayout* layout = nullptr;
  QWidget* title_bar = nullptr;
  QLabel* title = nullptr;
  QToolButton* close_button = nullptr;
};
WebPageFrame MakeWebPageFrame(QWidget* window);

namespace web_modal {
enum view_event {
  // Shares its number with kViewEventBaseEnd; here it is the avatar request.
  kViewEventChangeGroupAvatar = base_event::kViewEventBaseEnd,  // 1011 {"cid", "avatar_path", "callback"}
  kViewEventSetBrowserData,                                     // 1012 the result value
};
}  // namespace web_modal

// Lets the user pick and crop a picture: `accept` with the saved file's path, or `reject`. The default makes an
// avatar editor; tests install their own and get the default back with an empty one.
using AvatarEditorSeam = std::function<void(std::function<void(const QString&)> accept, std::function<void()> reject)>;
void SetAvatarEditorSeamForTesting(AvatarEditorSeam seam);

class WebModalUI : public BaseQtUI<EasyWidget> {
  Q_OBJECT

 public:
  explicit WebModalUI(QWidget* parent);
  // Unbinds its handlers from the page widget, detaches it, closes it with force and drops it.
  ~WebModalUI() override;

  void navigate(const std::string& url);
  void setTitle(const std::string& title);
  void showTitle(bool show);
  // Centres the window on the main window's widget; its size stays.
  void updateSizeAndPostion();
  // -1 while there is no browser.
  int64_t GetBrowserId();
  void showToast(VariantPtr toast);
  void hideToast();

  ZVCefView* pageWidget() const { return cef_widget_.get(); }
  QWidget* titleWidget() const { return title_widget_; }
  QLabel* titleLabel() const { return title_; }
  QToolButton* closeButton() const { return close_button_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Escape closes the dialog as its close control does.
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void setupUi(VariantPtr args) override;

 private:
  // As the close control and Escape do.
  void closeByUser();
  void cefHandlerEvent(const std::string& event_name, const VariantPtr& args);
  void cefHandlerCall(const std::string& event_name, VariantPtr args, std::function<void(VariantPtr)> reply);
  void selectGroupAvatar(VariantPtr args, std::function<void(VariantPtr)> reply);
  uint64_t token() const { return reinterpret_cast<uint64_t>(this); }

  CefRefPtr<ZVCefView> cef_widget_;
  ToastUI* view_toast = nullptr;
  QWidget* title_widget_ = nullptr;
  QLabel* title_ = nullptr;
  QToolButton* close_button_ = nullptr;
};

class WebModal : public BaseQtDialogView {
 public:
  WebModal();
  // Drops a pending callback without calling it; the window is dispose()'s.
  ~WebModal() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  // The window once, a new "WebModalModel" bound (not activated) on every call. The view must be owned by a
  // shared pointer.
  void create(VariantPtr args) override;
  // Hides the window, then hands the pending callback the current result once.
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  // Both answer a callback still pending with null first and clear the result of an earlier opening.
  void doModal(VariantPtr args, AlertCallback callback) override;
  void showDialog(VariantPtr args, AlertCallback callback) override;

  WebModalUI* ui() const { return ui_; }

 protected:
  void reloadWindow(VariantPtr args);
  void setWindowTitle(VariantPtr args);

 private:
  void open(Qt::WindowModality modality, AlertCallback callback);

  WebModalUI* ui_ = nullptr;
  AlertCallback callback_;
  VariantPtr browser_data_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_WEB_MODAL_H_
