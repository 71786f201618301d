// The client's main window after sign-in: the navigation bar on the blue left strip and the five pages
// (messages, workbench, address book, conference, schedule) in the white content area under a title strip with
// the window buttons. It switches pages by index, shows the toasts of "MainView" and schedules the one version
// check of the process. Closing it only hides it. UI thread only.
#ifndef VONMIR_UI_UI_MAIN_VIEW_H_
#define VONMIR_UI_UI_MAIN_VIEW_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QRect>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_ui/ui/window.h"
#include "vonmir_ui/view_controller_of.h"

class QEvent;
class QResizeEvent;
class QTimer;
class QToolButton;
class QWidget;
class UpdateDialog;

namespace client_zell {

class ToastUI;

class MainViewUI : public BaseQtUI<ZVWindow> {
  Q_OBJECT

 public:
  static constexpr int kFirstCheckDelayMs = 10000;
  static constexpr int kAutoCheckIntervalMs = 1800000;

  explicit MainViewUI(QWidget* parent);
  ~MainViewUI() override;

  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void setupUi(VariantPtr args) override;
  void setupLayout(VariantPtr args) override;
  // Hides the update dialog and the window (minimises the window when there is no system tray to bring it
  // back from); nothing is destroyed.
  void closeWindow() override;

  // Schedules the process's one version check 10 s ahead; later calls schedule nothing.
  void checkNewVersion();
  // Restarts the 30-minute timer when it runs.
  void resetAutoCheckNewVersionTimer();
  void showToast(VariantPtr arg);
  void hideToast();
  void normalStyleSheet();
  void workbenchStyleSheet();

  QWidget* frameContent() const { return frame_content; }
  QWidget* frameLeft() const { return frame_left; }
  QWidget* frameTitle() const { return frame_title; }
  ToastUI* toastUi() const { return view_toast; }
  UpdateDialog* updateDialog() const { return ptr_update_dialog; }
  QTimer* autoCheckTimer() const { return timer_update_checker; }

  // Tests see the check instead of the configuration centre; an empty function restores the real check.
  static void SetVersionCheckForTesting(std::function<void(UpdateDialog*)> check);
  // Tests decide whether a system tray is there; an empty function asks the desktop again.
  static void SetTrayAvailabilityForTesting(std::function<bool()> available);
  // Tests start each case as a fresh process would.
  static void ResetFirstCheckForTesting();
  // Under this key the installation's store keeps where the user left the window, a short while after it
  // moved, changed its size or was maximised: every exit of the client ends its process without a word, so the
  // place is kept as it changes, not at the end.
  static constexpr char kPlacementKey[] = "main_window_placement";
  static constexpr int kKeepPlacementDelayMs = 500;
  // The window where it was left last time, fitted to the screens there are now; false when nothing was kept.
  bool restorePlacement();
  QTimer* keepPlacementTimer() const { return timer_keep_placement; }

 private:
  // Remembers the normal place and keeps it in the store a short while after the last change.
  void keepPlacementSoon();
  void onCheckVersionResult(bool show);
  void runFirstCheck();

  ToastUI* view_toast = nullptr;
  QWidget* centralwidget = nullptr;
  QWidget* widget_bg = nullptr;
  QWidget* frame_content = nullptr;
  QWidget* frame_left = nullptr;
  QWidget* frame_title = nullptr;
  QToolButton* button_minimize = nullptr;
  QToolButton* button_maxmize = nullptr;
  QToolButton* button_restor = nullptr;
  QToolButton* button_close = nullptr;
  QTimer* timer_update_checker = nullptr;
  QTimer* timer_keep_placement = nullptr;
  // Where the window stood when last neither maximised nor minimised: what the restore button gives back.
  QRect normal_geometry_;
  UpdateDialog* ptr_update_dialog = nullptr;
};

class MainView : public BaseQtView {
 public:
  MainView();
  ~MainView() override;

  QWidget* getWidget() override;
  // Null: the pages ask for their containers by name.
  QWidget* getContainer() override;
  // The window and the children once; on every call a new "MainViewModel", the desktop integration's init and
  // the configuration fetch of the signed-in tenant.
  void create(VariantPtr args) override;
  using BaseQtView::create;
  // Un-minimises, activates and raises the window, and schedules the first version check.
  void show() override;
  using BaseQtView::show;
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  // A map is shown as the window's toast; anything else is ignored.
  void toast(VariantPtr arg) override;
  View* getChild(std::string name) override;
  // "VerticalBar", "IMView", "AddressBookView".
  std::vector<std::string> getChildNames() override;
  // frame_left for "VerticalBar", frame_content for the five pages.
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

 protected:
  // The page of that name: the child-view factory's when it makes one, else a placeholder under the name.
  virtual std::shared_ptr<BaseQtView> makePage(const std::string& name);

 private:
  void switchView(int64_t index);
  std::shared_ptr<BaseQtView>* member(const std::string& name);

  MainViewUI* ui_ = nullptr;
  // Whether this window has been fitted to its screen (at its first show).
  bool placed_ = false;
  std::shared_ptr<BaseQtView> vertical_bar_view_;
  std::shared_ptr<BaseQtView> im_view_;
  std::shared_ptr<BaseQtView> schedule_view_;
  std::shared_ptr<BaseQtView> address_book_view_;
  std::shared_ptr<BaseQtView> conference_view_;
  std::shared_ptr<BaseQtView> workbench_view_;
};

// The router's "MainView": makes the main view on its first create.
class MainViewController : public ViewControllerOf<MainView> {};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_MAIN_VIEW_H_
