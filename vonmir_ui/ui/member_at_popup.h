// The popup "MemberAtPopup": the @-mention member picker of the chat input, a 200-pixel list of the group's
// members just above the input. Its rows come from "MemberAtPopupViewModel"; a click (or Return on the current
// row) answers {"member_at": name, "uid": decimal id}, and every hide answers a held callback once with null.
// The picker never takes the focus: the input forwards Escape, Up, Down and Return as events. UI thread only.
#ifndef VONMIR_UI_UI_MEMBER_AT_POPUP_H_
#define VONMIR_UI_UI_MEMBER_AT_POPUP_H_

#include <QMetaType>
#include <QPoint>
#include <QStyledItemDelegate>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_ui/ui/chat_popup_view.h"
#include "vonmir_ui/ui/popup.h"

class QListView;
class QModelIndex;

namespace client_zell {

// One row of the view-model's "members", carried in the list model under Qt::UserRole + 1.
struct MemberAtIemData {
  Variant data;
};

// Paints a row: round avatar, name, and the "@Vonmir" domain label. Repaints the list it belongs to when an
// avatar arrives.
class MemberAtIemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit MemberAtIemDelegate(QListView* list);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  QListView* list_;
};

class MemberAtPopupUI : public PopupUI {
  Q_OBJECT

 public:
  explicit MemberAtPopupUI(QWidget* parent);
  ~MemberAtPopupUI() override;

  void setVisible(bool visible) override;
  void setupUi(VariantPtr args) override;
  // Handler of "members".
  virtual void setMembers(VariantPtr old_value, VariantPtr new_value);
  virtual void setupLayout(VariantPtr args);

  void selectPrev();
  void selectNext();
  // Chooses the current row as a click would.
  void selected();
  // The anchor in the parent's coordinates; the list stands just above it.
  void setOrgShowPos(QPoint point);

  QListView* list() const { return list_member_; }

 public slots:
  void onMemberClicked(const QModelIndex& index);
  void onMemberEntered(const QModelIndex& index);

 private:
  // False while a mention is no longer being typed in the chat input.
  bool mentionInProgress() const;
  void moveCurrent(int step);

  QListView* list_member_ = nullptr;
  QPoint pointOrg_;
};

class MemberAtPopup : public ChatPopupView<MemberAtPopupUI> {
 public:
  MemberAtPopup();
  ~MemberAtPopup() override;

  void bind(ViewModelPtr view_model) override;
  // The first call builds the widget under "MainView"'s and makes the view-model; later calls do nothing.
  void create(VariantPtr args) override;
  void notify(int event, VariantPtr value) override;
  // {"show"} and, with "show" true, "popup_px", "popup_py", "cid", "keyword", "at_all_permission". `callback`
  // replaces the held one unanswered.
  void showPopup(VariantPtr args, AlertCallback callback) override;
};

}  // namespace client_zell

Q_DECLARE_METATYPE(client_zell::MemberAtIemData)

#endif  // VONMIR_UI_UI_MEMBER_AT_POPUP_H_
