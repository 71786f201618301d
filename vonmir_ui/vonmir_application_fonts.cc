// The application fonts of VonmirApplication; the rest of the class lives with the client shell.
#include <map>

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/application/app_context.h"
#include "vonmir_ui/vonmir_application.h"

namespace client_zell {

void VonmirApplication::InitFonts() {
  InitFontsFrom(biz::AppContext::Instance().app_resources_path().Append("fonts"));
}

// A load that fails leaves its own field empty and the others still run, so one missing file costs
// one family. The regular family must be loaded before the QFont is built, since that font becomes
// the default of the whole application.
void VonmirApplication::InitFontsFrom(const base::FilePath& dir) {
  family_icon_font_ = LoadFontFamilyFromFiles(dir.Append("iconfont.ttf").value());
  family_pzicon_font_ = LoadFontFamilyFromFiles(dir.Append("pziconfont.ttf").value());
  family_kmrpicon_font_ = LoadFontFamilyFromFiles(dir.Append("kmrpiconfont.ttf").value());
  family_newicon_font_ = LoadFontFamilyFromFiles(dir.Append("newiconfont.ttf").value());
  family_regular_font_ = LoadFontFamilyFromFiles(dir.Append("regular.otf").value());
  family_public_icon_font_ = LoadFontFamilyFromFiles(dir.Append("public_iconfont.ttf").value());
  QFont font;
  font.setFamily(QString::fromStdString(family_regular_font_));
  QApplication::setFont(font);
}

std::string LoadFontFamilyFromFiles(const std::string& path) {
  static std::map<std::string, std::string> families;
  auto found = families.find(path);
  // Reading a known path again would add a second copy of the font to Qt's database, so the
  // remembered family is returned before the file is touched.
  if (found != families.end())
    return found->second;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    LOG(ERROR) << "Open font file error";
    return std::string();
  }
  int id = QFontDatabase::addApplicationFontFromData(file.readAll());
  // Qt gives id -1 for data it cannot use, and the family list of that id is empty; such a file
  // therefore ends as an empty family, which stays out of the map.
  QStringList names = QFontDatabase::applicationFontFamilies(id);
  std::string family = names.isEmpty() ? std::string() : names.first().toStdString();
  if (!family.empty())
    families[path] = family;
  return family;
}

}  // namespace client_zell
