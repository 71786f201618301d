// A label that reports a click (a press followed by a release on it) and can show a picture's placeholder.
// UI thread only.
#ifndef VONMIR_UI_UI_EASY_LABEL_H_
#define VONMIR_UI_UI_EASY_LABEL_H_

#include <functional>

#include <QLabel>
#include <QString>

namespace client_zell {

class EasyLabel : public QLabel {
  Q_OBJECT

 public:
  explicit EasyLabel(QWidget* parent = nullptr);

  // Shows `holder`, or the default face when it is empty; an empty `url` changes nothing. The picture of
  // `url` itself is not fetched and `callback` is not called.
  void setRemoteImage(const QString& url, const QString& holder, std::function<void(const QString&)> callback);

 signals:
  void labelClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_EASY_LABEL_H_
