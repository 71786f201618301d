#include "vonmir_ui/ui/screenshot/paint_controller.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

// Qt Widgets exports it without a public header.
void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly, int transposed);

namespace client_zell {

namespace {

const int kArrowPenWidth = 2;
const int kArrowHeadSize = 8;
const int kBlurRadius = 50;
const QColor kFrameColor(51, 153, 255);
const QColor kShadeColor(0, 0, 0, 90);

QRect Grown(const QRect& r, int by) {
  return r.adjusted(-by, -by, by, by);
}

// Edge pixels repeated `pad` deep on every side, so a blur near the border stays opaque.
QImage PaddedByEdges(const QImage& img, int pad) {
  const int w = img.width();
  const int h = img.height();
  QImage out(w + 2 * pad, h + 2 * pad, QImage::Format_ARGB32);
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QRect(pad, pad, w, h), img);
  p.drawImage(QRect(0, pad, pad, h), img, QRect(0, 0, 1, h));
  p.drawImage(QRect(pad + w, pad, pad, h), img, QRect(w - 1, 0, 1, h));
  p.drawImage(QRect(pad, 0, w, pad), img, QRect(0, 0, w, 1));
  p.drawImage(QRect(pad, pad + h, w, pad), img, QRect(0, h - 1, w, 1));
  p.fillRect(QRect(0, 0, pad, pad), img.pixelColor(0, 0));
  p.fillRect(QRect(pad + w, 0, pad, pad), img.pixelColor(w - 1, 0));
  p.fillRect(QRect(0, pad + h, pad, pad), img.pixelColor(0, h - 1));
  p.fillRect(QRect(pad + w, pad + h, pad, pad), img.pixelColor(w - 1, h - 1));
  return out;
}

QImage BlurredTexture(const QImage& img) {
  if (img.isNull())
    return QImage();
  // The blur's tail reaches past its radius: twice of it keeps the cut-back texture opaque.
  const int pad = 2 * kBlurRadius;
  QImage padded = PaddedByEdges(img.convertToFormat(QImage::Format_ARGB32), pad);
  QImage blurred(padded.size(), QImage::Format_ARGB32_Premultiplied);
  blurred.fill(Qt::transparent);
  {
    QPainter p(&blurred);
    qt_blurImage(&p, padded, kBlurRadius, false, false, 0);
  }
  // The blur's fixed-point steps leave the alpha a little short of opaque.
  QImage texture = blurred.copy(pad, pad, img.width(), img.height()).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < texture.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(texture.scanLine(y));
    for (int x = 0; x < texture.width(); ++x)
      line[x] |= 0xff000000u;
  }
  return texture;
}

}  // namespace

int GetDevicePixelRatioSize(int x) {
  return x;
}

PaintTool::~PaintTool() = default;

QRect PaintTool::dirtyRect(const QRect& paint_rect, int pen_width) {
  const QRect grown = Grown(paint_rect, pen_width / 2 + 2);
  const QRect result = grown.united(last_rect_);
  last_rect_ = grown;
  return result;
}

void PaintTool::setSize(const QSize& size) {
  pixmap_ = QImage(size, QImage::Format_ARGB32);
  pixmap_.fill(QColor(0, 0, 0, 0));
}

QRect RectPaintTool::setBeginPoint(const QPoint& p) {
  press_pos_ = p;
  return paint(p);
}

QRect RectPaintTool::appendMovePoint(const QPoint& p) {
  return paint(p);
}

QRect RectPaintTool::setEndPoint(const QPoint& p) {
  return paint(p);
}

QRect RectPaintTool::clearAndSpan(const QPoint& p) {
  pixmap_.fill(QColor(0, 0, 0, 0));
  return QRect(press_pos_, p).normalized();
}

QRect RectPaintTool::paint(const QPoint& p) {
  const QRect shape = clearAndSpan(p);
  QPainter painter(&pixmap_);
  painter.setPen(ctl_->getPen());
  painter.drawLine(press_pos_.x(), press_pos_.y(), p.x(), press_pos_.y());
  painter.drawLine(p.x(), press_pos_.y(), p.x(), p.y());
  painter.drawLine(p.x(), p.y(), press_pos_.x(), p.y());
  painter.drawLine(press_pos_.x(), p.y(), press_pos_.x(), press_pos_.y());
  return dirtyRect(shape, ctl_->getPen().width());
}

QRect CirclePaintTool::paint(const QPoint& p) {
  const QRect shape = clearAndSpan(p);
  QPainter painter(&pixmap_);
  painter.setPen(ctl_->getPen());
  painter.drawEllipse(shape);
  return dirtyRect(shape, ctl_->getPen().width());
}

QVector2D ArrowPaintTool::getPerpendicular(const QVector2D& line) {
  return QVector2D(line.y(), -line.x()).normalized();
}

QRect ArrowPaintTool::paint(const QPoint& p) {
  const QRect shape = clearAndSpan(p);
  QPainter painter(&pixmap_);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QColor color = ctl_->getPen().color();
  painter.setPen(QPen(color, GetDevicePixelRatioSize(kArrowPenWidth)));
  const qreal h = GetDevicePixelRatioSize(kArrowHeadSize);
  const QVector2D tip(p);
  const QVector2D d = QVector2D(press_pos_) - tip;
  const QVector2D n = d.normalized();
  const QVector2D q = getPerpendicular(d);
  const QVector2D base = tip + n * h;
  const QVector2D p1 = base + q * (h / 2);
  const QVector2D p2 = base - q * (h / 2);
  QPainterPath head;
  head.moveTo(p1.toPointF());
  head.lineTo(p2.toPointF());
  head.lineTo(tip.toPointF());
  head.closeSubpath();
  painter.fillPath(head, QBrush(color));
  painter.drawLine(QPointF(press_pos_), base.toPointF());
  return dirtyRect(shape, static_cast<int>(painter.pen().widthF() + h));
}

QRect FreePaintTool::setBeginPoint(const QPoint& p) {
  press_pos_ = p;
  last_pos_ = p;
  pixmap_.fill(QColor(0, 0, 0, 0));
  return paint(last_pos_, p);
}

QRect FreePaintTool::appendMovePoint(const QPoint& p) {
  return paint(last_pos_, p);
}

QRect FreePaintTool::setEndPoint(const QPoint& p) {
  return paint(last_pos_, p);
}

QPen FreePaintTool::strokePen() const {
  QPen pen = ctl_->getPen();
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

QPen MaskPaintTool::strokePen() const {
  QPen pen = FreePaintTool::strokePen();
  pen.setBrush(ctl_->getMaskBrush());
  return pen;
}

QRect FreePaintTool::paint(const QPoint& from, const QPoint& to) {
  const QPen pen = strokePen();
  {
    QPainter painter(&pixmap_);
    painter.setPen(pen);
    // Qt draws nothing for a zero-length line; a click leaves the cap's round dot.
    if (from == to)
      painter.drawPoint(from);
    else
      painter.drawLine(from, to);
  }
  last_rect_ = last_rect_.united(Grown(QRect(from, to).normalized(), pen.width() / 2 + 2));
  last_pos_ = to;
  return last_rect_;
}

void PixmapPump::addOne(const QImage& image) {
  backup_queue.clear();
  cache_queue.push_back(image);
  if (static_cast<int>(cache_queue.size()) > kMaxCacheCount)
    mergeCache();
}

// Only the two oldest fold together, so every later undo still removes exactly one annotation.
void PixmapPump::mergeCache() {
  if (cache_queue.size() < 2)
    return;
  QImage merged = cache_queue.front();
  cache_queue.pop_front();
  {
    QPainter painter(&merged);
    painter.drawImage(0, 0, cache_queue.front());
  }
  cache_queue.front() = merged;
}

void PixmapPump::removeOne() {
  if (cache_queue.empty())
    return;
  backup_queue.push_back(cache_queue.back());
  cache_queue.pop_back();
}

void PixmapPump::readdOne() {
  if (backup_queue.empty())
    return;
  cache_queue.push_back(backup_queue.back());
  backup_queue.pop_back();
}

void PixmapPump::clear() {
  cache_queue.clear();
  backup_queue.clear();
}

PaintController::PaintController(QWidget* parent) : QObject(parent), w_(parent), pixmap_pump_(new PixmapPump) {
  paint_tools_ = {new RectPaintTool, new CirclePaintTool, new ArrowPaintTool,
                  new FreePaintTool, new RectPaintTool,   new MaskPaintTool};
  for (PaintTool* tool : paint_tools_)
    tool->SetPaintController(this);
}

PaintController::~PaintController() {
  delete pixmap_pump_;
  for (PaintTool* tool : paint_tools_)
    delete tool;
}

void PaintController::setToolType(ToolType type) {
  if (type <= DrawMask)
    tool_type_ = type;
}

void PaintController::setBackgroundImage(const QImage& img) {
  background_img = img.convertToFormat(QImage::Format_ARGB32);
  painter_img_cache = background_img;
  painter_img = background_img;
  for (PaintTool* tool : paint_tools_)
    tool->setSize(img.size());
  brush_.setTextureImage(BlurredTexture(background_img));
}

void PaintController::drawLayer(const QRect& dirty) {
  QPainter painter(&painter_img);
  painter.drawImage(dirty, currentTool()->toPixmap(), dirty);
}

void PaintController::setBeginPoint(const QPoint& p) {
  painter_img_cache = painter_img;
  const QRect dirty = currentTool()->setBeginPoint(p);
  drawLayer(dirty);
  if (w_)
    w_->update(dirty);
}

void PaintController::appendMovePoint(const QPoint& p) {
  const QRect dirty = currentTool()->appendMovePoint(p);
  painter_img = painter_img_cache;
  drawLayer(dirty);
  if (w_)
    w_->update();
}

void PaintController::setEndPoint(const QPoint& p) {
  const QRect dirty = currentTool()->setEndPoint(p);
  painter_img = painter_img_cache;
  drawLayer(dirty);
  pixmap_pump_->addOne(currentTool()->toPixmap().copy());
  if (w_)
    w_->update(dirty);
  painter_img_cache = painter_img;
}

void PaintController::embedText(const QPoint& pos, const QImage& text) {
  QImage layer(background_img.size(), QImage::Format_ARGB32);
  layer.fill(QColor(0, 0, 0, 0));
  const QRect dirty_rect(pos, text.size());
  {
    QPainter painter(&layer);
    painter.drawImage(dirty_rect, text);
  }
  pixmap_pump_->addOne(layer);
  {
    QPainter painter(&painter_img);
    painter.drawImage(dirty_rect, layer, dirty_rect);
  }
  painter_img_cache = painter_img;
  if (w_)
    w_->update(dirty_rect);
}

void PaintController::rebuild() {
  painter_img = background_img;
  if (!painter_img.isNull()) {
    QPainter painter(&painter_img);
    for (const QImage& layer : pixmap_pump_->cache_queue)
      painter.drawImage(0, 0, layer);
  }
  painter_img_cache = painter_img;
}

void PaintController::undo() {
  pixmap_pump_->removeOne();
  rebuild();
}

void PaintController::redo() {
  pixmap_pump_->readdOne();
  rebuild();
}

void PaintController::reset() {
  tool_type_ = DrawRect;
  pixmap_pump_->clear();
  background_img = QImage();
  painter_img_cache = QImage();
  painter_img = QImage();
}

void PaintController::paintContent(QPainter* painter, const QRect& /*r*/, const QRect& dirty_rect) {
  if (!painter_img.isNull())
    painter->drawImage(dirty_rect, painter_img, dirty_rect);
}

void PaintController::DrawRoundedPointRect(QPainter* painter, const QRect& rect) {
  painter->save();
  const QRect inner = rect.adjusted(1, 1, -1, -1);
  const int l = inner.left();
  const int t = inner.top();
  const int r = inner.right();
  const int b = inner.bottom();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(QPen(kFrameColor, 1));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(QRect(QPoint(l, t), QPoint(r - 1, b - 1)));
  const int cx = l + (r - l + 1) / 2;
  const int cy = t + (b - t + 1) / 2;
  const int xs[3] = {l - 1, cx - 1, r};
  const int ys[3] = {t - 1, cy - 1, b};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (row == 1 && col == 1)
        continue;
      painter->fillRect(QRect(xs[col], ys[row], 3, 3), kFrameColor);
    }
  }
  painter->restore();
}

void PaintController::DrawLockRect(QPainter* painter, const QRect& lock_rect, const QRect& rect) {
  painter->save();
  if (lock_rect.right() >= lock_rect.left() && lock_rect.bottom() >= lock_rect.top()) {
    const int w = rect.right() - rect.left();
    const int h = rect.bottom() - rect.top();
    auto band = [painter](int l, int t, int r, int b) {
      if (r >= l && b >= t)
        painter->fillRect(QRect(QPoint(l, t), QPoint(r, b)), kShadeColor);
    };
    band(0, 0, w, lock_rect.top() - 1);
    band(0, lock_rect.top(), lock_rect.left() - 1, lock_rect.bottom());
    band(lock_rect.right() + 1, lock_rect.top(), w, lock_rect.bottom());
    band(0, lock_rect.bottom() + 1, w, h);
    DrawRoundedPointRect(painter, lock_rect);
  } else {
    painter->fillRect(rect, kShadeColor);
  }
  painter->restore();
}

}  // namespace client_zell
