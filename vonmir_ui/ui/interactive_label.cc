/*
 * Two labels that react to the mouse: one reports a full click, the other opens the links in its
 * text. A link takes one of two routes, chosen by OpensThroughTheShell(): mouseReleaseEvent()
 * opens the hovered link through the OS shell, and openByDesktop() handles Qt's linkActivated
 * everywhere else. Both end in sayNotOpened() on failure.
 */
#include "vonmir_ui/ui/interactive_label.h"

#include <utility>

#include <QMouseEvent>

#include "biz/biz_others/i18n_manager.h"
#include "utility/os_shell.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui_base/base_view.h"

namespace client_zell {

namespace {

// This hook and the two below are shared by all labels in the process; an empty one means the real
// system call is used.
EasyClickLabel::OsInfoReader& InfoReader() {
  static EasyClickLabel::OsInfoReader reader;
  return reader;
}

EasyClickLabel::LinkOpener& Opener() {
  static EasyClickLabel::LinkOpener opener;
  return opener;
}

EasyClickLabel::LinkOpener& DesktopOpener() {
  static EasyClickLabel::LinkOpener opener;
  return opener;
}

// Only there does Qt's own link opening fail to reach the desktop: the OS shell's opener opens links.
bool OpensThroughTheShell() {
  utility::OsInfo info;
  if (InfoReader())
    InfoReader()(info);
  else
    utility::OsShell::GetOsInfo(info);
  // Both must match: Kylin on another processor takes the desktop route.
  return info.name == "kylin" && info.machine_code == "mips64el";
}

}  // namespace

ZVInteractiveLabel::ZVInteractiveLabel(QWidget* parent) : QLabel(parent) {}

// Any mouse button counts as a press.
void ZVInteractiveLabel::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  press_ = true;
}

void ZVInteractiveLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (!press_)
    return;
  // Cleared before the signal, and also when the release falls outside the label, which cancels
  // the click.
  press_ = false;
  if (rect().contains(event->localPos().toPoint()))
    emit clicked();
}

EasyClickLabel::EasyClickLabel(QWidget* parent) : QLabel(parent) {
  // Qt sends an empty string when the pointer leaves a link, so current_link_ is empty away from
  // links.
  connect(this, &QLabel::linkHovered, this, [this](const QString& link) { current_link_ = link; });
  connect(this, &QLabel::linkActivated, this, &EasyClickLabel::openByDesktop);
}

void EasyClickLabel::SetSystemHooks(OsInfoReader reader, LinkOpener opener, LinkOpener desktop) {
  InfoReader() = std::move(reader);
  Opener() = std::move(opener);
  DesktopOpener() = std::move(desktop);
}

void EasyClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // The opposite test to the one in openByDesktop(), so one click does not open a link twice.
  if (current_link_.isEmpty() || !OpensThroughTheShell())
    return;
  std::string link = current_link_.toUtf8().toStdString();
  const bool opened = Opener() ? Opener()(link) : utility::OsShell::ShellStartOpenFile(link);
  if (!opened)
    sayNotOpened(link);
}

void EasyClickLabel::openByDesktop(const QString& link) {
  if (OpensThroughTheShell())
    return;
  const std::string text = link.toUtf8().toStdString();
  // Not Qt's own opening: the program it starts would get the client's descriptors.
  const bool opened = DesktopOpener() ? DesktopOpener()(text) : utility::OsShell::ShellStartOpenUrl(text);
  if (!opened)
    sayNotOpened(text);
}

void EasyClickLabel::sayNotOpened(const std::string& link) {
  // With the address, for the user to take to a browser.
  ViewHelper::ShowViewToast(window(), biz::I18NManager::Instance().GetLocalizedString("pc_link_open_no_program") + link,
                            ToastUI::MessageError);
}

}  // namespace client_zell
