// For widget tests: picture files to paint, saved without a telling suffix as the media cache stores them.
#ifndef VONMIR_UI_TESTING_TEST_PICTURES_H_
#define VONMIR_UI_TESTING_TEST_PICTURES_H_

#include <cstdlib>
#include <string>

#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

namespace ui_testing {

// A square of 100 x 100, red above and blue below; returns its path in `dir`.
inline QString TwoBandPicture(const QTemporaryDir& dir, const QString& name) {
  QImage picture(100, 100, QImage::Format_RGB32);
  picture.fill(Qt::red);
  for (int y = 50; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      picture.setPixelColor(x, y, Qt::blue);
  const QString path = dir.filePath(name);
  picture.save(path, "PNG");
  return path;
}

// A file that does not decode as any picture; returns its path in `dir`.
inline QString BrokenPicture(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  QFile broken(path);
  if (broken.open(QIODevice::WriteOnly))
    broken.write("not a picture");
  return path;
}

// A two-frame GIF of 60 x 40, red then blue, made by Pillow (Qt writes no GIF); returns its path in `dir`. Empty
// when it could not be made.
inline QString AnimatedGif(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  const std::string script =
      "from PIL import Image; a=Image.new('RGB',(60,40),'red'); b=Image.new('RGB',(60,40),"
      "'blue'); a.save('" +
      path.toStdString() + "', format='GIF', save_all=True, append_images=[b], duration=100, loop=0)";
  return std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str()) == 0 ? path : QString();
}

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_TEST_PICTURES_H_
