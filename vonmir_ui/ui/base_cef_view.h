// The generic view of one web page: it adopts a page widget, creates its browser, relays the widget's signals
// and answers the named calls JSAPI handlers send to the page's host. Over its right edge it can show a
// slide-in panel with a second page (InsideSliderPanel). Main thread, except that a call may arrive on any
// thread and moves itself to the UI thread.
#ifndef VONMIR_UI_UI_BASE_CEF_VIEW_H_
#define VONMIR_UI_UI_BASE_CEF_VIEW_H_

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "vonmir_mvvm/ui_base/base_variant.h"
#include "vonmir_ui/ui/cef_view.h"

class QLabel;
class QToolButton;

namespace client_zell {

// An 800 pixel wide strip with a title bar and a workbench page below it; its owner places, raises and shows
// it, its close button hides it. Hiding keeps the page.
class InsideSliderPanel : public QWidget {
  Q_OBJECT

 public:
  explicit InsideSliderPanel(QWidget* parent);
  // Detaches the page widget, closes it with force and drops it.
  ~InsideSliderPanel() override;

  // The first call builds the panel on `url` ("about:blank" when empty); later calls navigate the same page.
  void setContent(const std::string& title, const std::string& url);

 private:
  void init(const std::string& url);

  CefRefPtr<ZVCefView> ptr_cef_;
  QLabel* title_ = nullptr;
  QToolButton* close_button_ = nullptr;
};

class BaseCefView : public QWidget {
  Q_OBJECT

 public:
  explicit BaseCefView(QWidget* parent);
  // While it holds a page widget: unbinds its handlers, detaches the widget, closes it with force and drops
  // it, so that a parent deleting this view deletes nothing twice and no call reaches a dead view.
  ~BaseCefView() override;

  // Once per view; `view` must not be null. The callbacks get the browser's identifier.
  void init(const std::string& url, ZVCefView* view, std::function<void(long)> created_callback,
            std::function<void(long)> clossing_callback);
  // Before the browser exists the address waits for it: the last one wins.
  void navigate(const std::string& url);
  void goBack();
  void goForward();
  void reload();
  bool canGoBack();
  bool canGoForward();
  // -1 without a browser.
  int getBrowserID() const;
  CefWindowHandle GetHandle();
  uint64_t GetDisplay();
  bool hasGotFocusOnce() const { return got_focus_once_; }
  void setGotFocusOnce() { got_focus_once_ = true; }
  void forceUpdateCef();
  void setNativeFocus();
  // The callbacks `init` was given.
  const std::function<void(long)>& createdCallback() const { return created_callback_; }
  const std::function<void(long)>& clossingCallback() const { return clossing_callback_; }

 Q_SIGNALS:
  void loadingStateChanged(bool is_loading, bool can_go_back, bool can_go_forward);
  void escapePrePress();
  void titleChanged(const std::string& title);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  CefRefPtr<CefBrowser> browser() const;
  void cefHandlerEvent(const std::string& event_name, VariantPtr event_param);
  void cefHandlerCall(const std::string& event_name, VariantPtr event_param, std::function<void(VariantPtr)> callback);
  // The calls themselves (base_cef_view_calls.cc).
  void openSliderPanel(VariantPtr event_param, std::function<void(VariantPtr)> callback);
  void showSaveFileDialog(VariantPtr event_param, std::function<void(VariantPtr)> callback);
  void showChooseFileDialog(VariantPtr event_param, std::function<void(VariantPtr)> callback);
  void showModal(VariantPtr event_param, std::function<void(VariantPtr)> callback);
  void showMessageBox(const std::string& event_name, VariantPtr event_param, std::function<void(VariantPtr)> callback);
  void updatePanel();
  uint64_t token() const { return reinterpret_cast<uint64_t>(this); }

  CefRefPtr<ZVCefView> ptr_cef_;
  InsideSliderPanel* slider_panel_ = nullptr;
  bool got_focus_once_ = false;
  std::function<void(long)> created_callback_;
  std::function<void(long)> clossing_callback_;
  std::string pending_url_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_BASE_CEF_VIEW_H_
