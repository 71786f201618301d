// The drawing engine of the screenshot tool: the tool and command identifiers, the five paint tools that each
// draw one stroke into a layer of their own, the layer history and the controller that composes the annotated
// capture. It has no input handling: the annotation board feeds it points and text pictures. UI thread only,
// but for the blur texture, which a thread of its own makes band by band once the blur is chosen, and the
// finished picture (AnnotatedPicture), which any thread composes.
//
// Nothing here copies the whole capture per step: a tool's layer costs memory only where it was drawn on and
// is cleared only there, the history keeps what each annotation covers (SparseLayer), and the picture is
// composed from the capture and the history where it is painted or asked for.
#ifndef VONMIR_UI_UI_SCREENSHOT_PAINT_CONTROLLER_H_
#define VONMIR_UI_UI_SCREENSHOT_PAINT_CONTROLLER_H_

#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QVector2D>

#include "vonmir_ui/ui/screenshot/sparse_layer.h"

class QPainter;
class QWidget;

namespace client_zell {

// Below MaxEditType the drawing tools, each with a paint tool slot; above it the toolbar's commands.
enum ToolType : unsigned {
  DrawRect = 0,
  DrawCircle = 1,
  DrawArrow = 2,
  DrawFree = 3,
  EmbedText = 4,
  DrawMask = 5,
  MaxEditType = 6,
  SaveAs = 7,
  Undo = 8,
  Cancel = 9,
  Confirm = 10,
};

// Every pixel size of the screenshot widgets passes through here; no scaling is applied.
int GetDevicePixelRatioSize(int x);

class PaintController;

// What the finished picture is made of: the capture, the annotations' kept squares and the stroke under way,
// all shared with the editor rather than copied (QImage's copy on write keeps them as they were taken). Taking
// it costs the UI thread nothing; composing it, a copy of the whole capture, is left to another thread.
class AnnotatedPicture {
 public:
  AnnotatedPicture() = default;
  explicit AnnotatedPicture(QImage capture, std::deque<SparseLayer> layers = {}, QImage stroke = QImage(),
                            QPoint stroke_at = QPoint());
  // Any thread: the annotated capture as a picture of its own; null without a capture.
  QImage compose() const;

 private:
  QImage capture_;
  std::deque<SparseLayer> layers_;
  QImage stroke_;
  QPoint stroke_at_;
};

class PaintTool {
 public:
  virtual ~PaintTool();

  // Each returns the changed rectangle of the layer, in the capture's coordinates.
  virtual QRect setBeginPoint(const QPoint& p) = 0;
  virtual QRect appendMovePoint(const QPoint& p) = 0;
  virtual QRect setEndPoint(const QPoint& p) = 0;
  // `paint_rect` grown by pen_width / 2 + 2, united with the last one so the old place repaints too.
  virtual QRect dirtyRect(const QRect& paint_rect, int pen_width);

  void SetPaintController(PaintController* ctl) { ctl_ = ctl; }
  // A new transparent layer of `size`, whose memory is taken only where it is drawn on.
  void setSize(const QSize& size);
  const QImage& toPixmap() const { return pixmap_; }
  // Holds every pixel of the layer that is not clear.
  const QRect& inkedRect() const { return inked_; }
  // Every pixel cleared or drawn since the last call, which is what needs repainting.
  QRect takeTouched();

 protected:
  // Clears what the layer holds; only the part drawn on since the last clearing is touched.
  void clearLayer();
  // Notes that drawing from `from` to `to` with a pen `pen_width` wide may have touched the layer.
  void markInked(const QPoint& from, const QPoint& to, int pen_width);

  QImage pixmap_;
  PaintController* ctl_ = nullptr;
  QRect last_rect_;

 private:
  QRect inked_;
  QRect touched_;
};

// The layer always holds exactly the current shape from the press point to the latest point.
class RectPaintTool : public PaintTool {
 public:
  QRect setBeginPoint(const QPoint& p) override;
  QRect appendMovePoint(const QPoint& p) override;
  QRect setEndPoint(const QPoint& p) override;
  virtual QRect paint(const QPoint& p);

 protected:
  // Clears the layer; the normalised rectangle from the press point to `p`, noted as inked.
  QRect clearAndSpan(const QPoint& p);

  QPoint press_pos_;
};

class CirclePaintTool : public RectPaintTool {
 public:
  QRect paint(const QPoint& p) override;
};

// A 2-pixel shaft and an 8 x 8 head in the pen's colour, whatever the pen's width.
class ArrowPaintTool : public RectPaintTool {
 public:
  QRect paint(const QPoint& p) override;
  static QVector2D getPerpendicular(const QVector2D& line);
};

// The layer collects the whole stroke, segment by segment, with round caps.
class FreePaintTool : public PaintTool {
 public:
  QRect setBeginPoint(const QPoint& p) override;
  QRect appendMovePoint(const QPoint& p) override;
  QRect setEndPoint(const QPoint& p) override;
  QRect paint(const QPoint& from, const QPoint& to);

 protected:
  // The controller's pen with round caps, for a segment that stays within `reach`; the blur tool paints it with
  // the blur brush, made there.
  virtual QPen strokePen(const QRect& reach) const;

  QPoint press_pos_;
  QPoint last_pos_;
};

class MaskPaintTool : public FreePaintTool {
 protected:
  QPen strokePen(const QRect& reach) const override;
};

// One layer per finished annotation; merging keeps the history bounded.
class PixmapPump {
 public:
  static const int kMaxCacheCount = 20;

  // Ends every redo; past kMaxCacheCount layers the two oldest become one.
  void addOne(SparseLayer layer);
  void removeOne();
  void readdOne();
  void mergeCache();
  void clear();

  std::deque<SparseLayer> cache_queue;
  std::deque<SparseLayer> backup_queue;
};

class PaintController : public QObject {
  Q_OBJECT

 public:
  explicit PaintController(QWidget* parent);
  ~PaintController() override;

  // Values above DrawMask are ignored. Choosing the blur starts making its texture, once per capture.
  void setToolType(ToolType type);
  ToolType toolType() const { return tool_type_; }
  // Starts an edit on a new capture: clears the tools' layers and the history.
  void setBackgroundImage(const QImage& img);
  void setPen(const QPen& pen) { pen_ = pen; }
  const QPen& getPen() const { return pen_; }
  void setFont(const QFont& font) { font_ = font; }
  const QFont& getFont() const { return font_; }
  // The blur brush, once its texture is made within `area` (all of it by default): a stroke begun early waits
  // only for its own band. Outside `area` the texture may still be in the making.
  const QBrush& getMaskBrush(const QRect& area = QRect()) const;

  // Press, moves and release of one stroke of the current tool, in the capture's coordinates.
  void setBeginPoint(const QPoint& p);
  void appendMovePoint(const QPoint& p);
  void setEndPoint(const QPoint& p);
  // A rendered text block as one annotation, its top-left corner at `pos`.
  void embedText(const QPoint& pos, const QImage& text);

  // Neither repaints; the board repaints, within changedRect() for the last of them.
  void undo();
  void redo();
  // What the last undo or redo changed.
  QRect changedRect() const { return changed_rect_; }
  bool canUndo() const { return !pixmap_pump_->cache_queue.empty(); }
  bool canRedo() const { return !pixmap_pump_->backup_queue.empty(); }
  int layerCount() const { return static_cast<int>(pixmap_pump_->cache_queue.size()); }

  void reset();
  // The annotated capture, composed afresh.
  QImage generateImage() const;
  // What generateImage() composes, for another thread to compose.
  AnnotatedPicture finishedPicture() const;
  // Draws `dirty_rect` of the composed picture at the same place; `r` is not used.
  void paintContent(QPainter* painter, const QRect& r, const QRect& dirty_rect) const;

  // The blue selection frame with its eight handles just inside `rect`.
  static void DrawRoundedPointRect(QPainter* painter, const QRect& rect);
  // Darkens `rect` outside `lock_rect` and frames `lock_rect`; all of `rect` when `lock_rect` is not valid.
  static void DrawLockRect(QPainter* painter, const QRect& lock_rect, const QRect& rect);

 private:
  struct BlurJob;

  PaintTool* currentTool() const { return paint_tools_[tool_type_]; }
  // The history and the stroke under way, within `area`, drawn over the capture on `painter`'s device.
  void drawAnnotations(QPainter* painter, const QRect& area) const;
  void repaint(const QRect& r);
  void startBlur() const;
  void dropBlur() const;

  QWidget* w_;
  PixmapPump* pixmap_pump_;
  ToolType tool_type_ = DrawRect;
  QFont font_;
  QPen pen_;
  mutable QBrush brush_;
  // The blur texture being made for this capture; empty once it is whole in `brush_` or before the blur is
  // chosen.
  mutable std::shared_ptr<BlurJob> blur_job_;
  mutable std::thread blur_thread_;
  QImage background_img;
  // The current tool's layer shows within it while a stroke is under way; null otherwise.
  QRect stroke_rect_;
  QRect changed_rect_;
  std::vector<PaintTool*> paint_tools_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SCREENSHOT_PAINT_CONTROLLER_H_
