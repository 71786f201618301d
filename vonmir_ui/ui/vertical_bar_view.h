// The navigation bar: the blue strip on the main window's left edge with the user's avatar, the page buttons
// (messages, schedule, workbench, address book, conference) and the "more" menu. It tells the main window which
// page to show and marks that button; other screens set its badges and switch pages through the view path
// "MainView.VerticalBar". UI thread only.
#ifndef VONMIR_UI_UI_VERTICAL_BAR_VIEW_H_
#define VONMIR_UI_UI_VERTICAL_BAR_VIEW_H_

#include <map>
#include <string>

#include <QFrame>
#include <QString>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"

class QMenu;
class QToolButton;

namespace client_zell {

class ZVAvatar;
class ZVRedPointButton;

class VerticalBarUI : public BaseQtUI<QFrame> {
  Q_OBJECT

 public:
  explicit VerticalBarUI(QWidget* parent);
  ~VerticalBarUI() override;

  // The avatar's picture from "title_media_id", then its wording from "title_text".
  virtual void setUserInfo(VariantPtr old_value, VariantPtr new_value);

  // The page switch family: marks, the page sent to "MainView", and the follow-ups to the message page.
  void switchChatView();
  void switchScheduleView();
  void switchWorkView();
  void switchCalendarView();
  void switchAddressView();
  void switchConferenceView();
  void hideAllView();

  // A second click while the messages page stays chosen walks to the next unread conversation.
  void switchChatViewClicked();
  void showInfo();
  void showMoreMenu();
  // {"button_name", "count"}: a count read like strtol; one without leading digits, or a name that has no
  // badge, changes nothing.
  void updateRedPoint(VariantPtr value);

  // 0 messages, 1 workbench, 2 calendar, 3 address book, 4 no page, 5 schedule, 7 conference.
  int getCurrentView() const { return current_view_; }
  // Null until the "more" button was first clicked.
  QMenu* menu() const { return menu_; }

 protected:
  void setupUi(VariantPtr args) override;
  virtual void setupLayout(VariantPtr args);

 private:
  struct PageSwitch;
  void switchPage(const PageSwitch& page);
  // Marks `marked` (null: none) among the five page buttons.
  void markButton(QToolButton* marked);
  void confirmLogout();
  void notifyOwnView(int event, VariantPtr value);

  ZVRedPointButton* button_message = nullptr;
  ZVRedPointButton* button_schedule = nullptr;
  ZVRedPointButton* button_work = nullptr;
  QToolButton* button_address_list = nullptr;
  ZVRedPointButton* button_conference = nullptr;
  QToolButton* button_more_menu = nullptr;
  QMenu* menu_ = nullptr;
  std::map<std::string, ZVRedPointButton*> button_map_;
  ZVAvatar* avatar_ = nullptr;
  bool last_message_clicked_ = false;
  int current_view_ = 0;
};

class VerticalBarView : public BaseQtView {
 public:
  VerticalBarView();
  ~VerticalBarView() override;

  QWidget* getWidget() override;
  // The widget the bar sits in; null before create().
  QWidget* getContainer() override;
  // The base binding, then "user_info" to the widget.
  void bind(ViewModelPtr view_model) override;
  // The widget once, inside the parent's "VerticalBar" container; then, on every call, a new
  // "VerticalBarViewModel" bound, activated and asked for the user's info.
  void create(VariantPtr args) override;
  using BaseQtView::create;
  void show() override;
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  // The bar has no child views.
  View* getChild(std::string name) override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

 private:
  VerticalBarUI* ui_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_VERTICAL_BAR_VIEW_H_
