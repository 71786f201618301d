// What every screen shares on the Qt side: the fonts the client ships and its fixed text fonts, icon-font
// glyphs ("&#xe6f2;") as characters and icons, toasts sent to a window by view path, and batch setters for
// lists of widgets. GetInfo and the default toast of Qt views are with the Qt base views (base_router.h).
// UI thread only.
#ifndef VONMIR_UI_UI_BASE_BASE_VIEW_H_
#define VONMIR_UI_UI_BASE_BASE_VIEW_H_

#include <cstdint>
#include <string>

#include <QChar>
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QVector>

#include "vonmir_mvvm/ui_base/base_router.h"

class QToolButton;
class QWidget;

namespace client_zell {

// The flat tool buttons of the chat toolbar and the side panels.
extern const QString g_button_style;
// The same with a dark hover text.
extern const QString g_button_sub_style;

// The families VonmirApplication registered, at a pixel size, preferring quality.
QFont GetFontIcon(int pixSize);
QFont GetFontPzIcon(int pixSize);
QFont GetFontKmrpIcon(int pixSize);
QFont GetFontNewIcon(int pixSize);
QFont GetFontRegular(int pixSize);
QFont GetFontPublic(int pixSize);

// The application font's family, in points: title 13 medium, body 14 and assist 12 normal.
QFont GetTitleFont();
QFont GetBodyFont();
QFont GetAssistFont();
// The application font at a pixel size, bold or normal.
QFont getFontInPx(int pixels, bool bold);
QString getFontQss(int pixels, bool bold);
int getTextContentWidthInWidget(const QWidget* widget, const QString& text);

// The character a glyph code names: the hexadecimal digits after the first "x" up to ";" (or the end), low 16
// bits; 0 when they do not read.
const QChar IconFontText(const std::string& icon_text);
// The same; `size` and `color` are not used.
const QChar NewIconFontText(int size, QColor color, const std::string& icon_text);
const QChar PublicIconFontText(int size, QColor color, const std::string& icon_text);

// A size x size transparent icon with the glyph drawn at its top left in `color`, in one font each.
QIcon IconFontToIcon(int size, QColor color, const std::string& icon_text);
QIcon KmrpIconFontToIcon(int size, QColor color, const std::string& icon_text);
QIcon PZIconFontToIcon(int size, QColor color, const std::string& icon_text);
QIcon NewIconFontToIcon(int size, QColor color, const std::string& icon_text);
QIcon PublicIconFontToIcon(int size, QColor color, const std::string& icon_text);

class ViewHelper {
 public:
  // A toast over a window, sent as its view event 1007; nothing when the window's view does not exist.
  static void ShowMainViewToast(const std::string& content, int type);
  static void ShowLoginViewToast(const std::string& content, int type);
  // `duration` and `delay` are whole seconds, as the toast reads them.
  static void ShowWorkViewToast(const std::string& content, int type, int64_t duration, int64_t delay);
  // A toast of its own on `parent`, deleted when it closes.
  static void ShowViewToast(QWidget* parent, const std::string& content, int type);
  // Sends the login window back to its password screen.
  static void SwitchToLoginView();

  static QToolButton* newToolButton(const QString& text, QWidget* parent);
  // Each in list order; null entries are skipped.
  static void batSetFixWidth(QVector<QWidget*> widgets, int width);
  static void batSetFixHeight(QVector<QWidget*> widgets, int height);
  static void batSetCursor(QVector<QWidget*> widgets, const QCursor& cursor);
  // One object name for the group, so that one style-sheet selector reaches them all.
  static void groupWidgetIds(QVector<QWidget*> widgets, const QString& id_name);
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_BASE_BASE_VIEW_H_
