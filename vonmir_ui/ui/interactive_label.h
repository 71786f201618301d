// Labels that react to the mouse: one that reports a click (a press and a release on it, any button), and a
// rich-text one that opens the link under the mouse itself where Qt's own opening does not reach the desktop
// (Kylin on MIPS64). UI thread only.
#ifndef VONMIR_UI_UI_INTERACTIVE_LABEL_H_
#define VONMIR_UI_UI_INTERACTIVE_LABEL_H_

#include <functional>
#include <string>

#include <QLabel>
#include <QString>

class QMouseEvent;

namespace utility {
struct OsInfo;
}  // namespace utility

namespace client_zell {

class ZVInteractiveLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ZVInteractiveLabel(QWidget* parent);

 signals:
  // A press on the label followed by a release inside it.
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool press_ = false;
};

// The owner sets the rich text, its format, the interaction flags and whether Qt opens links itself.
class EasyClickLabel : public QLabel {
  Q_OBJECT

 public:
  using OsInfoReader = std::function<bool(utility::OsInfo& info)>;
  using LinkOpener = std::function<bool(const std::string& link)>;

  explicit EasyClickLabel(QWidget* parent);

  // The system's identity and the desktop opener, OsShell's unless replaced (tests); null restores OsShell's.
  static void SetSystemHooks(OsInfoReader reader, LinkOpener opener);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString current_link_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_INTERACTIVE_LABEL_H_
