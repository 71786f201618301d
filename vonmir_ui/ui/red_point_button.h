// A tool button with an unread badge in its top-right corner: a red circle with the count ("99+" above 99), or a
// plain red dot. UI thread only.
#ifndef VONMIR_UI_UI_RED_POINT_BUTTON_H_
#define VONMIR_UI_UI_RED_POINT_BUTTON_H_

#include <QString>
#include <QToolButton>

class QPaintEvent;

namespace client_zell {

class ZVRedPointButton : public QToolButton {
  Q_OBJECT

 public:
  explicit ZVRedPointButton(QWidget* parent);

  // No badge for 0 or less.
  void setRedPoint(int red_point);
  // A count when true, a dot when false.
  void setNumberVisible(bool visible);

  // The count as the badge writes it.
  static QString BadgeText(int red_point);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int red_point_ = 0;
  bool number_visible_ = true;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_RED_POINT_BUTTON_H_
