// The process-wide hub of Qt signals between windows that do not know each other: the top-level windows
// announce their activation here, and sliding side panels hide on it. UI thread only.
#ifndef VONMIR_UI_UI_GLOBAL_BRIDGE_H_
#define VONMIR_UI_UI_GLOBAL_BRIDGE_H_

#include <QObject>

class QWidget;

namespace client_zell {

class GlobalBridge : public QObject {
  Q_OBJECT

 public:
  // Made on first use, kept until exit.
  static GlobalBridge* Instance();

  void setAppActived(bool actived) { is_app_actived_ = actived; }
  bool getAppActived() const { return is_app_actived_; }

 signals:
  // Emitted by a top-level window, with itself, when it is activated.
  void signalTopWindowActived(QWidget* window);

 private:
  GlobalBridge();

  bool is_app_actived_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_GLOBAL_BRIDGE_H_
