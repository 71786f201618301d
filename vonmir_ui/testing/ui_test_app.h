// For widget tests: the one QApplication of a test program (offscreen, as the test runner sets it), and a wait
// that runs its event loop.
#ifndef VONMIR_UI_TESTING_UI_TEST_APP_H_
#define VONMIR_UI_TESTING_UI_TEST_APP_H_

#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include "testing/qt_pools_drained.h"

namespace ui_testing {

// Made on first use and kept until exit; call it before making any widget. A program whose fixture made the
// application already (on the tests' X server) keeps that one: a second would take Qt's state over from the first.
// Each test ends with the application's decodes and writes done.
inline QApplication* App() {
  static QApplication* app = [] {
    testing_qt::DrainPoolsAfterEachTest();
    if (auto* made = qobject_cast<QApplication*>(QCoreApplication::instance()))
      return made;
    static int argc = 1;
    static char name[] = "vonmir_ui_test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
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
