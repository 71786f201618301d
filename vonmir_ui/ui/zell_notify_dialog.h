// The dialog "ZellNotifyDialog": urgent notices announced in a small window in the bottom-right corner of the
// primary screen, one at a time, newest first, with a red badge counting those waiting. The left button answers
// {"result": 0}, the right one {"result": 1, "cid", "mid", "created_at"} of the notice on screen; hiding while a
// callback is held answers it once with null. One window for the life of the process. UI thread only.
#ifndef VONMIR_UI_UI_ZELL_NOTIFY_DIALOG_H_
#define VONMIR_UI_UI_ZELL_NOTIFY_DIALOG_H_

#include <list>
#include <string>

#include <QLabel>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/dialog.h"

class QToolButton;

namespace client_zell {

namespace zell_notify_dialog {
enum view_event {
  kViewEventSetResult = base_dialog::kViewEventDialogEnd,
  kViewEventMarkAsRead,
  kViewEventIgnore,
};
}  // namespace zell_notify_dialog

struct NotifyDialogMsg {
  std::string cid;
  std::string mid;
  std::string created_at;
  std::string title;
  std::string content;
  std::string left_button_text;
  std::string right_button_text;
};

// The badge: a red disc with the count in white, drawn only above 1.
class ZellNotifyCountLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ZellNotifyCountLabel(QWidget* parent);
  void setCount(int count);
  int count() const { return count_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int count_ = 0;
};

class ZellNotifyDialogUI : public DialogUI {
  Q_OBJECT

 public:
  explicit ZellNotifyDialogUI(QWidget* parent);
  ~ZellNotifyDialogUI() override;

  void setupUi(VariantPtr args) override;
  void setupLayout(VariantPtr args) override;

  int unreadCount() const { return static_cast<int>(stack_notify_msgs_.size()); }
  void addNotifyMsg(const NotifyDialogMsg& msg);
  void delNotifyMsg(const std::string& cid, const std::string& mid);

 public slots:
  void leftClick();
  void rightClick();
  void pushLastNotifyMsg(const NotifyDialogMsg& msg);
  void removeNotifyMsg(const NotifyDialogMsg& msg);
  NotifyDialogMsg popNotifyMsg();

 private:
  void showFront();
  void tellView(VariantPtr result);

  // Front: the newest notice, the one on screen.
  std::list<NotifyDialogMsg> stack_notify_msgs_;
  ZellNotifyCountLabel* label_count = nullptr;
  QLabel* label_title = nullptr;
  QLabel* label_content = nullptr;
  QToolButton* button_left = nullptr;
  QToolButton* button_right = nullptr;
};

class ZellNotifyDialog : public BaseQtDialogView {
 public:
  ZellNotifyDialog();
  ~ZellNotifyDialog() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void bind(ViewModelPtr view_model) override;
  // The first call builds the window, without a parent; later calls do nothing.
  void create(VariantPtr args) override;
  void hide() override;
  void notify(int event, VariantPtr value) override;
  // {"cid", "mid", "show"} and, with "show" true, "created_at", "window_title", "content", "left_btn_txt",
  // "right_btn_txt". `callback` replaces the held one.
  void doModal(VariantPtr args, AlertCallback callback) override;
  void showDialog(VariantPtr args, AlertCallback callback) override;

 private:
  void showNotice(VariantPtr args, AlertCallback callback, bool modal);

  AlertCallback callback_;
  ZellNotifyDialogUI* dialog_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_ZELL_NOTIFY_DIALOG_H_
