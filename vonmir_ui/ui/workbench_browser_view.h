// The workbench: the tabbed in-app browser as the home of the current organisation's workbench, embedded in the
// main window's content area or popped out into a window of its own, with the organisation switcher under its
// title and every page in a workbench page widget. Its view "MainView.WorkbenchView" binds the view-model
// "WorkbenchViewModel" to the window and carries out the in-app URL actions of the scheme manager. UI thread,
// but for the scheme manager's action 2, which may come from a worker and touches no widget.
#ifndef VONMIR_UI_UI_WORKBENCH_BROWSER_VIEW_H_
#define VONMIR_UI_UI_WORKBENCH_BROWSER_VIEW_H_

#include <string>
#include <vector>

#include <QPointer>

#include "biz/scheme/scheme_manager.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_ui/ui/cef_browser_view.h"
#include "vonmir_ui/ui/option_list_widget.h"

class QToolButton;

namespace client_zell {

class EasyButton;
class ToastUI;

class WorkbenchViewUI : public BaseQtUI<CefBrowserView> {
  Q_OBJECT

 public:
  // `parent` is the container the window embeds into.
  explicit WorkbenchViewUI(QWidget* parent);

  // A workbench page widget without parent.
  ZVCefView* createCefView() override;

  // Property handlers, with the old and the new value.
  void onInitCorp(VariantPtr old_value, VariantPtr new_value);
  void onUpdateCorp(VariantPtr old_value, VariantPtr new_value);
  void onAddOnePage(VariantPtr old_value, VariantPtr new_value);

  void onUninitCorp();
  void setCurrentCorp(const OptionInfo& info);
  const OptionInfo& currentCorp() const { return info_; }
  // Under the title, only while this window is visible and its top-level window active.
  void showCorpList();
  void updateOptionButtonPos();
  void popupWindow();
  void embedWindow();
  bool isPopup() const { return parentWidget() == nullptr; }
  // Opens a page whose created and closing notices reach the view as 1016 and 1017.
  void addPage(const PageInfo& info);

  void showToast(VariantPtr value);
  void hideToast();

 protected:
  // Builds the title-bar buttons and the switcher; the value is not read.
  void setupUi(VariantPtr args) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void onOptionClicked(OptionInfo info);
  void switchTo(const OptionInfo& info);
  void notifyView(int event, VariantPtr value);

  ToastUI* view_toast = nullptr;
  OptionListWidget* option_widget_ = nullptr;
  QToolButton* option_button_ = nullptr;
  EasyButton* popup_button_ = nullptr;
  EasyButton* help_button_ = nullptr;
  OptionInfo info_{"-1", ""};
  QPointer<QWidget> widget_parent_;
};

class WorkbenchView : public BaseQtView, public biz::SchemeManagerObserver {
 public:
  WorkbenchView() = default;
  // Leaves the scheme manager also when dispose() was never called.
  ~WorkbenchView() override;

  QWidget* getWidget() override;
  // None while popped out.
  QWidget* getContainer() override;
  void create(VariantPtr args) override;
  using BaseQtView::create;
  void show() override;
  using BaseQtView::show;
  // Only an embedded window hides.
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  View* getChild(std::string name) override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

  // 1: an application page by "appId", neither shown nor brought forward; 2: "redirectUrl" in the desktop's
  // browser. Neither callback is called.
  void schemeAction(int action, CefRefPtr<CefDictionaryValue> params, biz::SchemeCallBack on_success,
                    biz::SchemeErrorCallBack on_error) override;

  void openApp(VariantPtr value);
  void closePage(VariantPtr value);

 private:
  // Shows the workbench and brings it forward: its own window, or the main window's workbench page.
  void bringForward();

  WorkbenchViewUI* dialog_ = nullptr;
  bool observing_ = false;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_WORKBENCH_BROWSER_VIEW_H_
