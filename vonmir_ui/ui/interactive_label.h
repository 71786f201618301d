// Labels that react to the mouse: one that reports a click (a press and a release on it, any button), and a
// rich-text one that opens its links itself: through the desktop as Qt opens them, or through the OS shell's
// opener where Qt's own opening does not reach the desktop (Kylin on MIPS64); a link that nothing opens is said
// in a toast over the label's window. UI thread only.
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

// The owner sets the rich text, its format and the interaction flags; the label opens the links.
class EasyClickLabel : public QLabel {
  Q_OBJECT

 public:
  using OsInfoReader = std::function<bool(utility::OsInfo& info)>;
  using LinkOpener = std::function<bool(const std::string& link)>;

  explicit EasyClickLabel(QWidget* parent);

  // The system's identity, the OS shell's opener and the desktop's (Qt's), the real ones unless replaced (tests);
  // null restores the real one. An opener answers whether it could open the link.
  static void SetSystemHooks(OsInfoReader reader, LinkOpener opener, LinkOpener desktop = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void openByDesktop(const QString& link);
  void sayNotOpened(const std::string& link);

  QString current_link_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_INTERACTIVE_LABEL_H_
