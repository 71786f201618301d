/*
 * Turns a drawn layer or a placed picture into a sparse map of 64-pixel squares, and draws or
 * merges such maps. Cut() and Drawn() both go through keepSquares(), which walks the grid and
 * keeps what their callback returns for a square. A square without ink is dropped, so a missing
 * key means clear pixels. Squares in the last row and column are cut to the capture, so two layers
 * can be merged only if they belong to captures of one size.
 */
#include "vonmir_ui/ui/screenshot/sparse_layer.h"

#include <cstring>
#include <set>

#include <QPainter>

namespace client_zell {

namespace {

QImage ClearSquare(const QSize& size) {
  QImage square(size, QImage::Format_ARGB32);
  square.fill(0);
  return square;
}

// Compares the whole 32-bit value, so a pixel with colour but no alpha counts as ink. `r` must lie
// within the image; an empty one gives false.
bool AnyInk(const QImage& image, const QRect& r) {
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
    for (int x = r.left(); x <= r.right(); ++x) {
      if (line[x] != 0)
        return true;
    }
  }
  return false;
}

}  // namespace

// Callers clip `r` to the capture first, because division rounds towards zero and -1 / 64 would
// land in square 0. Columns 60 to 69 in rows 10 to 19 give the keys {0, 0} and {0, 1}.
std::pair<SparseLayer::Key, SparseLayer::Key> SparseLayer::keysMeeting(const QRect& r) {
  return {{r.top() / kSide, r.left() / kSide}, {r.bottom() / kSide, r.right() / kSide}};
}

void SparseLayer::keepSquares(const QRect& part, const std::function<QImage(const QRect& square)>& make) {
  if (part.isEmpty())
    return;
  const QRect capture(QPoint(0, 0), capture_);
  const auto [first, last] = keysMeeting(part);
  for (int row = first.first; row <= last.first; ++row) {
    for (int column = first.second; column <= last.second; ++column) {
      const Key key{row, column};
      // In a capture 300 pixels wide, column 4 starts at 256 and is cut to 44 pixels.
      QImage kept = make(QRect(cornerOf(key), QSize(kSide, kSide)) & capture);
      if (!kept.isNull())
        squares_.emplace(key, std::move(kept));
    }
  }
}

SparseLayer SparseLayer::Cut(const QImage& layer, const QRect& area) {
  Q_ASSERT(layer.format() == QImage::Format_ARGB32);
  SparseLayer out;
  out.capture_ = layer.size();
  const QRect part = area & layer.rect();
  out.keepSquares(part, [&](const QRect& square) {
    // Ink outside `area` is left behind even when it shares a square with ink that is kept.
    const QRect inked = square & part;
    if (!AnyInk(layer, inked))
      return QImage();
    QImage kept = ClearSquare(square.size());
    for (int y = inked.top(); y <= inked.bottom(); ++y) {
      // Offsets are in bytes, four to a pixel: with ink from x = 70 in the square at 64, byte 280
      // of the layer's row goes to byte 24 of the square's.
      std::memcpy(kept.scanLine(y - square.top()) + (inked.left() - square.left()) * 4,
                  layer.constScanLine(y) + inked.left() * 4, static_cast<size_t>(inked.width()) * 4);
    }
    return kept;
  });
  return out;
}

SparseLayer SparseLayer::Drawn(const QImage& picture, const QPoint& at, const QSize& capture) {
  SparseLayer out;
  out.capture_ = capture;
  out.keepSquares(QRect(at, picture.size()) & QRect(QPoint(0, 0), capture), [&](const QRect& square) {
    QImage kept = ClearSquare(square.size());
    {
      // Drawn over clear pixels, as over a whole clear layer, so the pixels are the same.
      QPainter painter(&kept);
      // The picture is placed relative to the square and the painter cuts off the rest: at (180,
      // 100), the square at (128, 64) gets it at (52, 36).
      painter.drawImage(QRect(at - square.topLeft(), picture.size()), picture);
    }
    return AnyInk(kept, kept.rect()) ? kept : QImage();
  });
  return out;
}

void SparseLayer::drawOver(QPainter* painter, const QRect& area) const {
  const QRect within = area & QRect(QPoint(0, 0), capture_);
  if (within.isEmpty() || squares_.empty())
    return;
  const auto [first, last] = keysMeeting(within);
  for (int row = first.first; row <= last.first; ++row) {
    // The map is sorted by row, then column, so each row's search starts at its first wanted
    // column and passes over squares that were never kept.
    for (auto it = squares_.lower_bound({row, first.second});
         it != squares_.end() && it->first.first == row && it->first.second <= last.second; ++it) {
      const QRect square(cornerOf(it->first), it->second.size());
      const QRect part = square & within;
      painter->drawImage(part.topLeft(), it->second, part.translated(-square.topLeft()));
    }
  }
}

void SparseLayer::mergeNewer(const SparseLayer& newer) {
  if (capture_.isEmpty())
    capture_ = newer.capture_;
  // The keys are gathered beforehand because the loop below adds to and erases from squares_.
  std::set<Key> keys;
  for (const auto& entry : squares_)
    keys.insert(entry.first);
  for (const auto& entry : newer.squares_)
    keys.insert(entry.first);
  const QRect capture(QPoint(0, 0), capture_);
  for (const Key& key : keys) {
    const QRect square = QRect(cornerOf(key), QSize(kSide, kSide)) & capture;
    auto mine = squares_.find(key);
    QImage merged = mine != squares_.end() ? mine->second : ClearSquare(square.size());
    const auto theirs = newer.squares_.find(key);
    {
      // The newer layer is drawn whole, clear pixels too: the kept pixels under them go through the same
      // conversion as under a layer of the capture's size.
      QPainter painter(&merged);
      painter.drawImage(0, 0, theirs != newer.squares_.end() ? theirs->second : ClearSquare(square.size()));
    }
    if (AnyInk(merged, merged.rect()))
      squares_[key] = std::move(merged);
    else if (mine != squares_.end())
      squares_.erase(mine);
  }
}

// Accurate only to whole squares: a single dot at (70, 5) gives the square from (64, 0).
QRect SparseLayer::bounds() const {
  QRect all;
  for (const auto& entry : squares_)
    all |= QRect(cornerOf(entry.first), entry.second.size());
  return all;
}

// Squares shared with a copy of this layer are counted in full in both.
qint64 SparseLayer::byteCount() const {
  qint64 bytes = 0;
  for (const auto& entry : squares_)
    bytes += entry.second.sizeInBytes();
  return bytes;
}

}  // namespace client_zell
