// The side panel "SidePanel": a frameless window over the right part of the view that owns it (the chat pane,
// the IM web view, the schedule page), flush with its right edge from `top` down, holding an optional title bar
// and one page. Openers send it 1006 with {"url", "side_panel_vm_name", "window_title", "show_title",
// "width"}: it binds a new view-model of that name, hands it the page's browser id and shows the page. The
// page's host events and calls are served by the widget or become the panel's events 1014 to 1020, which the
// view hands on to the bound view-model. UI thread only.
#ifndef VONMIR_UI_UI_SIDE_PANEL_H_
#define VONMIR_UI_UI_SIDE_PANEL_H_

#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/easy_popup_window.h"

class QLabel;
class QToolButton;

namespace client_zell {

// A page's "show_save_file_dialog" {"fileName", "url": the file's media id}: the dialog "FileDialog" asks where,
// the file downloader fetches the file there, and a toast names it on success; a failure is only logged. The page
// gets no answer. UI thread; the download answers on its own thread and only logs and posts the toast.
void SavePageAttachment(VariantPtr args);

class SidePanelUI : public BaseQtUI<EasyPopupWindow> {
  Q_OBJECT

 public:
  explicit SidePanelUI(QWidget* parent);
  // Withdraws the page's three page-event registrations, unbinds its handlers and lets the page widget go.
  ~SidePanelUI() override;

  // Height: the parent's less "offset_y"; placed flush with the parent's right edge, "offset_y" below its top.
  void updateSizeAndPostion();
  void navigate(const std::string& url);
  // -1 while the page has no browser.
  int64_t GetBrowserId();
  void setTitle(const std::string& text);
  void showTitle(bool visible);

  ZVCefView* pageWidget() const { return cef_widget_.get(); }
  QWidget* titleWidget() const { return title_widget_; }
  QLabel* titleLabel() const { return title_; }
  QToolButton* closeButton() const { return close_button_; }

 protected:
  void setupUi(VariantPtr args) override;
  // Follows the parent's moves and resizes while shown, one turn of the loop later.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Unloads the page first.
  void hideEvent(QHideEvent* event) override;

 private:
  void cefHandlerEvent(const std::string& name, VariantPtr args);
  void cefHandlerCall(const std::string& name, VariantPtr args, std::function<void(VariantPtr)> reply);
  void showProfile(VariantPtr args);
  void openSidePanel(VariantPtr args);
  void showMessageBox(VariantPtr args, std::function<void(VariantPtr)> reply);
  void openModalPage(VariantPtr args, std::function<void(VariantPtr)> reply);
  void notifyView(int event, VariantPtr args);
  uint64_t token() const { return reinterpret_cast<uint64_t>(this); }

  CefRefPtr<ZVCefView> cef_widget_;
  QWidget* title_widget_ = nullptr;
  QLabel* title_ = nullptr;
  QToolButton* close_button_ = nullptr;
};

class SidePanel : public BaseQtView {
 public:
  SidePanel();
  // The widget is dispose()'s.
  ~SidePanel() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  // Stores "top" on every call; the widget is made by the first, inside the owner's widget.
  void create(VariantPtr args) override;
  using BaseQtView::create;
  void show() override;
  using BaseQtView::show;
  void hide() override;
  // Deletes the widget; afterwards show, hide and getWidget do nothing.
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  View* getChild(std::string name) override;
  std::vector<std::string> getChildNames() override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

  SidePanelUI* ui() const { return ui_; }

 private:
  void reload(VariantPtr args);
  void setWindowTitle(VariantPtr args);

  // Held weakly: the owner's widget deletes it with itself.
  QPointer<SidePanelUI> ui_;
  int64_t top_ = 0;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SIDE_PANEL_H_
