// The profile card's watermark: rows of the user's name and a custom text, slanted, over the whole card.
#include <algorithm>
#include <cmath>
#include <string>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "biz/login/guard_manager.h"
#include "biz/login/water_mark_config.h"
#include "vonmir_ui/ui/easy_func.h"

namespace client_zell {

namespace {

constexpr char kProfilePage[] = "contactDetail";
constexpr int kContentCustom = 0;
constexpr int kContentUserName = 1;
constexpr int kContentAccount = 2;
// The limits of the slanted rows, in single precision: the sine of 10 and the tangent of 5 degrees.
constexpr float kSin10 = 0.17364817766693033f;
constexpr float kTan5 = 0.08748866352592401f;
constexpr qreal kSlantDegrees = -10.0;

const QColor& WatermarkColor(int index) {
  static const QColor watermark_color[] = {QColor("red"), QColor("black"), QColor("blue")};
  // Indices outside the table take the first entry.
  return watermark_color[index >= 0 && index < 3 ? index : 0];
}

int WatermarkFontSize(int index) {
  static const int font_size[] = {14, 14, 14};
  return font_size[index >= 0 && index < 3 ? index : 0];
}

bool Holds(const std::vector<int32_t>& types, int type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// The profile card's entry among the target pages decides; a value that is no decimal integer counts as off.
bool ProfilePageOn(const biz::WaterMarkConfig& config) {
  for (const biz::TargetPageConfig& page : config.targetPages) {
    if (page.name != kProfilePage)
      continue;
    bool ok = false;
    const int value = QString::fromStdString(page.value).toInt(&ok, 10);
    return ok && value != 0;
  }
  return false;
}

// An unreadable transparency counts as none; the result stays a valid alpha.
qreal Opacity(const std::string& diaphaneity) {
  bool ok = false;
  const double percent = QString::fromStdString(diaphaneity).trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(percent))
    return 1.0;
  return std::min(1.0, std::max(0.0, 1.0 - percent / 100.0));
}

}  // namespace

std::vector<WatermarkText> LayoutWatermarkTexts(int width, int height, bool dense, int name_width, int custom_width) {
  std::vector<WatermarkText> texts;
  const int gap = dense ? 80 : 200;
  const int indent = dense ? 120 : 180;
  const int last_y = static_cast<int>(static_cast<float>(width) * kSin10 + static_cast<float>(height));
  int y = -gap / 2 - 20;
  if (y > last_y)
    return texts;
  for (int row = 0;; ++row) {
    y += gap;
    const int x0 = row % 2 ? indent : 0;
    if (x0 <= width) {
      int x = x0;
      bool custom = false;
      do {
        texts.push_back({x, y, custom});
        x += gap + (custom ? custom_width : name_width);
        custom = !custom;
      } while (x <= width);
    }
    // The slant lifts the left end of lower rows into view: they reach further left.
    const int left_end = static_cast<int>(static_cast<float>(y) * -kTan5);
    int x = x0;
    bool custom = true;
    do {
      x -= gap + (custom ? custom_width : name_width);
      texts.push_back({x, y, custom});
      custom = !custom;
    } while (x > left_end);
    if (y > last_y)
      break;
  }
  return texts;
}

QPixmap ProfileWatermarkPixmap(const biz::WaterMarkConfig& config, int width, int height) {
  if (width <= 0 || height <= 0 || config.watermarkStatus == 0 || !ProfilePageOn(config))
    return QPixmap();
  QPixmap pixmap(width, height);
  pixmap.fill(QColor(0, 0, 0, 0));

  std::string name;
  if (Holds(config.contentType, kContentUserName))
    name = config.userName;
  if (Holds(config.contentType, kContentAccount))
    name += (name.empty() ? "" : " ") + config.account;
  QString name_text = QString::fromStdString(name);
  QString custom_text =
      Holds(config.contentType, kContentCustom) ? QString::fromStdString(config.contentCustom) : QString();
  if (name_text.isEmpty() && custom_text.isEmpty())
    return pixmap;
  if (name_text.isEmpty())
    name_text = custom_text;
  if (custom_text.isEmpty())
    custom_text = name_text;

  QColor color = WatermarkColor(config.fontColor);
  color.setAlphaF(Opacity(config.fontDiaphaneity));
  QFont font;
  font.setPixelSize(WatermarkFontSize(config.fontSize));
  font.setWeight(config.fontStyle > 0 ? QFont::Bold : QFont::Normal);

  QPainter painter(&pixmap);
  painter.rotate(kSlantDegrees);
  painter.setPen(color);
  painter.setFont(font);
  const QFontMetrics metrics = painter.fontMetrics();
  const int name_width = metrics.horizontalAdvance(name_text);
  const int custom_width = metrics.horizontalAdvance(custom_text);
  for (const WatermarkText& text :
       LayoutWatermarkTexts(width, height, config.watermarkShowDensity != 0, name_width, custom_width))
    painter.drawText(text.x, text.y, text.custom ? custom_text : name_text);
  painter.end();
  return pixmap;
}

QPixmap generateProfileWatermarkPixmap(int width, int height) {
  if (width <= 0 || height <= 0)
    return QPixmap();
  QPixmap pixmap;
  // The settings are answered before the call returns; whether they came from the server yet does not matter.
  biz::GuardManager::Instance().GetWatermarkConfig([&pixmap, width, height](bool, const biz::WaterMarkConfig& config) {
    pixmap = ProfileWatermarkPixmap(config, width, height);
  });
  return pixmap;
}

}  // namespace client_zell
