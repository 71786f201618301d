// The chat title bar: the 52-pixel strip above a conversation with the avatar of the peer or group, the title
// with an optional tag, a grey second line and up to three buttons (add member, chat history, settings). The
// chat pane and the web IM view each build one as their child "TitleBar"; the conversation list drives the
// pane's through "MainView.IMView.ChatView.TitleBar". It shows a record of type "single", "group" or
// "web_header" and turns clicks into actions of its view-model "ChatTitleBarViewModel". UI thread only.
#ifndef VONMIR_UI_UI_TITLE_BAR_H_
#define VONMIR_UI_UI_TITLE_BAR_H_

#include <string>

#include <QString>
#include <QWidget>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"

class QLabel;
class QToolButton;

namespace client_zell {

class ZVAvatar;

class TitleBarViewUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  explicit TitleBarViewUI(QWidget* parent);

  // Both empty the title, tag and avatar and hide them; buttons and the second line stay as they were.
  void showTitleBar();
  void hideTitleBar();
  // Title, second line (or the external group's notice), external tag and avatar of the record.
  void updateTitle(VariantPtr value);
  // The three modes: updateTitle and the buttons each mode shows.
  void setSingleConversation(VariantPtr value);
  void setGroupConversation(VariantPtr value);
  void setWebHeader(VariantPtr value);

  QLabel* titleLabel() const { return label_title_; }
  QLabel* tagLabel() const { return label_zell_; }
  QLabel* secondLineLabel() const { return label_department_info_; }
  ZVAvatar* avatar() const { return avatar_; }
  QToolButton* addButton() const { return button_add_; }
  QToolButton* historyButton() const { return button_history_record_; }
  QToolButton* settingButton() const { return button_setting_; }

 public slots:
  // Each sends its event (1012 to 1015) to the owning view, when it still exists.
  void avatarClicked();
  void addChatMember();
  void historyRecord();
  void conversationSetting();

 protected:
  void setupUi(VariantPtr value) override;
  virtual void setupLayout(VariantPtr value);
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void clearTitle();
  void notifyView(int event);
  // The title and the second line in what the bar leaves them beside its avatar and buttons, elided at the
  // right: a long name never pushes a button out of a narrow window.
  void fitTexts();

  ZVAvatar* avatar_ = nullptr;
  QLabel* label_title_ = nullptr;
  QLabel* label_zell_ = nullptr;
  QLabel* label_department_info_ = nullptr;
  QToolButton* button_add_ = nullptr;
  QToolButton* button_history_record_ = nullptr;
  QToolButton* button_setting_ = nullptr;
  QString title_;
  QString second_line_;
};

class TitleBarView : public BaseQtView {
 public:
  TitleBarView();
  ~TitleBarView() override;

  QWidget* getWidget() override;
  // The container the parent gave; null without a widget.
  QWidget* getContainer() override;
  // The base binding only: the bar binds no property.
  void bind(ViewModelPtr view_model) override;
  // The widget once, inside the parent's "TitleBar" container; on every call a new view-model bound and
  // activated.
  void create(VariantPtr value) override;
  using BaseQtView::create;
  void show() override;
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr value) override;
  // The bar has no children.
  View* getChild(std::string name) override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

  TitleBarViewUI* ui() const { return ui_; }

 private:
  void showRecord(VariantPtr value);
  void avatarClicked();
  // The settings button opens the side panel beside the bar, or closes it when it is open.
  void openSetting();
  // True when the panel was open and is now closed; otherwise tells the panel which button opens it.
  bool closeOpenSidePanel();
  void sendAction(int action);

  TitleBarViewUI* ui_ = nullptr;
  // The sender's record itself, not a copy: the point of an avatar click is written into it.
  VariantPtr data_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_TITLE_BAR_H_
