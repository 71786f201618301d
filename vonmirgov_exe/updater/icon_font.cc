/*
 * Turns icon references into characters and font files into family names. The two functions are
 * independent: one only parses text, the other registers a font with Qt and remembers its family
 * by file name.
 */
#include "vonmirgov_exe/updater/icon_font.h"

#include <map>

#include <QByteArray>
#include <QFile>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include "base/logging.h"

namespace client_updater {

QChar IconFontText(const std::string& text) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos)
    return QChar(0);
  // "&#xe6ef;" leaves "e6ef;" here, and the semicolon is cut next; a reference without one works
  // too.
  std::string digits = text.substr(x + 1);
  const size_t end = digits.find(';');
  if (end != std::string::npos)
    digits.resize(end);
  bool ok = false;
  const uint code = QString::fromStdString(digits).toUInt(&ok, 16);
  return ok ? QChar(static_cast<ushort>(code & 0xffff)) : QChar(0);
}

std::string LoadFontFamilyFromFiles(const std::string& fontFileName) {
  static std::map<std::string, std::string> map_font_family;
  auto cached = map_font_family.find(fontFileName);
  if (cached != map_font_family.end())
    return cached->second;
  QFile file(QString::fromStdString(fontFileName));
  if (!file.open(QIODevice::ReadOnly)) {
    LOG(ERROR) << "Open font file error";
    return std::string();
  }
  const int loadedFontID = QFontDatabase::addApplicationFontFromData(file.readAll());
  // A font Qt rejects has the id -1 and no families, so the result is empty.
  const QStringList families = QFontDatabase::applicationFontFamilies(loadedFontID);
  const std::string family = families.isEmpty() ? std::string() : families.first().toUtf8().toStdString();
  file.close();
  // Failures are not remembered, so a later call tries the file again.
  if (!family.empty())
    map_font_family[fontFileName] = family;
  return family;
}

}  // namespace client_updater
