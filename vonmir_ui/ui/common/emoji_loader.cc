/*
 * Reads an XML table that maps emoticon names to picture files, decodes the pictures once, and
 * answers two questions for text painters: where the next known "[name]" token stands, and which
 * picture a name has. init fills both maps and must succeed before the lookups can find a name. A
 * caller draws a whole text by calling splitEmojiText again on the right-hand rest until it
 * returns false.
 */
#include "vonmir_ui/ui/common/emoji_loader.h"

#include <QFile>
#include <QImageReader>
#include <QXmlStreamReader>

#include "biz/application/app_context.h"

namespace client_zell {

namespace {

// The table's "src" paths are relative to this directory, not to the "face/" one the table lies in.
QString CommonDirectory() {
  const biz::AppContext& context = biz::AppContext::Instance();
  const std::string path = context.app_resources_path().Append("image").Append(context.locale()).value();
  return QString::fromStdString(path) + "/common/";
}

void ReadFaces(QFile& file, const QString& common_dir, QMap<QString, QString>& paths) {
  QXmlStreamReader reader(&file);
  bool in_faces = false;
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement)
      continue;
    // Everything before the first "Faces" is not the table; from there on, every "Face" counts.
    if (!in_faces) {
      in_faces = reader.name() == QLatin1String("Faces");
      continue;
    }
    if (reader.name() != QLatin1String("Face"))
      continue;
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!attributes.hasAttribute(QLatin1String("name")) || !attributes.hasAttribute(QLatin1String("src")))
      continue;
    // A name that comes twice keeps the later path, as QMap::insert replaces the value.
    paths.insert(attributes.value(QLatin1String("name")).toString(),
                 common_dir + attributes.value(QLatin1String("src")).toString());
  }
}

}  // namespace

ZVEmojiLoader::ZVEmojiLoader(QObject* parent) : QObject(parent) {}

bool ZVEmojiLoader::init() {
  if (init_)
    return true;
  const QString common_dir = CommonDirectory();
  QFile file(common_dir + "face/default_emotion.xml");
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    ReadFaces(file, common_dir, image_path_map_);
    file.close();
  }
  for (auto it = image_path_map_.cbegin(); it != image_path_map_.cend(); ++it) {
    // Pictures may be named after another format than theirs.
    QImageReader reader(it.value());
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (!image.isNull())
      image_map_.insert(it.key(), image);
  }
  init_ = !image_path_map_.isEmpty();
  return init_;
}

bool ZVEmojiLoader::splitEmojiText(const QString& text, QString& emoji, QString& textleft, QString& textright) const {
  if (image_path_map_.isEmpty())
    return false;
  int best = -1;
  QString best_name;
  for (auto it = image_path_map_.cbegin(); it != image_path_map_.cend(); ++it) {
    const int at = text.indexOf(QLatin1Char('[') + it.key() + QLatin1Char(']'), 0, Qt::CaseSensitive);
    // Only a strictly smaller position replaces the best one, so the map's order decides a tie.
    if (at >= 0 && (best < 0 || at < best)) {
      best = at;
      best_name = it.key();
    }
  }
  if (best < 0)
    return false;
  emoji = best_name;
  textleft = text.left(best);
  // The 2 stands for the brackets. In "hi [ok] you" the token is at 3, so 11 - 3 - 2 - 2 = 4
  // characters remain: " you". `text` must be another object than `emoji` and `textleft`, which
  // are written before this reads it.
  textright = text.right(text.size() - best - best_name.size() - 2);
  return true;
}

bool ZVEmojiLoader::emojiToImage(const QString& emoji, QImage& image) const {
  auto found = image_map_.constFind(emoji);
  if (found == image_map_.cend() || found.value().isNull())
    return false;
  image = found.value();
  return true;
}

}  // namespace client_zell
