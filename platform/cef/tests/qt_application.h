// Script contexts run on Qt's script engine, which wants an application object, as the client's own would be.
#ifndef CEF_TESTS_QT_APPLICATION_H_
#define CEF_TESTS_QT_APPLICATION_H_

#include <QCoreApplication>

namespace cef_test_support {

inline void EnsureApplication() {
  static int argc = 1;
  static char name[] = "vonmir_cef_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance())
    new QCoreApplication(argc, argv);
}

}  // namespace cef_test_support

#endif  // CEF_TESTS_QT_APPLICATION_H_
