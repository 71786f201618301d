// A Qt page view of the tests' own on the tests' X server: a native Qt widget that hands its X window, GDK's
// display and its size to the page host. Include before Xlib, whose None and Bool macros would break Qt.
#ifndef CEFCLIENT_BROWSER_TESTS_TEST_PAGE_VIEW_H_
#define CEFCLIENT_BROWSER_TESTS_TEST_PAGE_VIEW_H_

#include <QApplication>
#include <QWidget>
#undef signals  // GLib's headers name a member `signals`

#include <gdk/gdkx.h>

#include <cstdint>
#include <cstdlib>

#include "cefclient/browser/qt/cef_widget.h"

namespace host_testing {

// Qt on the tests' X server, made once DISPLAY names it; one the program made already is kept (a second would
// take Qt's state over from the first).
inline void EnsureQtApplication() {
  static QApplication* app = [] {
    if (auto* made = qobject_cast<QApplication*>(QCoreApplication::instance()))
      return made;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "page_host_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)app;
}

class TestPageView : public QWidget, public client_zell::CefWidget {
 public:
  TestPageView() {
    setAttribute(Qt::WA_NativeWindow);
    QWidget::resize(320, 200);
    show();
    QApplication::processEvents();
  }

  uint64_t GetXdisplay() override { return reinterpret_cast<uint64_t>(gdk_x11_get_default_xdisplay()); }
  CefWindowHandle GetHandle() override { return static_cast<CefWindowHandle>(winId()); }
  CefSize cefSize() override { return CefSize(width(), height()); }
};

}  // namespace host_testing

#endif  // CEFCLIENT_BROWSER_TESTS_TEST_PAGE_VIEW_H_
