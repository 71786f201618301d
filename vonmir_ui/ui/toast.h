// The transient message strip a window shows over its content: an icon and a word-wrapped text on a coloured
// frame, 80 pixels below the top of its parent and centred in the parent's width less 40 pixels, hidden again
// after a while (5000 ms unless told otherwise). UI thread only.
#ifndef VONMIR_UI_UI_TOAST_H_
#define VONMIR_UI_UI_TOAST_H_

#include <memory>

#include <QString>
#include <QVector>
#include <QWidget>

#include "vonmir_mvvm/ui_base/base_router.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;

namespace client_zell {

class ToastUI : public QWidget {
  Q_OBJECT

 public:
  // A fixed underlying type: a request may carry any number, which shows nothing.
  enum MessageType : int {
    MessageSuccess = 0,
    MessageError = 1,
    MessageInfo = 2,
  };

  static const int kDefaultHideDelayMs = 5000;

  explicit ToastUI(QWidget* parent);
  ~ToastUI() override;

  // A request map: "messageType", "message", and optionally "hide_delay_ms" and "show_delay_ms", both in whole
  // seconds. Closes the current toast and cancels a delayed one first; an unknown type shows nothing.
  virtual void showToast(VariantPtr request);
  // By type; any other type does nothing.
  virtual void showToast(const MessageType& type, const QString& message, int hide_delay_ms);
  virtual void showSuccessToast(const QString& message, int hide_delay_ms);
  virtual void showErrorToast(const QString& message, int hide_delay_ms);
  virtual void showInfoToast(const QString& message, int hide_delay_ms);

  // Views whose visible widgets take width from the space the toast is centred in.
  void setWidthDeltaViews(const QVector<std::shared_ptr<BaseQtView>>& views);

  void setupUi();

 private:
  // What the layout needs beside the text label: margins, the icon and the spacing between them.
  int LayoutChromeWidth() const;
  void applyKind(const QString& frame_style, const QString& label_style, const QString& icon);
  // Sizes, places and shows the toast, and restarts the hide timer.
  void showToast(int hide_delay_ms);

  int toast_max_width_ = 800;
  QHBoxLayout* toastLayout = nullptr;
  QPushButton* button_icon = nullptr;
  QLabel* label_message = nullptr;
  QTimer* timer_hide = nullptr;
  QTimer* timer_show = nullptr;
  QVector<std::shared_ptr<BaseQtView>> vs_views_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_TOAST_H_
