// Where the capture overlay gets its frozen screens: per screen through Qt on X11, or one picture of all
// screens from KWin's D-Bus screenshot service on Wayland. A seam, so tests can lay out screens of their own
// or talk to a service on a private bus. UI thread only.
#ifndef VONMIR_UI_UI_SCREENSHOT_SCREEN_SOURCE_H_
#define VONMIR_UI_UI_SCREENSHOT_SCREEN_SOURCE_H_

#include <QDBusConnection>
#include <QImage>
#include <QRect>
#include <QString>
#include <QVector>

namespace client_zell {

struct GrabbedScreen {
  QRect geometry;
  QImage picture;  // null when the grab failed
};

class ScreenSource {
 public:
  virtual ~ScreenSource();
  // Every screen of the application in Qt's order, each with its geometry in desktop coordinates.
  virtual QVector<GrabbedScreen> grabScreens() = 0;
  // The file KWin wrote with all screens in one picture; empty on an error reply or without the service.
  virtual QString kwinScreenshotFile() = 0;
};

// The blocking call of "screenshotFullscreen" on `bus`; a reply that is not a string is converted, an error
// gives the empty string. `timeout_ms` -1 keeps Qt's default time-out.
QString CallKWinScreenshot(const QDBusConnection& bus, int timeout_ms = -1);

// Qt's screens and the session bus.
class SystemScreenSource : public ScreenSource {
 public:
  QVector<GrabbedScreen> grabScreens() override;
  QString kwinScreenshotFile() override;
};

// The session bus of another address, for a fake service on a private bus.
class BusScreenSource : public SystemScreenSource {
 public:
  BusScreenSource(const QDBusConnection& bus, int timeout_ms) : bus_(bus), timeout_ms_(timeout_ms) {}
  QString kwinScreenshotFile() override { return CallKWinScreenshot(bus_, timeout_ms_); }

 private:
  QDBusConnection bus_;
  int timeout_ms_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SCREENSHOT_SCREEN_SOURCE_H_
