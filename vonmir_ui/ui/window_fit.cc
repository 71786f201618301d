#include "vonmir_ui/ui/window_fit.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace {

const char kMainView[] = "MainView";
// Pages inside pages: a bound on the windows walked up from the active one.
constexpr int kMostEmbeddings = 4;

// Where a side of `length` starting at `start` lies inside [low, low + room).
int64_t KeptStart(int64_t start, int64_t length, int64_t low, int64_t room) {
  if (start + length > low + room)
    start = low + room - length;
  return std::max(start, low);
}

// The main window's top-level window; null without one.
QWidget* MainWindow() {
  View* main = View::getViewFromPath(kMainView);
  QWidget* widget = main ? main->getWidget() : nullptr;
  return widget ? widget->window() : nullptr;
}

}  // namespace

QRect MainScreenArea() {
  QScreen* screen = nullptr;
  if (View* main = View::getViewFromPath(kMainView)) {
    if (QWidget* widget = main->getWidget())
      screen = widget->screen();
  }
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

int BoundedSide(int64_t asked, int fallback, int least, int64_t limit) {
  const int64_t most = limit > 0 ? limit : std::max(fallback, 1);
  const int64_t side = asked > 0 ? asked : fallback;
  return static_cast<int>(std::clamp<int64_t>(side, std::clamp<int64_t>(least, 1, most), most));
}

QRect KeptInside(const QRect& rect, const QRect& area) {
  if (area.isEmpty())
    return rect;
  const int64_t x = KeptStart(rect.x(), rect.width(), area.x(), area.width());
  const int64_t y = KeptStart(rect.y(), rect.height(), area.y(), area.height());
  return QRect(static_cast<int>(x), static_cast<int>(y), rect.width(), rect.height());
}

void FitOnMainScreen(QWidget* window) {
  const QRect area = MainScreenArea();
  if (area.isEmpty())
    return;
  // A minimum size larger than the area still wins: Qt keeps it.
  window->resize(window->size().expandedTo(QSize(kLeastPageWidth, kLeastPageHeight)).boundedTo(area.size()));
  window->move(KeptInside(QRect(window->pos(), window->frameGeometry().size()), area).topLeft());
}

QWidget* OwnerWindow(const QWidget* except) {
  QWidget* active = QApplication::activeWindow();
  // A page the web engine shows is a window of its own inside a native window of the client's page widget: the
  // user works in that widget's window.
  for (int hops = 0; active && hops < kMostEmbeddings; ++hops) {
    QWindow* handle = active->windowHandle();
    QWindow* host = handle ? handle->parent() : nullptr;
    if (!host)
      break;
    QWidget* holder = QWidget::find(host->winId());
    active = holder ? holder->window() : nullptr;
  }
  if (active && active != except)
    return active;
  QWidget* window = MainWindow();
  return window != except ? window : nullptr;
}

void CentreOnDesktop(QWidget* window) {
  const QRect desktop = QApplication::desktop()->geometry();
  const QRect centred((desktop.width() - window->width()) / 2, (desktop.height() - window->height()) / 2,
                      window->width(), window->height());
  int screens = 0;
  for (QScreen* screen : QGuiApplication::screens())
    screens += screen->geometry().intersects(centred) ? 1 : 0;
  if (screens <= 1) {
    window->move(centred.topLeft());
    return;
  }
  // Between two screens the window would be cut in two: the middle of the working window's screen instead.
  const QWidget* owner = OwnerWindow(window);
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  const QRect area = screen->availableGeometry();
  window->move(KeptInside(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(), area), area).topLeft());
}

}  // namespace client_zell
