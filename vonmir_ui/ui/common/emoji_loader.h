// The default emoticons' table: names as message texts carry them ("[name]") with their pictures, read from
// image/<locale>/common/face/default_emotion.xml under the application's resources. It finds the earliest
// token of a known name in a text and hands out a name's picture, so that a painter can draw emoticons in
// place of their tokens. UI thread only.
#ifndef VONMIR_UI_UI_COMMON_EMOJI_LOADER_H_
#define VONMIR_UI_UI_COMMON_EMOJI_LOADER_H_

#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>

namespace client_zell {

class ZVEmojiLoader : public QObject {
  Q_OBJECT

 public:
  explicit ZVEmojiLoader(QObject* parent = nullptr);

  // Loads the table once; true when it holds at least one name. A false result leaves the loader empty and a
  // later call reads the file again. Pictures that do not read leave their names without a picture.
  bool init();

  // The earliest "[name]" of a known name in `text` (on equal positions the name first in name order); on a
  // match `emoji`, `textleft` and `textright` are set, otherwise left as they were.
  bool splitEmojiText(const QString& text, QString& emoji, QString& textleft, QString& textright) const;
  // False, `image` unchanged, for an unknown name or one without a readable picture.
  bool emojiToImage(const QString& emoji, QImage& image) const;

 private:
  // Ordered by the names' UTF-16 code units.
  QMap<QString, QString> image_path_map_;
  QMap<QString, QImage> image_map_;
  bool init_ = false;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_COMMON_EMOJI_LOADER_H_
