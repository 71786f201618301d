/*
 * Gives the windows their shared fonts, icons, toasts and small widget helpers. The icon functions
 * turn a textual code into one character with IconFontText and paint it in GlyphIcon, using a font
 * whose family VonmirApplication supplies. Most toasts become a map that is sent as an event to
 * the view found at a path, while ShowViewToast puts one directly on a widget. Icon fonts are
 * sized in pixels, and GlyphIcon depends on that.
 */
#include "vonmir_ui/ui_base/base_view.h"

#include <memory>

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QTextOption>
#include <QToolButton>
#include <QWidget>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/vonmir_application.h"

namespace client_zell {

// This sheet and the next differ only in the text colour under the pointer: blue here, near black
// there.
const QString g_button_style =
    "QToolButton{border:none;background-color:#FFFFFF;color:#565A5F;}QToolButton:hover "
    "{background-color:#E5E5E5;color:#3296FA;}QToolTip{background-color:black;color:white;}";
const QString g_button_sub_style =
    "QToolButton{border:none;background-color:#FFFFFF;color:#565A5F;}QToolButton:hover "
    "{background-color:#E5E5E5;color:#1F1F1F;}QToolTip{background-color:black;color:white;}";

namespace {

// Paths are looked up again for each toast or switch, so no pointer to a view is kept that could
// outlive it.
const char kMainViewPath[] = "MainView";
const char kLoginViewPath[] = "LoginView";
const char kWorkbenchViewPath[] = "MainView.WorkbenchView";

QFont FamilyFont(const std::string& family, int pixSize) {
  // Empty before the fonts are loaded: Qt would then draw with whichever installed font matches best.
  if (family.empty()) {
    // One flag for the whole process: the first early request is logged, whichever font it was
    // for, and later ones are silent.
    static bool told = false;
    if (!told)
      LOG(ERROR) << "FamilyFont: a font asked for before the client's fonts are loaded";
    told = true;
  }
  // The -1 values leave point size and weight at Qt's defaults; the size that counts is set in
  // pixels below.
  QFont font(QString::fromStdString(family), -1, -1, false);
  font.setStyleStrategy(QFont::PreferQuality);
  font.setPixelSize(pixSize);
  return font;
}

// Takes only the family from the application's font. Sizes in points follow the screen's
// resolution, unlike the pixel sizes elsewhere here.
QFont ApplicationFontInPoints(int points, int weight) {
  QFont font(QApplication::font().family(), points, weight, false);
  return font;
}

// The icon font's own glyph or nothing: with font merging, a code the icon font lacks (the null character of a code
// that does not read, above all) is drawn from whichever installed font has it.
QIcon GlyphIcon(QFont font, QColor color, const std::string& icon_text) {
  // Added to the flags the font already has, so PreferQuality stays. The font is a copy, and the
  // caller's is not changed.
  font.setStyleStrategy(static_cast<QFont::StyleStrategy>(font.styleStrategy() | QFont::NoFontMerging));
  // Needs a font sized in pixels: one sized in points reports -1 here.
  int size = font.pixelSize();
  QPixmap pixmap(size, size);
  // A new pixmap's contents are undefined. Filled this way, a missing glyph gives a transparent
  // icon of the full size, and a button keeps its layout.
  pixmap.fill(Qt::transparent);
  const QChar glyph = IconFontText(icon_text);
  if (QFontMetrics(font).inFont(glyph)) {
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(pixmap.rect()), QString(glyph), QTextOption());
    painter.end();
  }
  return QIcon(pixmap);
}

Variant ToastMap(const std::string& content, int type) {
  Variant::Map toast;
  toast["messageType"] = Variant(static_cast<long>(type));
  toast["message"] = Variant(content);
  return Variant(toast);
}

// Looked up twice, as a window may go while the map is built.
void NotifyToast(const char* path, const Variant& toast) {
  if (!View::getViewFromPath(path))
    return;
  auto value = std::make_shared<Variant>(toast);
  if (View* view = View::getViewFromPath(path))
    view->notify(base_event::kViewEventShowToast, value);
}

}  // namespace

// The family is read at each call. A font made before loading keeps its empty family, so widgets
// set up that early do not pick up the right one later.
QFont GetFontIcon(int pixSize) {
  return FamilyFont(VonmirApplication::Instance().family_icon_font(), pixSize);
}

QFont GetFontPzIcon(int pixSize) {
  return FamilyFont(VonmirApplication::Instance().family_pzicon_font(), pixSize);
}

QFont GetFontKmrpIcon(int pixSize) {
  return FamilyFont(VonmirApplication::Instance().family_kmrpicon_font(), pixSize);
}

QFont GetFontNewIcon(int pixSize) {
  return FamilyFont(VonmirApplication::Instance().family_newicon_font(), pixSize);
}

QFont GetFontRegular(int pixSize) {
  return FamilyFont(VonmirApplication::Instance().family_regular_font(), pixSize);
}

QFont GetFontPublic(int pixSize) {
  return FamilyFont(VonmirApplication::Instance().family_publicicon_font(), pixSize);
}

QFont GetTitleFont() {
  return ApplicationFontInPoints(13, QFont::Medium);
}

QFont GetBodyFont() {
  return ApplicationFontInPoints(14, QFont::Normal);
}

QFont GetAssistFont() {
  return ApplicationFontInPoints(12, QFont::Normal);
}

// Starts from the whole application font, so its family and other traits carry over. The pixel
// size replaces a size in points.
QFont getFontInPx(int pixels, bool bold) {
  QFont font = QApplication::font();
  font.setPixelSize(pixels);
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  return font;
}

// For 14 and bold this gives "font-size: 14px;font-weight: bold;". Without bold no weight is
// written, so one set by another rule still holds.
QString getFontQss(int pixels, bool bold) {
  QString qss = QString("font-size: %1px;").arg(pixels);
  if (bold)
    qss += "font-weight: bold;";
  return qss;
}

// Measures with the widget's current font and leaves out margins and padding, so a font set later
// needs a new measurement.
int getTextContentWidthInWidget(const QWidget* widget, const QString& text) {
  return QFontMetrics(widget->font()).horizontalAdvance(text);
}

// Reads the hex digits between the first x and the next semicolon, or the end of the text. In
// "&#xe612;" the x is at 2 and the semicolon at 7, so four digits are taken and the result is
// U+E612. Text without an x leaves no digits, which does not parse and gives the null character.
const QChar IconFontText(const std::string& icon_text) {
  size_t x = icon_text.find_first_of("xX");
  std::string digits;
  if (x != std::string::npos) {
    size_t end = icon_text.find(';', x + 1);
    digits = icon_text.substr(x + 1, end == std::string::npos ? std::string::npos : end - x - 1);
  }
  uint32_t code = 0;
  if (!base::HexStringToUInt(digits, &code))
    return QChar(0);
  // A QChar is a single UTF-16 unit, so only the low 16 bits are kept.
  return QChar(static_cast<ushort>(code & 0xFFFF));
}

// Only the character comes back; the font that has the glyph must be set on whatever draws it.
const QChar NewIconFontText(int size, QColor color, const std::string& icon_text) {
  return IconFontText(icon_text);
}

const QChar PublicIconFontText(int size, QColor color, const std::string& icon_text) {
  return IconFontText(icon_text);
}

// The size serves both as the font's pixel size and as the side of the square icon.
QIcon IconFontToIcon(int size, QColor color, const std::string& icon_text) {
  return GlyphIcon(GetFontIcon(size), color, icon_text);
}

QIcon KmrpIconFontToIcon(int size, QColor color, const std::string& icon_text) {
  return GlyphIcon(GetFontKmrpIcon(size), color, icon_text);
}

QIcon PZIconFontToIcon(int size, QColor color, const std::string& icon_text) {
  return GlyphIcon(GetFontPzIcon(size), color, icon_text);
}

QIcon NewIconFontToIcon(int size, QColor color, const std::string& icon_text) {
  return GlyphIcon(GetFontNewIcon(size), color, icon_text);
}

QIcon PublicIconFontToIcon(int size, QColor color, const std::string& icon_text) {
  return GlyphIcon(GetFontPublic(size), color, icon_text);
}

// If no view is registered at the path, the toast is dropped without a word to the caller.
void ViewHelper::ShowMainViewToast(const std::string& content, int type) {
  NotifyToast(kMainViewPath, ToastMap(content, type));
}

void ViewHelper::ShowLoginViewToast(const std::string& content, int type) {
  NotifyToast(kLoginViewPath, ToastMap(content, type));
}

void ViewHelper::ShowWorkViewToast(const std::string& content, int type, int64_t duration, int64_t delay) {
  // The two delays are added to the common map before it is sent; the other toasts go without
  // these keys.
  Variant toast = ToastMap(content, type);
  toast["hide_delay_ms"] = Variant(static_cast<long>(duration));
  toast["show_delay_ms"] = Variant(static_cast<long>(delay));
  NotifyToast(kWorkbenchViewPath, toast);
}

// Needs no registered view. Each call makes a toast of its own, which is deleted when it closes or
// together with its parent.
void ViewHelper::ShowViewToast(QWidget* parent, const std::string& content, int type) {
  auto* toast = new ToastUI(parent);
  toast->showToast(std::make_shared<Variant>(ToastMap(content, type)));
  // Only now: showing first closes whatever the toast showed before, which would delete it unseen.
  toast->setAttribute(Qt::WA_DeleteOnClose);
}

// Without a login view nothing happens, and the request is not kept for one created later.
void ViewHelper::SwitchToLoginView() {
  auto target =
      std::make_shared<Variant>(Variant::Map{{"target", Variant(static_cast<int64_t>(login_view::kViewTypeLogin))}});
  if (View* view = View::getViewFromPath(kLoginViewPath))
    view->notify(login_view::kViewEventSwitchView, target);
}

// The parent owns the button; with a null parent that falls to the caller.
QToolButton* ViewHelper::newToolButton(const QString& text, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  return button;
}

// Null entries are skipped here and in the helpers below, so a list may name widgets that were not
// built.
void ViewHelper::batSetFixWidth(QVector<QWidget*> widgets, int width) {
  for (QWidget* widget : widgets) {
    if (widget)
      widget->setFixedWidth(width);
  }
}

void ViewHelper::batSetFixHeight(QVector<QWidget*> widgets, int height) {
  for (QWidget* widget : widgets) {
    if (widget)
      widget->setFixedHeight(height);
  }
}

void ViewHelper::batSetCursor(QVector<QWidget*> widgets, const QCursor& cursor) {
  for (QWidget* widget : widgets) {
    if (widget)
      widget->setCursor(cursor);
  }
}

// One name for several widgets lets a single "#name" style rule cover them, but a search by that
// name no longer picks out one widget.
void ViewHelper::groupWidgetIds(QVector<QWidget*> widgets, const QString& id_name) {
  for (QWidget* widget : widgets) {
    if (widget)
      widget->setObjectName(id_name);
  }
}

}  // namespace client_zell
