// For widget tests: the one QApplication of a test program (offscreen, as the test runner sets it) with the
// client's fonts, and a wait that runs its event loop.
#ifndef VONMIR_UI_TESTING_UI_TEST_APP_H_
#define VONMIR_UI_TESTING_UI_TEST_APP_H_

#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include "base/files/file_path.h"
#include "testing/qt_pools_drained.h"
#include "vonmir_ui/vonmir_application.h"
// A program of the client's has its runtime; the updater's does not.
#if __has_include("include/cef_app.h")
#include "vonmir_ui/testing/ui_queue_pump.h"
#define VONMIR_UI_TESTING_HAS_UI_QUEUE 1
#endif

namespace ui_testing {

// The application of a program other than the client (the updater), which loads none of the client's fonts: made
// on first use and kept until exit. A program whose fixture made the application already (on the tests' X server)
// keeps that one: a second would take Qt's state over from the first. Each test ends with the application's decodes
// and writes done. Its loop turns the runtime's UI queue, as the client's does.
inline QApplication* ProgramApp() {
  static QApplication* app = [] {
    testing_qt::DrainPoolsAfterEachTest();
    QApplication* made = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!made) {
      static int argc = 1;
      static char name[] = "vonmir_ui_test";
      static char* argv[] = {name, nullptr};
      made = new QApplication(argc, argv);
    }
#ifdef VONMIR_UI_TESTING_HAS_UI_QUEUE
    UiQueuePump::Install();
#endif
    return made;
  }();
  return app;
}

// The client's fonts from the source tree's resources, loaded as the client loads them at its start, before any of
// its windows: the six families registered, the regular one the application font.
inline void LoadClientFonts() {
  client_zell::VonmirApplication::Instance().InitFontsFrom(
      base::FilePath(VONMIR_SOURCE_DIR).Append("resources").Append("fonts"));
}

// The client's application: ProgramApp() with the client's fonts loaded, so that nothing a test paints comes
// before them (Qt would take whichever installed font matches an empty family best). Call it before making any
// widget.
inline QApplication* App() {
  static QApplication* app = [] {
    QApplication* made = ProgramApp();
    LoadClientFonts();
    return made;
  }();
  return app;
}

// Runs the event loop until `done`; false after a minute, far above what a loaded machine takes (a helper
// process's start alone took over ten seconds there).
inline bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > 60000)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_UI_TEST_APP_H_
