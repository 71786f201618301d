// One finished annotation of the screenshot tool, kept as only the parts of its layer that hold anything:
// squares of kSide pixels on a grid from the capture's top-left corner, each cut to the capture. A layer of the
// capture's size per annotation would cost a whole screen's picture for a small rectangle. UI thread only, but
// that a copy, whose squares are shared copy-on-write, may be drawn over a picture on another thread.
#ifndef VONMIR_UI_UI_SCREENSHOT_SPARSE_LAYER_H_
#define VONMIR_UI_UI_SCREENSHOT_SPARSE_LAYER_H_

#include <functional>
#include <map>
#include <utility>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

namespace client_zell {

class SparseLayer {
 public:
  static const int kSide = 64;

  SparseLayer() = default;

  // The part `area` of `layer` (a 32-bit ARGB layer of the capture's size); squares left wholly clear are
  // not kept.
  static SparseLayer Cut(const QImage& layer, const QRect& area);
  // `picture` drawn with its top-left corner at `at` over a clear layer of `capture`'s size.
  static SparseLayer Drawn(const QImage& picture, const QPoint& at, const QSize& capture);

  // Draws every kept square over `painter`'s device at its place, only within `area`.
  void drawOver(QPainter* painter, const QRect& area) const;
  // Makes this layer what drawing the whole of `newer` over it gives.
  void mergeNewer(const SparseLayer& newer);

  bool isEmpty() const { return squares_.empty(); }
  // The smallest rectangle holding every kept square.
  QRect bounds() const;
  qint64 byteCount() const;

 private:
  using Key = std::pair<int, int>;  // row, column

  static QPoint cornerOf(const Key& key) { return QPoint(key.second * kSide, key.first * kSide); }
  // The grid squares that meet `r`, as the keys of its first and last square.
  static std::pair<Key, Key> keysMeeting(const QRect& r);
  // Keeps, for each square meeting `part`, what `make` gives for the square's rectangle (null: nothing).
  void keepSquares(const QRect& part, const std::function<QImage(const QRect& square)>& make);

  QSize capture_;
  std::map<Key, QImage> squares_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SCREENSHOT_SPARSE_LAYER_H_
