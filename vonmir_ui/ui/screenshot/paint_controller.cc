#include "vonmir_ui/ui/screenshot/paint_controller.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

// Qt Widgets exports it without a public header: the blur alone, without halving the picture first.
void qt_blurImage(QImage& blurImage, qreal radius, bool quality, int transposed);

namespace client_zell {

namespace {

const int kArrowPenWidth = 2;
const int kArrowHeadSize = 8;
const int kBlurRadius = 50;
// The blur texture is made in bands of this many rows, so that a stroke begun early waits for its band alone.
const int kBlurBandRows = 512;
// Rows of the halved picture each band blurs beyond its own on either side: past them the blur's tail changes
// no pixel, so bands give the texture a blur of the whole picture gives.
const int kBandOverlap = 2 * kBlurRadius;
// Past the shape's rectangle ink reaches by half the pen, square caps, the arrow's head and antialiasing;
// a layer is cleared this much wider than the shape, so that no ink is ever left behind.
const int kInkMargin = 16;
// Layers from this size on are mapped memory: pages that are never drawn on cost nothing.
const qsizetype kMappedLayerBytes = 1 << 20;
const QColor kFrameColor(51, 153, 255);
const QColor kShadeColor(0, 0, 0, 90);

QRect Grown(const QRect& r, int by) {
  return r.adjusted(-by, -by, by, by);
}

struct Mapping {
  void* data;
  size_t bytes;
};

// A clear 32-bit ARGB picture of `size`.
QImage ClearLayer(const QSize& size) {
  if (size.isEmpty())
    return QImage();
  const qsizetype line = static_cast<qsizetype>(size.width()) * 4;
  const size_t bytes = static_cast<size_t>(line) * static_cast<size_t>(size.height());
  if (bytes >= static_cast<size_t>(kMappedLayerBytes)) {
    // Anonymous pages read as zero, which is a clear pixel, until they are written.
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data != MAP_FAILED) {
      auto* mapping = new Mapping{data, bytes};
      return QImage(
          static_cast<uchar*>(data), size.width(), size.height(), line, QImage::Format_ARGB32,
          [](void* info) {
            auto* m = static_cast<Mapping*>(info);
            munmap(m->data, m->bytes);
            delete m;
          },
          mapping);
    }
  }
  QImage layer(size, QImage::Format_ARGB32);
  layer.fill(0);
  return layer;
}

quint32 Average(quint32 a, quint32 b) {
  return (((a ^ b) & 0xfefefefeu) >> 1) + (a & b);
}

// Rows [first, end) of what the capture in premultiplied form, grown by `pad` on every side with copies of its
// edge pixels, halved by averaging each 2 x 2 block, would be: what blurring the grown picture halves it to
// first, without the grown picture. `source` is 32-bit ARGB.
QImage HalvedGrownRows(const QImage& source, int pad, int first, int end) {
  const int w = source.width();
  const int h = source.height();
  QImage half((w + 2 * pad) / 2, end - first, QImage::Format_ARGB32_Premultiplied);
  auto at = [&](int x, int y) {
    const int sx = std::clamp(x - pad, 0, w - 1);
    const int sy = std::clamp(y - pad, 0, h - 1);
    const QRgb pixel = reinterpret_cast<const QRgb*>(source.constScanLine(sy))[sx];
    // A screen is opaque: premultiplying changes nothing there, and a premultiplied copy would cost its size.
    return qAlpha(pixel) == 255 ? pixel : qPremultiply(pixel);
  };
  for (int y = first; y < end; ++y) {
    auto* line = reinterpret_cast<quint32*>(half.scanLine(y - first));
    for (int x = 0; x < half.width(); ++x) {
      line[x] = Average(Average(at(2 * x, 2 * y), at(2 * x + 1, 2 * y)),
                        Average(at(2 * x, 2 * y + 1), at(2 * x + 1, 2 * y + 1)));
    }
  }
  return half;
}

// Rows [y0, y1) of the capture blurred at kBlurRadius, opaque to its border. The blur's tail reaches past its
// radius, so it runs over the capture grown by twice the radius with its edge pixels; only the capture's part
// of the result is drawn, and the grown picture is never held at full size. `capture` is 32-bit ARGB.
QImage BlurredBand(const QImage& capture, int y0, int y1) {
  const int pad = 2 * kBlurRadius;
  const int half_rows = (capture.height() + 2 * pad) / 2;
  const int first = std::max(0, (y0 + pad) / 2 - 1 - kBandOverlap);
  const int end = std::min(half_rows, (y1 + pad) / 2 + 1 + kBandOverlap);
  QImage half = HalvedGrownRows(capture, pad, first, end);
  qt_blurImage(half, kBlurRadius / 2.0, false, 0);
  QImage band(capture.width(), y1 - y0, QImage::Format_ARGB32_Premultiplied);
  band.fill(Qt::transparent);
  {
    QPainter painter(&band);
    painter.translate(-pad, -pad - y0);
    painter.scale(2, 2);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, first), half.size()), half);
  }
  half = QImage();
  band.convertTo(QImage::Format_ARGB32);
  // The blur's fixed-point steps leave the alpha a little short of opaque.
  for (int y = 0; y < band.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(band.scanLine(y));
    for (int x = 0; x < band.width(); ++x)
      line[x] |= 0xff000000u;
  }
  return band;
}

}  // namespace

// The blur texture of one capture, made band by band on a thread of its own: first the band a stroke waits
// for, then the others from the top.
struct PaintController::BlurJob {
  explicit BlurJob(const QImage& picture)
      : capture(picture.convertToFormat(QImage::Format_ARGB32)),
        texture(capture.size(), QImage::Format_ARGB32),
        // Taken before the texture is shared with the brush: writing through it never detaches a copy.
        pixels(texture.isNull() ? nullptr : texture.bits()),
        made_bands((capture.height() + kBlurBandRows - 1) / kBlurBandRows, false) {}

  // The thread: the bands until all are made or the job is stopped.
  void Run() {
    for (;;) {
      int band = 0;
      {
        std::lock_guard<std::mutex> lock(mutex);
        auto next = std::find(made_bands.begin(), made_bands.end(), false);
        if (stop || next == made_bands.end())
          return;
        band = wanted >= 0 && !made_bands[wanted] ? wanted : static_cast<int>(next - made_bands.begin());
      }
      const int y0 = band * kBlurBandRows;
      const int y1 = std::min(capture.height(), y0 + kBlurBandRows);
      const QImage made_band = BlurredBand(capture, y0, y1);
      for (int y = y0; y < y1; ++y) {
        std::memcpy(pixels + static_cast<qsizetype>(y) * texture.bytesPerLine(), made_band.constScanLine(y - y0),
                    static_cast<size_t>(capture.width()) * 4);
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        made_bands[band] = true;
      }
      made.notify_all();
    }
  }

  // UI thread: returns once every band that rows `top` to `bottom` meet is made.
  void WaitForRows(int top, int bottom) {
    std::unique_lock<std::mutex> lock(mutex);
    for (int band = top / kBlurBandRows; band <= bottom / kBlurBandRows; ++band) {
      wanted = band;
      made.wait(lock, [this, band] { return made_bands[band]; });
    }
  }

  bool Whole() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(made_bands.begin(), made_bands.end(), false) == made_bands.end();
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }

  const QImage capture;
  // Only read, never changed through its own handle once made: the brush shares it.
  QImage texture;
  uchar* const pixels;
  std::mutex mutex;
  std::condition_variable made;
  std::vector<bool> made_bands;
  int wanted = -1;
  bool stop = false;
};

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
  pixmap_ = ClearLayer(size);
  inked_ = QRect();
  touched_ = QRect();
}

QRect PaintTool::takeTouched() {
  return std::exchange(touched_, QRect());
}

void PaintTool::clearLayer() {
  const QRect r = inked_ & pixmap_.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    std::memset(pixmap_.scanLine(y) + r.left() * 4, 0, static_cast<size_t>(r.width()) * 4);
  touched_ |= inked_;
  inked_ = QRect();
}

void PaintTool::markInked(const QPoint& from, const QPoint& to, int pen_width) {
  const QRect reach = Grown(QRect(from, to).normalized(), pen_width + kInkMargin);
  inked_ |= reach;
  touched_ |= reach;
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
  clearLayer();
  markInked(press_pos_, p, ctl_->getPen().width());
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
  clearLayer();
  return paint(last_pos_, p);
}

QRect FreePaintTool::appendMovePoint(const QPoint& p) {
  return paint(last_pos_, p);
}

QRect FreePaintTool::setEndPoint(const QPoint& p) {
  return paint(last_pos_, p);
}

QPen FreePaintTool::strokePen(const QRect& /*reach*/) const {
  QPen pen = ctl_->getPen();
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

QPen MaskPaintTool::strokePen(const QRect& reach) const {
  QPen pen = FreePaintTool::strokePen(reach);
  pen.setBrush(ctl_->getMaskBrush(reach));
  return pen;
}

QRect FreePaintTool::paint(const QPoint& from, const QPoint& to) {
  // A round cap reaches half the pen past the segment's ends.
  const QPen pen = strokePen(Grown(QRect(from, to).normalized(), ctl_->getPen().width() / 2 + 2));
  {
    QPainter painter(&pixmap_);
    painter.setPen(pen);
    // Qt draws nothing for a zero-length line; a click leaves the cap's round dot.
    if (from == to)
      painter.drawPoint(from);
    else
      painter.drawLine(from, to);
  }
  markInked(from, to, pen.width());
  last_rect_ = last_rect_.united(Grown(QRect(from, to).normalized(), pen.width() / 2 + 2));
  last_pos_ = to;
  return last_rect_;
}

void PixmapPump::addOne(SparseLayer layer) {
  backup_queue.clear();
  cache_queue.push_back(std::move(layer));
  if (static_cast<int>(cache_queue.size()) > kMaxCacheCount)
    mergeCache();
}

// Only the two oldest fold together, so every later undo still removes exactly one annotation.
void PixmapPump::mergeCache() {
  if (cache_queue.size() < 2)
    return;
  SparseLayer merged = std::move(cache_queue.front());
  cache_queue.pop_front();
  merged.mergeNewer(cache_queue.front());
  cache_queue.front() = std::move(merged);
}

void PixmapPump::removeOne() {
  if (cache_queue.empty())
    return;
  backup_queue.push_back(std::move(cache_queue.back()));
  cache_queue.pop_back();
}

void PixmapPump::readdOne() {
  if (backup_queue.empty())
    return;
  cache_queue.push_back(std::move(backup_queue.back()));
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
  dropBlur();
  delete pixmap_pump_;
  for (PaintTool* tool : paint_tools_)
    delete tool;
}

void PaintController::setToolType(ToolType type) {
  if (type > DrawMask)
    return;
  tool_type_ = type;
  if (type == DrawMask)
    startBlur();
}

void PaintController::setBackgroundImage(const QImage& img) {
  background_img = img.convertToFormat(QImage::Format_ARGB32);
  pixmap_pump_->clear();
  stroke_rect_ = QRect();
  changed_rect_ = QRect();
  for (PaintTool* tool : paint_tools_)
    tool->setSize(img.size());
  brush_ = QBrush();
  dropBlur();
  if (tool_type_ == DrawMask)
    startBlur();
}

// A whole capture's blur takes long enough to be felt; it is made aside while the user aims the first stroke.
void PaintController::startBlur() const {
  if (blur_job_ || background_img.isNull() || brush_.style() == Qt::TexturePattern)
    return;
  dropBlur();
  auto job = std::make_shared<BlurJob>(background_img);
  blur_job_ = job;
  blur_thread_ = std::thread([job] { job->Run(); });
}

// No blur outlives its controller: a thread still painting when the process ends meets Qt torn down.
void PaintController::dropBlur() const {
  if (blur_job_)
    blur_job_->Stop();
  if (blur_thread_.joinable())
    blur_thread_.join();
  blur_job_.reset();
}

const QBrush& PaintController::getMaskBrush(const QRect& area) const {
  startBlur();
  if (!blur_job_)
    return brush_;
  const QRect rows = area.isNull() ? background_img.rect() : area & background_img.rect();
  if (!rows.isEmpty())
    blur_job_->WaitForRows(rows.top(), rows.bottom());
  // The brush reads only where a stroke paints, which is made by now.
  if (brush_.style() != Qt::TexturePattern)
    brush_.setTextureImage(blur_job_->texture);
  if (blur_job_->Whole())
    dropBlur();
  return brush_;
}

void PaintController::repaint(const QRect& r) {
  if (w_)
    w_->update(r);
}

void PaintController::setBeginPoint(const QPoint& p) {
  stroke_rect_ = currentTool()->setBeginPoint(p);
  repaint(currentTool()->takeTouched());
}

void PaintController::appendMovePoint(const QPoint& p) {
  stroke_rect_ = currentTool()->appendMovePoint(p);
  repaint(currentTool()->takeTouched());
}

void PaintController::setEndPoint(const QPoint& p) {
  PaintTool* tool = currentTool();
  const QRect dirty = tool->setEndPoint(p);
  // Outside its inked part the layer is clear: no need to look there.
  pixmap_pump_->addOne(SparseLayer::Cut(tool->toPixmap(), dirty & tool->inkedRect()));
  stroke_rect_ = QRect();
  repaint(tool->takeTouched());
  // What the layer held now lives in the history; a fresh layer gives its pages back.
  tool->setSize(background_img.size());
}

void PaintController::embedText(const QPoint& pos, const QImage& text) {
  pixmap_pump_->addOne(SparseLayer::Drawn(text, pos, background_img.size()));
  repaint(QRect(pos, text.size()));
}

void PaintController::undo() {
  changed_rect_ = pixmap_pump_->cache_queue.empty() ? QRect() : pixmap_pump_->cache_queue.back().bounds();
  pixmap_pump_->removeOne();
}

void PaintController::redo() {
  changed_rect_ = pixmap_pump_->backup_queue.empty() ? QRect() : pixmap_pump_->backup_queue.back().bounds();
  pixmap_pump_->readdOne();
}

void PaintController::reset() {
  tool_type_ = DrawRect;
  pixmap_pump_->clear();
  background_img = QImage();
  stroke_rect_ = QRect();
  changed_rect_ = QRect();
  brush_ = QBrush();
  dropBlur();
}

// In the order the strokes were made; the stroke under way shows within its dirty rectangle, as it always has.
void PaintController::drawAnnotations(QPainter* painter, const QRect& area) const {
  for (const SparseLayer& layer : pixmap_pump_->cache_queue)
    layer.drawOver(painter, area);
  const QRect stroke = stroke_rect_ & area;
  if (!stroke.isEmpty())
    painter->drawImage(stroke, currentTool()->toPixmap(), stroke);
}

QImage PaintController::generateImage() const {
  return finishedPicture().compose();
}

AnnotatedPicture PaintController::finishedPicture() const {
  // Only the stroke's own part of its layer: the editor goes on drawing on the layer.
  const QRect stroke = stroke_rect_ & background_img.rect();
  return AnnotatedPicture(background_img, pixmap_pump_->cache_queue,
                          stroke.isEmpty() ? QImage() : currentTool()->toPixmap().copy(stroke), stroke.topLeft());
}

AnnotatedPicture::AnnotatedPicture(QImage capture, std::deque<SparseLayer> layers, QImage stroke, QPoint stroke_at)
    : capture_(std::move(capture)), layers_(std::move(layers)), stroke_(std::move(stroke)), stroke_at_(stroke_at) {}

// A picture of its own: the capture may be a view into the overlay's picture of every screen.
QImage AnnotatedPicture::compose() const {
  QImage image = capture_.copy();
  if (image.isNull() || (layers_.empty() && stroke_.isNull()))
    return image;
  QPainter painter(&image);
  for (const SparseLayer& layer : layers_)
    layer.drawOver(&painter, image.rect());
  if (!stroke_.isNull())
    painter.drawImage(stroke_at_, stroke_);
  return image;
}

void PaintController::paintContent(QPainter* painter, const QRect& /*r*/, const QRect& dirty_rect) const {
  if (background_img.isNull())
    return;
  painter->drawImage(dirty_rect, background_img, dirty_rect);
  drawAnnotations(painter, dirty_rect);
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
