// The pictures of avatars, for every place that paints one (conversation rows, member lists, ZVAvatar). An
// avatar is a picture from outside: it may claim any size, and decoding a large one costs seconds. So each file
// is decoded once per size it is shown at, by the decoder process of the background lane, and kept in a bounded cache
// keyed by the file (path and modification identity) and that size; a paint only draws what was made, and until then
// the caller paints its placeholder and the widget that asked is repainted once the picture is ready. A file changed at
// the same path (a new avatar fetched over the old one) is decoded again. Decodes wait in the background lane of
// utility/picture_decode_lanes.h, told their file: behind nothing the user opened, and a heavy one beside the
// ordinary ones, not before them; one whose avatar is no longer shown when its
// turn comes (its widget gone or hidden, or painted whole since without it: a row scrolled away) is dropped, and
// made again if it is painted later. UI thread; only the decode runs on the worker.
#ifndef VONMIR_UI_UI_AVATAR_PICTURES_H_
#define VONMIR_UI_UI_AVATAR_PICTURES_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <QCache>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVector>

class QObject;
class QWidget;

namespace client_zell {

class AvatarPictures {
 public:
  enum class State {
    kReady,    // `image` holds the picture
    kMaking,   // being fetched or decoded: the caller paints its placeholder for now
    kUnshown,  // no picture, or the file does not decode (within the reader's budget)
  };
  struct Picture {
    State state = State::kUnshown;
    QImage image;
  };

  // Lives as long as the process.
  static AvatarPictures& Instance();

  // UI thread. The picture file at `path` for a paint over `area` (logical pixels) at `pixel_ratio`, decoded to
  // the reader's painted fit. While it is made, `repaint` (for a scroll area, its viewport) is repainted once it
  // is ready.
  Picture ForFile(const QString& path, const QSize& area, qreal pixel_ratio, QWidget* repaint);

  // UI thread. The same for the image loader's "thumb" picture of `media_id`: asks the loader for it when it has
  // none yet, and repaints `repaint` when it arrives. A null image unless ready.
  QImage ForMedia(const std::string& media_id, const QSize& area, qreal pixel_ratio, QWidget* repaint);

  // Decodes asked for so far, those dropped unshown before they ran, and whether one is still to finish: for the
  // benchmark and the tests.
  int64_t decodes() const { return decodes_; }
  int64_t dropped() const { return dropped_; }
  bool decoding() const { return !making_.isEmpty(); }

 private:
  class PaintWatch;
  struct Making {
    // The widgets to repaint once made.
    QVector<QPointer<QWidget>> repaint;
    // For each widget painting it, the count of that widget's whole paints when it was last asked for.
    QHash<QWidget*, uint64_t> asked_in;
    // Read by the worker when the decode's turn comes.
    std::shared_ptr<std::atomic<bool>> wanted = std::make_shared<std::atomic<bool>>(true);
  };

  AvatarPictures();

  void decode(const QString& key, const QString& path, const QSize& fit, std::shared_ptr<std::atomic<bool>> wanted);
  // On the UI thread, with the worker's result.
  void made(const QString& key, const QImage& image);
  // On the UI thread: the decode did not run.
  void unmade(const QString& key);
  // Counts the whole paints of `painted` from now on.
  void watch(QWidget* painted);
  void paintedWhole(QObject* painted);
  void forget(QObject* painted);
  // Soon, on the UI thread: which decodes are still wanted.
  void settleLater();
  void settle();

  QCache<QString, QImage> made_;
  // By the key of the picture being decoded.
  QHash<QString, Making> making_;
  // The whole paints of each widget that painted an avatar.
  QHash<QObject*, uint64_t> whole_paints_;
  // Watched widgets hidden since they showed (a window closed): a widget never shown, as one a test grabs, still
  // paints what it asks for.
  QSet<QObject*> hidden_;
  PaintWatch* watch_ = nullptr;
  bool settling_ = false;
  int64_t decodes_ = 0;
  int64_t dropped_ = 0;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_AVATAR_PICTURES_H_
