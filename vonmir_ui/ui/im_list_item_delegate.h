// The conversation list's row painter: avatar, title, time, a second line with the draft or the last message
// (markers, sender and emoticon pictures), the pinned corner, the unread badge or the muted icon, and the hover
// and selection fills, all from the row's record (IMListItemData under Qt::UserRole + 1). A left click becomes
// deleteClicked in the small close area at the row's left, selectClicked elsewhere. UI thread only.
#ifndef VONMIR_UI_UI_IM_LIST_ITEM_DELEGATE_H_
#define VONMIR_UI_UI_IM_LIST_ITEM_DELEGATE_H_

#include <QRect>
#include <QStyledItemDelegate>

#include "vonmir_ui/ui/common/emoji_loader.h"

namespace client_zell {

// The list's style sheets and muted icons are Qt resources of its library; registered once, so that they are
// there also where the library is linked piece by piece (the tests). UI thread.
void EnsureImListResources();

class IMListItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 64;

  // `parent` is the widget repainted when an avatar arrives. The emoticon table loads here, before any row.
  explicit IMListItemDelegate(QObject* parent);
  ~IMListItemDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The styled delegate's width, always kRowHeight high.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Rows are never edited in place.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Emits on a left release and sets the pointer over the close area; always false, so the view goes on.
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  // The close area of the row in `row_rect`.
  static QRect CloseRect(const QRect& row_rect);

 signals:
  void deleteClicked(const QModelIndex& index);
  void selectClicked(const QModelIndex& index);

 private:
  ZVEmojiLoader emoji_loader_;
  // Whether the pointing hand over the close area is this delegate's override cursor.
  bool hand_cursor_ = false;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_IM_LIST_ITEM_DELEGATE_H_
