#include "webengine_window_input.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include "platform/cef/src/x11_browser_window.h"

// Last: Xlib's macros would rename Qt's names; its key event names are Qt's here.
#include <X11/Xlib.h>
#undef KeyPress
#undef KeyRelease

namespace cef_webengine {

namespace {

// How far up the X tree a page widget's window may sit below a widget of ours.
constexpr int kMaxDepth = 16;

Display* XDisplay() {
  static Display* const display = XOpenDisplay(nullptr);
  return display;
}

class OwnerFollower : public QObject {
 public:
  explicit OwnerFollower(QWindow* embedding) : QObject(embedding), embedding_(embedding) {
    embedding->installEventFilter(this);
    Follow();
  }

  bool eventFilter(QObject*, QEvent* event) override {
    // A window that took the page widget may have become modal, or the widget moved to another window.
    if (event->type() == QEvent::WindowBlocked)
      Follow();
    return false;
  }

 private:
  void Follow() {
    QWindow* owner = OwningTopLevel(embedding_->winId());
    if (owner && owner != embedding_->transientParent())
      embedding_->setTransientParent(owner);  // recomputes the blocked state of the embedding and its children
  }

  QWindow* const embedding_;
};

// A press in the view takes the X keyboard focus to it, as a browser window does on a click.
class FocusOnPress : public QObject {
 public:
  explicit FocusOnPress(QWindow* view) : QObject(view), view_(view) { view->installEventFilter(this); }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress)
      return false;
    if (Display* display = XDisplay()) {
      XSetInputFocus(display, static_cast<::Window>(view_->winId()), RevertToParent, CurrentTime);
      XFlush(display);
    }
    return false;
  }

 private:
  QWindow* const view_;
};

// Keys in the view take the client's keyboard road before the page, as a browser window's keys do. The engine
// does not say whether its focus is in a field: taken as one, so that the client never eats a space typed there.
class KeysToClient : public QObject {
 public:
  KeysToClient(QWindow* view, CefRefPtr<CefBrowser> browser) : QObject(view), browser_(browser) {
    view->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
      return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    return cef_internal::RunClientKeyRoad(browser_, event->type() == QEvent::KeyPress, key->nativeScanCode(),
                                          key->nativeModifiers(), true);
  }

 private:
  const CefRefPtr<CefBrowser> browser_;
};

}  // namespace

QWindow* OwningTopLevel(unsigned long window) {
  Display* display = XDisplay();
  if (!display)
    return nullptr;
  for (int depth = 0; window && depth < kMaxDepth; ++depth) {
    if (QWidget* widget = QWidget::find(static_cast<WId>(window)))
      return widget->window()->windowHandle();
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, static_cast<::Window>(window), &root, &parent, &children, &count))
      return nullptr;
    if (children)
      XFree(children);
    if (parent == root)
      return nullptr;
    window = parent;
  }
  return nullptr;
}

void FollowEmbeddingInput(QWindow* view, QWindow* embedding, CefRefPtr<CefBrowser> browser) {
  // Only the X11 platform's window ids are X windows; an X call on any other id is an X error that ends the process.
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    return;
  if (embedding)
    new OwnerFollower(embedding);
  if (view) {
    new FocusOnPress(view);
    new KeysToClient(view, browser);
  }
}

}  // namespace cef_webengine
