// The profile card's inner widgets: the header with its domain tag, the loading page, the add-friend form
// (profile_view_item.cc) and the body of value rows and business strips (profile_view_item_body.cc). They only
// show the card dictionary they are given and report what the user does through signals; the card asks the
// view-model. UI thread only.
#ifndef VONMIR_UI_UI_PROFILE_PROFILE_VIEW_ITEM_H_
#define VONMIR_UI_UI_PROFILE_PROFILE_VIEW_ITEM_H_

#include <memory>
#include <string>

#include <QImage>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "vonmir_mvvm/ui_base/base_variant.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMovie;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace client_zell {

class ZVAvatar;

// The domain tag beside the name: a blue bar with a small mark and the tag's text painted on it.
class ProfileHeaderTagUI : public QWidget {
 public:
  ProfileHeaderTagUI(const QString& tagName, QWidget* parent);

  // Reloads the clean picture and keeps the text; the next paint writes it.
  void setTagName(const QString& tagName);
  const QString& tagName() const { return tag_name_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString tag_name_;
  std::unique_ptr<QImage> back_image;
  std::unique_ptr<QImage> front_image;
};

// The card's 400 x 120 header: name, domain tag, gender mark, organisation line, avatar and the two round
// action buttons (video call, add contact).
class ProfileHeaderUI : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 120;

  explicit ProfileHeaderUI(QWidget* parent);

  // Fills the header from the card dictionary; nothing for a null one.
  void setupLayout(VariantPtr card);
  void setButtonsVisible(bool visible);
  void setNickName(const QString& name);

  bool buttonsVisible() const { return frame_buttons_visible; }
  QLabel* nickLabel() const { return label_nick_name; }
  QLabel* genderLabel() const { return label_gender; }
  QLabel* orgLabel() const { return label_org; }
  ProfileHeaderTagUI* tag() const { return tag_ui_; }
  ZVAvatar* avatarWidget() const { return avatar; }
  QPushButton* videoCallButton() const { return video_call_button; }
  QPushButton* addContactButton() const { return add_contact_button; }

 signals:
  void videoCallButtonClicked(bool checked);
  void addContactButtonClicked(bool checked);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The tag and the gender mark follow the name's right edge; they belong to no layout.
  void placeTagAndGender();

  ProfileHeaderTagUI* tag_ui_ = nullptr;
  QLabel* label_nick_name = nullptr;
  QLabel* label_gender = nullptr;
  QLabel* label_org = nullptr;
  ZVAvatar* avatar = nullptr;
  bool frame_buttons_visible = true;
  QPushButton* video_call_button = nullptr;
  QPushButton* add_contact_button = nullptr;
};

class ProfileLoadingUI : public QWidget {
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 320;

  // Builds the page; the spinner runs from here on, the card shows and hides the page.
  explicit ProfileLoadingUI(QWidget* parent);

  QMovie* spinner() const { return movie_gif; }

 private:
  QLabel* label_header = nullptr;
  QLabel* label_body = nullptr;
  QLabel* label_gif = nullptr;
  QMovie* movie_gif = nullptr;
};

// The friend request: a title band with a back button, the signed-in user's own header and the request
// message, prefilled and editable.
class ProfileAddFriendUI : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 200;

  explicit ProfileAddFriendUI(QWidget* parent);

  // `me`: the signed-in user's "nick", "avatarMediaId" and "orgline".
  void showProfile(VariantPtr me);

  QString message() const;
  QLineEdit* messageEdit() const { return edit_msg; }
  QToolButton* backButton() const { return back_button; }
  ProfileHeaderUI* header() const { return header_ui; }

 signals:
  void backButtonClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* back_button = nullptr;
  QLabel* label_friend_verify = nullptr;
  ProfileHeaderUI* header_ui = nullptr;
  QLineEdit* edit_msg = nullptr;
};

class ProfileBodyUI;
class NumberMaskEditUI;

// The reveal callback of masked rows: (body, label key, row).
using ptr_callback_func = void (*)(ProfileBodyUI* body, const QString& labelKey, NumberMaskEditUI* row);

// One labelled value row, 40 px high: a read-only value, a reveal button for masked values, a pen for the
// memo, a copy menu, and a click on a link value reporting the row's organisation id.
class NumberMaskEditUI : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 40;

  // The parent must be given: the row takes its width.
  NumberMaskEditUI(const QString& labelKey, const QString& value, ptr_callback_func reveal, bool linkable,
                   QWidget* parent);

  void setLineEditText(const QString& text, bool linkable);
  // Hides the reveal button and shows the pen with the glyph of `glyphCode`.
  void setIconContent(const std::string& glyphCode, bool unused);
  QString orgId() const { return str_org_id_; }
  void setOrgId(const QString& id);
  // The end of a memo edit: back to read-only; true when the text differs from the last memo, which it becomes.
  bool IsNeedUpdateAlias();
  QString currentAlias() const { return str_last_alias_; }

  QString labelKey() const { return object_name_; }
  bool isLinkable() const { return is_linkable_; }
  QLabel* caption() const { return label_; }
  QLineEdit* valueEdit() const { return line_edit_; }
  QToolButton* revealButton() const { return button_; }
  QToolButton* penButton() const { return button_icon_; }
  // Made on the first right-click.
  QMenu* copyMenu() const { return ptr_custom_menu_; }
  QAction* copyAction() const { return ptr_copy_action_; }

 signals:
  void editingFinished();
  void contentClicked(const QString& orgId);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void onRevealClicked();
  void onPenClicked();

  bool is_linkable_ = false;
  QString str_number_;
  QString str_org_id_;
  QString str_last_alias_;
  QAction* ptr_copy_action_ = nullptr;
  QMenu* ptr_custom_menu_ = nullptr;
  QLabel* label_ = nullptr;
  QLineEdit* line_edit_ = nullptr;
  QToolButton* button_ = nullptr;
  QToolButton* button_icon_ = nullptr;
  QString object_name_;
  ProfileBodyUI* ptr_callback_obj_ = nullptr;
  ptr_callback_func ptr_callback_func_ = nullptr;
};

// One business strip: a grey caption and the strip's wrapped text, which reports its code when clicked.
class StripLine : public QWidget {
  Q_OBJECT

 public:
  explicit StripLine(QWidget* parent);

  void setStripLine(const QString& text, const QString& code);

 signals:
  void lineClicked(const QString& code);
};

// The card's scrolling body, 200 to 600 px high: value rows, separator lines and business strips.
class ProfileBodyUI : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 400;
  static constexpr int kMinHeight = 200;
  static constexpr int kMaxHeight = 600;

  explicit ProfileBodyUI(QWidget* parent);

  // Rebuilds every row from the card dictionary; nothing for a null one. Rows of the earlier build go, and
  // with them the row waiting for a reveal answer.
  void setupLayout(VariantPtr card);
  // Shows a revealed value in the row whose reveal was clicked last in this build.
  void setRetrieveResult(VariantPtr result);
  static void onButtonClicked(ProfileBodyUI* body, const QString& labelKey, NumberMaskEditUI* row);

  // The rows of the current build, top to bottom (separators and strips left out).
  QList<NumberMaskEditUI*> rows() const;
  QList<StripLine*> strips() const;
  int separatorCount() const;
  // Null unless the current build has that row.
  NumberMaskEditUI* row(const QString& labelKey) const;
  QScrollArea* scrollArea() const { return scroll_area; }

 signals:
  void retrieveInfo(const QString& labelKey, const QString& orgId);
  void updateAlias(const QString& alias);
  void contentClicked(const QString& id);
  void stripClicked(const QString& code);

 private:
  void rebuildKeyList(const Variant& card);
  void setTextFitWidth(QLineEdit* edit, const QString& text);
  QLabel* createLineSplitter();
  void onMemoEditingFinished();

  QScrollArea* scroll_area = nullptr;
  QWidget* view_port = nullptr;
  QVBoxLayout* body_layout = nullptr;
  // Rows of the current build by label key; a later block's row replaces an earlier one of the same key.
  QMap<QString, QPointer<NumberMaskEditUI>> map_number_edits;
  int splitter_count = 0;
  QList<std::string> list_org_keys;
  QList<std::string> list_vt_keys;
  unsigned int view_port_width = 398;
  // Guarded and per body: a rebuild deletes the rows, and an answer that arrives after it fills nothing.
  QPointer<NumberMaskEditUI> last_mask_edit_;
  QPointer<NumberMaskEditUI> memo_edit_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_PROFILE_PROFILE_VIEW_ITEM_H_
