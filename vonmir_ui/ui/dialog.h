// The Qt side of a dialog view: a frameless window with the client's title bar above a content area, centred
// on the desktop, that tells its view when the user closes it (1001) or goes back (1005). Esc closes it as its
// close button does, and Enter presses its default button (the first of defaultButtons() that is shown and
// enabled), for every dialog; keys a field of the dialog takes stay the field's, and a held key acts once. A
// derived dialog's setupUi calls this one's first; its setupLayout calls this one's before adding its content
// to frame_content_. UI thread only.
#ifndef VONMIR_UI_UI_DIALOG_H_
#define VONMIR_UI_UI_DIALOG_H_

#include <QList>
#include <QRect>
#include <QSize>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/window.h"

class QAbstractButton;
class QKeyEvent;

namespace client_zell {

class DialogUI : public BaseQtUI<ZVWindow> {
  Q_OBJECT

 public:
  explicit DialogUI(QWidget* parent);
  ~DialogUI() override;

  bool event(QEvent* event) override;
  void setupUi(VariantPtr args) override;
  void setupLayout(VariantPtr args) override;
  // Tells the view; the window stays until the view decides.
  void closeWindow() override;

  // A rectangle of `size`, or of the dialog's size, centred in the parent's geometry.
  static QRect getProperPos(QWidget* parent, const QSize& size);
  static QRect getProperPos(QWidget* parent, QWidget* dialog);
  // Centred on `parent`, or on the main window when it is null (on the desktop when there is none), and shown.
  void showProperly(QWidget* parent);

 public slots:
  void gobackClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // The buttons Enter may press, in order of preference; none by default.
  virtual QList<QAbstractButton*> defaultButtons() const { return {}; }

 private:
  void tellView(int event);
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_DIALOG_H_
