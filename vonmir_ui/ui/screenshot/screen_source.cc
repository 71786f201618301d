/*
 * Gets the frozen screens either as one picture for each screen, cut from the desktop's window, or
 * as the path of a single file that KWin names in its D-Bus reply.
 */
#include "vonmir_ui/ui/screenshot/screen_source.h"

#include <QApplication>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace client_zell {

ScreenSource::~ScreenSource() = default;

QString CallKWinScreenshot(const QDBusConnection& bus, int timeout_ms) {
  if (!bus.isConnected())
    return QString();
  QDBusMessage call =
      QDBusMessage::createMethodCall("org.kde.KWin", "/Screenshot", "org.kde.kwin.Screenshot", "screenshotFullscreen");
  const QDBusMessage reply = bus.call(call, QDBus::Block, timeout_ms);
  // A time-out also comes back as an error message, so it ends in the empty string too.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return QString();
  return reply.arguments().first().toString();
}

QVector<GrabbedScreen> SystemScreenSource::grabScreens() {
  QVector<GrabbedScreen> screens;
  const WId desktop = QApplication::desktop()->winId();
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect geometry = screen->geometry();
    // A null grab is still appended, so the list keeps one entry for each screen, in Qt's order.
    const QPixmap grab = screen->grabWindow(desktop, geometry.x(), geometry.y(), geometry.width(), geometry.height());
    screens.append({geometry, grab.toImage()});
  }
  return screens;
}

QString SystemScreenSource::kwinScreenshotFile() {
  return CallKWinScreenshot(QDBusConnection::sessionBus());
}

}  // namespace client_zell
