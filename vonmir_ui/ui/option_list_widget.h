// The workbench's organisation switcher: a speech-bubble pop-up under the window's title, a row per
// organisation (icon and name). A click reports the organisation; the window decides and hides the switcher.
#ifndef VONMIR_UI_UI_OPTION_LIST_WIDGET_H_
#define VONMIR_UI_UI_OPTION_LIST_WIDGET_H_

#include <string>
#include <vector>

#include <QStyledItemDelegate>
#include <QWidget>

class QListView;
class QStandardItemModel;

namespace client_zell {

// One organisation; the window uses the id "-1" for none.
struct OptionInfo {
  std::string corpid;
  std::string name;
};

enum OptionListViewModelDataRole {
  OptionDataCorpID = Qt::UserRole,
  OptionDataName,
};

// Rows 40 px tall, painted as the style paints them.
class OptionListItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class OptionListWidget : public QWidget {
  Q_OBJECT

 public:
  explicit OptionListWidget(QWidget* parent);

  // Replaces the rows and sizes the switcher; does not show it.
  void initList(const std::vector<OptionInfo>& infos);

 signals:
  void optionClicked(OptionInfo info);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QListView* list_view_ = nullptr;
  QStandardItemModel* model_ = nullptr;
};

}  // namespace client_zell

Q_DECLARE_METATYPE(client_zell::OptionInfo)

#endif  // VONMIR_UI_UI_OPTION_LIST_WIDGET_H_
