// The pieces the read-status popup is built from: the row record of a member, the row painter, the select-all
// box under the unread list and the floating list of urgent-notice channels. None talks to a view-model; the
// popup fills and reads them. UI thread only.
#ifndef VONMIR_UI_UI_READ_STATUS_LIST_WIDGETS_H_
#define VONMIR_UI_UI_READ_STATUS_LIST_WIDGETS_H_

#include <string>

#include <QColor>
#include <QFrame>
#include <QMap>
#include <QMetaType>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QToolButton>

#include "vonmir_mvvm/ui_base/base_variant.h"

namespace client_zell {

// One member record ("uid", "tenant_id", "zell", "name", "avatar_media_id") under Qt::UserRole + 1.
struct MemberReadIemData {
  Variant data;
};

// Paints a member row: the selection circle of a checkable row in select mode, the round avatar with the
// urgent-notice badge of notice lists, and the name. Rows are 48 pixels high and never edited.
class MemberReadItemDelegate : public QStyledItemDelegate {
 public:
  explicit MemberReadItemDelegate(QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  void setModeSelect(bool select);
  void setItemColor(const QColor& color);
  bool modeSelect() const { return b_mode_select_; }

 private:
  QColor itemColor = QColor("#ffffff");
  bool b_mode_select_ = false;
};

// The select-all box: a round tick and a label. Any mouse release toggles it and emits buttonClicked.
class ZVButtonCheckBox : public QToolButton {
  Q_OBJECT

 public:
  ZVButtonCheckBox(const QString& text, bool checked, QWidget* parent);

  // Repaints; emits nothing.
  void setButtonChecked(bool checked);
  bool buttonChecked() const { return b_check_; }

 signals:
  void buttonClicked(bool checked);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool b_check_ = false;
  QString text_;
};

// The urgent-notice channels "vms", "shan_sms", "sms" and "app", one button each, top to bottom.
class ZellTypeListWidget : public QFrame {
  Q_OBJECT

 public:
  explicit ZellTypeListWidget(QWidget* parent);

  // Hides, for good, every channel not in `names`, and sizes the frame to 120 x 30 per channel shown.
  void setButtonList(const QStringList& names);
  QToolButton* button(const std::string& name) const { return map_buttons_.value(name, nullptr); }

 signals:
  void buttonClicked(QString obejct_name);

 private:
  void setupUi();

  QToolButton* ptr_button_zell_vms_ = nullptr;
  QToolButton* ptr_button_zell_shan_sms_ = nullptr;
  QToolButton* ptr_button_zell_sms_ = nullptr;
  QToolButton* ptr_button_zell_app_ = nullptr;
  QMap<std::string, QToolButton*> map_buttons_;
};

}  // namespace client_zell

Q_DECLARE_METATYPE(client_zell::MemberReadIemData)

#endif  // VONMIR_UI_UI_READ_STATUS_LIST_WIDGETS_H_
