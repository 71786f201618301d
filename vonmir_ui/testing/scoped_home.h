// HOME as a folder of the test's own while the object lives, for the dialogs that start there; the folder goes
// with it. Qt learns where the user's settings go once per process, from HOME, and the file dialog writes its own
// there when it closes: they follow HOME for as long, then go back to where they were, so that no later dialog
// makes the folder again once it is gone.
#ifndef VONMIR_UI_TESTING_SCOPED_HOME_H_
#define VONMIR_UI_TESTING_SCOPED_HOME_H_

#include <string>

#include <QByteArray>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace ui_testing {

class ScopedHome {
 public:
  ScopedHome()
      : had_home_(qEnvironmentVariableIsSet("HOME")),
        old_home_(qgetenv("HOME")),
        old_settings_(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) {
    qputenv("HOME", dir_.path().toUtf8());
    SettingsIn(dir_.path() + "/.config");
  }
  ~ScopedHome() {
    if (had_home_)
      qputenv("HOME", old_home_);
    else
      qunsetenv("HOME");
    SettingsIn(old_settings_);
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

  bool isValid() const { return dir_.isValid(); }
  QString path() const { return dir_.path(); }
  std::string str() const { return dir_.path().toStdString(); }

 private:
  static void SettingsIn(const QString& folder) {
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(format, QSettings::UserScope, folder);
  }

  QTemporaryDir dir_;
  const bool had_home_;
  const QByteArray old_home_;
  const QString old_settings_;
};

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_SCOPED_HOME_H_
