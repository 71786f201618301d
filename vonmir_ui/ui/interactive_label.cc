#include "vonmir_ui/ui/interactive_label.h"

#include <utility>

#include <QMouseEvent>

#include "utility/os_shell.h"

namespace client_zell {

namespace {

EasyClickLabel::OsInfoReader& InfoReader() {
  static EasyClickLabel::OsInfoReader reader;
  return reader;
}

EasyClickLabel::LinkOpener& Opener() {
  static EasyClickLabel::LinkOpener opener;
  return opener;
}

}  // namespace

ZVInteractiveLabel::ZVInteractiveLabel(QWidget* parent) : QLabel(parent) {}

void ZVInteractiveLabel::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  press_ = true;
}

void ZVInteractiveLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (!press_)
    return;
  press_ = false;
  if (rect().contains(event->localPos().toPoint()))
    emit clicked();
}

EasyClickLabel::EasyClickLabel(QWidget* parent) : QLabel(parent) {
  connect(this, &QLabel::linkHovered, this, [this](const QString& link) { current_link_ = link; });
}

void EasyClickLabel::SetSystemHooks(OsInfoReader reader, LinkOpener opener) {
  InfoReader() = std::move(reader);
  Opener() = std::move(opener);
}

void EasyClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  utility::OsInfo info;
  if (InfoReader())
    InfoReader()(info);
  else
    utility::OsShell::GetOsInfo(info);
  // Only there does Qt's own link opening fail to reach the desktop.
  if (info.name != "kylin" || info.machine_code != "mips64el" || current_link_.isEmpty())
    return;
  std::string link = current_link_.toUtf8().toStdString();
  if (Opener())
    Opener()(link);
  else
    utility::OsShell::ShellStartOpenFile(link);
}

}  // namespace client_zell
