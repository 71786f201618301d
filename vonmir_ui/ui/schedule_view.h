// The main window's schedule page "MainView.ScheduleView": the web page "schedule" under a title bar with the
// page title and a settings button, and its own side panel over the page. Each show activates the view-model
// "ScheduleViewModel" and loads its "url"; each hide unloads the page. The widget answers the page's host
// events and calls (profile cards, sub-tab switches, side pages, the contact picker, message boxes, links, file
// choosing, toasts, saving attachments) and pushes the to-do counts into the page as "TodoNumChanged".
// UI thread only.
#ifndef VONMIR_UI_UI_SCHEDULE_VIEW_H_
#define VONMIR_UI_UI_SCHEDULE_VIEW_H_

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_ui/ui/cef_view.h"

class QLabel;
class QToolButton;

namespace client_zell {

class ScheduleViewUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  explicit ScheduleViewUI(QWidget* parent);
  // Withdraws the page's two page-event registrations, unbinds its handlers and lets the page widget go.
  ~ScheduleViewUI() override;

  void navigate(const std::string& url);
  // The page event "TodoNumChanged" [{"approval", "calendar"}] into this page only.
  void fireUnreadEvent(VariantPtr args);
  void setSettingButtonVisible(bool visible);

  ZVCefView* pageWidget() const { return cef_widget_.get(); }
  QLabel* title() const { return title_; }
  QToolButton* settingButton() const { return button_setting_; }

 public slots:
  void onSettingClicked();

 protected:
  void setupUi(VariantPtr args) override;
  virtual void setupLayout(VariantPtr args);

 private:
  void cefHandlerEvent(const std::string& name, VariantPtr args);
  void cefHandlerCall(const std::string& name, VariantPtr args, std::function<void(VariantPtr)> reply);
  void showProfile(VariantPtr args);
  void showMessageBox(VariantPtr args, std::function<void(VariantPtr)> reply);
  void openLink(VariantPtr args, std::function<void(VariantPtr)> reply);
  void chooseFiles(VariantPtr args, std::function<void(VariantPtr)> reply);
  void notifyView(int event, VariantPtr args);
  uint64_t token() const { return reinterpret_cast<uint64_t>(this); }

  QLabel* title_ = nullptr;
  QToolButton* button_setting_ = nullptr;
  CefRefPtr<ZVCefView> cef_widget_;
};

class ScheduleView : public BaseQtView {
 public:
  ScheduleView();
  // Releases the side panel.
  ~ScheduleView() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  // The widget and the side panel are made once; every call binds a new view-model.
  void create(VariantPtr args) override;
  using BaseQtView::create;
  // Before create and after dispose, show and hide do nothing.
  void show() override;
  using BaseQtView::show;
  void hide() override;
  // Deletes the widget; the side panel stays.
  void dispose() override;
  // 1011 to 1015; other codes do nothing.
  void notify(int event, VariantPtr args) override;
  // The side panel for "SidePanel", else null.
  View* getChild(std::string name) override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

  ScheduleViewUI* ui() const { return ui_; }

 private:
  void initSetting(VariantPtr args);
  void selectUsers(VariantPtr args);

  ScheduleViewUI* ui_ = nullptr;
  std::shared_ptr<BaseQtView> side_panel_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SCHEDULE_VIEW_H_
