// The IM web view "MainView.IMView.WebView": a web page in place of the message page's conversation list and
// chat pane, under a row with the search bar and a title bar, with a web side panel at its right edge, beside the
// page. The page leaves it ("back_native"), shows a conversation header, opens side panels, jumps to a native
// conversation, shows toasts and asks for a save-file dialog. Its view-model is "IMWebViewModel". Main thread.
#ifndef VONMIR_UI_UI_IM_WEB_VIEW_H_
#define VONMIR_UI_UI_IM_WEB_VIEW_H_

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_ui/ui/cef_view.h"

class QHBoxLayout;

namespace client_zell {

class IMWebViewUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  explicit IMWebViewUI(QWidget* parent);
  // Unbinds its handlers from the page widget, detaches it, closes it with force and drops it.
  ~IMWebViewUI() override;

  void navigate(const std::string& url);

  ZVCefView* pageWidget() const { return cef_widget_.get(); }
  // The page keeps out from under `panel` (the side panel lying over this view's right part) while it shows: it
  // lies beside it, as the chat's page does.
  void keepBeside(QWidget* panel);
  QWidget* titleFrame() const { return frame_title_; }
  QWidget* searchFrame() const { return frame_search_; }

 protected:
  void setupUi(VariantPtr args) override;
  virtual void setupLayout(VariantPtr args);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void followPanel();
  void cefHandlerEvent(const std::string& event_name, VariantPtr event_param);
  void cefHandlerCall(const std::string& event_name, VariantPtr event_param, std::function<void(VariantPtr)> reply);
  void showSaveFileDialog(VariantPtr event_param, std::function<void(VariantPtr)> reply);
  uint64_t token() const { return reinterpret_cast<uint64_t>(this); }

  CefRefPtr<ZVCefView> cef_widget_;
  QWidget* frame_title_ = nullptr;
  QWidget* frame_search_ = nullptr;
  QHBoxLayout* page_row_ = nullptr;
  QPointer<QWidget> panel_;
};

// Its children "SearchBar", "TitleBar" and "SidePanel" come from the child view factory under those names;
// a name without a creator gets a placeholder that keeps what reaches it.
class IMWebView : public BaseQtView {
 public:
  IMWebView();
  ~IMWebView() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void create(VariantPtr args) override;
  using BaseQtView::create;
  void show() override;
  void hide() override;
  // Disposes of the search bar and the title bar and deletes the widget; the side panel stays until the end.
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  View* getChild(std::string name) override;
  // Empty, although three children exist.
  std::vector<std::string> getChildNames() override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

 private:
  IMWebViewUI* ui_ = nullptr;
  ViewPtr search_bar_view_;
  ViewPtr title_bar_view_;
  ViewPtr side_panel_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_IM_WEB_VIEW_H_
