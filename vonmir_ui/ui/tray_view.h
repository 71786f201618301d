// The client's icon in the desktop's system tray, from start-up to the end of the process: the logo with the
// client's name, a menu (show the window, exit), flashing while unread conversations wait, balloons for new
// messages and notices, the notification sounds, and a click that offers the popup of unread conversations (a
// second click within 500 ms also brings the window forward). Reached by the view path "TrayView". UI thread only.
#ifndef VONMIR_UI_UI_TRAY_VIEW_H_
#define VONMIR_UI_UI_TRAY_VIEW_H_

#include <cstdint>
#include <functional>
#include <string>

#include <QString>
#include <QSystemTrayIcon>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"
#include "vonmir_ui/system/system_manager.h"
#include "vonmir_ui/view_controller_of.h"

class QMenu;
class QTimer;

namespace client_zell {

class TrayViewUI : public BaseQtUI<QSystemTrayIcon> {
  Q_OBJECT

 public:
  explicit TrayViewUI(QWidget* parent);
  ~TrayViewUI() override;

  // {"title", "message"}: a balloon of 10 s when the desktop has a tray that shows balloons.
  void showTrayMessage(VariantPtr arg);
  void startTwinkleTray();
  void stopTwinkleTray();
  // "notify_msg" {"title", "text"}: a balloon of 10 s, asked of Qt whatever the desktop can do.
  void setNotifyNewMsg(VariantPtr old_value, VariantPtr new_value);
  // "play_sound" {"type"}: "zell" the urgent-notice sound, anything else the message sound.
  void playSound(VariantPtr old_value, VariantPtr new_value);

  QMenu* menu() const { return menu_; }
  QTimer* twinkleTimer() const { return twinkle_timer_; }

  // Milliseconds since the epoch for the click timing; null: the system clock.
  static void SetClockForTesting(std::function<int64_t()> clock);
  // Balloons go to `sink` and count the desktop as able to show them; null: Qt's own balloons again.
  static void SetBalloonSinkForTesting(std::function<void(const QString& title, const QString& text)> sink);
  // The next click is the first of the process again; the next flashing starts with the empty picture.
  static void ResetForTesting();

 public slots:
  void onActivated(QSystemTrayIcon::ActivationReason reason);

 protected:
  void setupUi(VariantPtr args) override;
  virtual void setupLayout(VariantPtr args);

 private:
  void twinkleStep();
  void balloon(const QString& title, const QString& text);
  void notifyOwnView(int event, VariantPtr value);

  QTimer* twinkle_timer_ = nullptr;
  // Lives as long as the process, as the tray does.
  QMenu* menu_ = nullptr;
};

class TrayView : public BaseQtView {
 public:
  TrayView();
  ~TrayView() override;

  // The tray has no widget for others to embed and no children: all null.
  QWidget* getWidget() override;
  QWidget* getContainer() override;
  // The base binding, then "notify_msg" and "play_sound".
  void bind(ViewModelPtr view_model) override;
  // The icon once, then a "TrayViewModel" bound and activated; nothing while the icon exists.
  void create(VariantPtr args) override;
  using BaseQtView::create;
  void show() override;
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  View* getChild(std::string name) override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

  // Null before create() and after dispose().
  TrayViewUI* ui() const { return ui_; }

  // What brings the client's window forward (1013, 1014); the application installs it. Unset: nothing.
  static void SetShowClientWindow(std::function<void()> show);

 private:
  TrayViewUI* ui_ = nullptr;
  bool enable_show_message_ = true;
};

// The router's "TrayView": makes the tray on its first create.
class TrayViewController : public ViewControllerOf<TrayView> {};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_TRAY_VIEW_H_
