// The Wayland road of the capture overlay against a small KWin stand-in on a private session bus of the test's
// own (dbus-daemon), never the user's bus.
#include <stdlib.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/screenshot/curtain_widget.h"
#include "vonmir_ui/ui/screenshot/screen_source.h"

namespace client_zell {
namespace {

using ui_testing::App;
using ui_testing::WaitFor;

// Qt keeps connections by name, and connectToBus with a known name returns the one it already
// holds, so the tests of the suite share one connection under this name.
const char kBusName[] = "kwin_test_bus";

// A line of standard output, once the process has written it or ended.
QString FirstLine(QProcess* process) {
  // The second condition ends the wait when the program could not start or died early. The caller
  // then gets an empty string, which SetUp and StartService treat as a failure.
  WaitFor([process] { return process->canReadLine() || process->state() == QProcess::NotRunning; });
  return QString::fromUtf8(process->readLine()).trimmed();
}

// The daemon and its address are static and last for the whole suite, while each test has its own
// service process. Tests that loop over several services also call TearDown themselves between
// cases, so it has to work when nothing is running.
class KWinScreenshotTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    App();
    // Its socket in a folder of the suite's own: the daemon, ended by SIGKILL, leaves it behind.
    bus_dir_ = new QTemporaryDir;
    daemon_ = new QProcess;
    daemon_->start("dbus-daemon",
                   {"--session", "--nofork", "--print-address", "--address=unix:dir=" + bus_dir_->path()});
    // --print-address makes the daemon write its address as a line of output. Both the test's
    // connection and the Python service are pointed at it.
    address_ = FirstLine(daemon_);
  }
  static void TearDownTestSuite() {
    // Done here and not in TearDown, since later tests ask for the same name again.
    QDBusConnection::disconnectFromBus(kBusName);
    daemon_->kill();
    daemon_->waitForFinished();
    delete daemon_;
    daemon_ = nullptr;
    delete bus_dir_;
    bus_dir_ = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(address_.isEmpty()) << "dbus-daemon did not start (is the dbus package installed?)";
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, kBusName));
    ASSERT_TRUE(bus_->isConnected());
  }
  void TearDown() override {
    if (service_.state() != QProcess::NotRunning) {
      service_.kill();
      service_.waitForFinished();
    }
    // The name must be free for the next service.
    WaitFor([this] { return !bus_->interface()->isServiceRegistered("org.kde.KWin"); });
  }

  void StartService(const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child process only: the service joins the private bus, and the test's own
    // environment stays as it was.
    env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    service_.setProcessEnvironment(env);
    service_.start("/usr/bin/python3",
                   QStringList{VONMIR_SOURCE_DIR "/vonmir_ui/ui/screenshot/tests/testdata/fake_kwin.py"} + args);
    // Waiting for this line keeps a test from calling before the service has reported itself
    // ready.
    ASSERT_EQ("ready", FirstLine(&service_)) << service_.readAllStandardError().toStdString();
  }

  static QTemporaryDir* bus_dir_;
  static QProcess* daemon_;
  static QString address_;
  std::unique_ptr<QDBusConnection> bus_;
  QProcess service_;
};

QTemporaryDir* KWinScreenshotTest::bus_dir_ = nullptr;
QProcess* KWinScreenshotTest::daemon_ = nullptr;
QString KWinScreenshotTest::address_;

TEST_F(KWinScreenshotTest, TheCallAnswersThePathOrNothing) {
  struct Case {
    QStringList service;  // empty: no service on the bus
    int timeout_ms;
    QString expected;
  } cases[] = {
      {{"path", "/tmp/kwin-shot.png"}, -1, "/tmp/kwin-shot.png"},
      {{"number"}, -1, "42"},
      {{"error"}, -1, ""},
      {{}, -1, ""},
      // A compositor that never answers: the call gives up after its time-out.
      {{"hang"}, 300, ""},
  };
  // A numeric answer comes out as its text, "42", while an error, a missing service and a time-out
  // all end as the empty string.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service.join(" ").toStdString());
    if (!c.service.isEmpty())
      StartService(c.service);
    EXPECT_EQ(c.expected, CallKWinScreenshot(*bus_, c.timeout_ms));
    // Ends this case's service so that the next one can take the name. The fixture runs TearDown
    // again after the last case and then finds no process to kill.
    TearDown();
  }
}

TEST_F(KWinScreenshotTest, WithoutABusThereIsNoPicture) {
  // The connection needs a name of its own: under kBusName Qt would hand back the working
  // connection of the suite.
  const QDBusConnection nowhere = QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "kwin_test_nowhere");
  EXPECT_EQ("", CallKWinScreenshot(nowhere));
  QDBusConnection::disconnectFromBus("kwin_test_nowhere");
}

// Declare it before the CurtainWidget: the variable is then set when the curtain is constructed,
// and is unset only after the curtain is destroyed.
class WaylandSession {
 public:
  WaylandSession() { setenv("XDG_SESSION_TYPE", "wayland", 1); }
  ~WaylandSession() { unsetenv("XDG_SESSION_TYPE"); }
};

TEST_F(KWinScreenshotTest, AWaylandOverlayShowsKWinsPictureAndDeletesItsFile) {
  QTemporaryDir dir;
  const QString file = dir.filePath("shot.png");
  QImage picture(640, 360, QImage::Format_ARGB32);
  picture.fill(Qt::darkCyan);
  // Only the right half, from x = 320, is yellow, so the later probe at (500, 100) tells this
  // picture from a plain fill. The temporary painter ends with the statement, before the image is
  // saved.
  QPainter(&picture).fillRect(320, 0, 320, 360, Qt::yellow);
  ASSERT_TRUE(picture.save(file));
  StartService({"path", file});

  WaylandSession wayland;
  CurtainWidget curtain(nullptr);
  ASSERT_TRUE(curtain.desktopInfo().waylandDectected());
  // The source is put in before startRoam, so that the picture is asked for on the private bus.
  curtain.setScreenSource(std::make_unique<BusScreenSource>(*bus_, -1));
  curtain.startRoam();
  ASSERT_EQ(1, curtain.screenInfos().size());
  const ScreenInfo* info = curtain.screenInfos()[0];
  EXPECT_EQ(QRect(0, 0, 640, 360), info->rect);
  EXPECT_EQ(QRect(0, 0, 640, 360), info->relative_rect);
  EXPECT_EQ(0, info->number);
  EXPECT_EQ(QColor(Qt::yellow), info->bg_pixmap.pixelColor(500, 100));
  EXPECT_FALSE(QFile::exists(file));
  curtain.exit();
}

TEST_F(KWinScreenshotTest, AFailingServiceStillOpensTheOverlayWithoutAPicture) {
  // Two different failures: the call itself fails, or it succeeds with a path where no file is. In
  // both the overlay must still reach StateRoam with one screen entry, whose picture is null and
  // whose rectangle is empty.
  for (const QStringList& service : {QStringList{"error"}, QStringList{"path", "/nonexistent/shot.png"}}) {
    SCOPED_TRACE(service.join(" ").toStdString());
    StartService(service);
    WaylandSession wayland;
    CurtainWidget curtain(nullptr);
    curtain.setScreenSource(std::make_unique<BusScreenSource>(*bus_, -1));
    curtain.startRoam();
    EXPECT_EQ(CurtainWidget::StateRoam, curtain.state());
    ASSERT_EQ(1, curtain.screenInfos().size());
    EXPECT_TRUE(curtain.screenInfos()[0]->bg_pixmap.isNull());
    EXPECT_TRUE(curtain.screenInfos()[0]->rect.isEmpty());
    curtain.exit();
    TearDown();
  }
}

}  // namespace
}  // namespace client_zell
