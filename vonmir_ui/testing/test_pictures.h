// For widget tests: picture files to paint, saved without a telling suffix as the media cache stores them.
#ifndef VONMIR_UI_TESTING_TEST_PICTURES_H_
#define VONMIR_UI_TESTING_TEST_PICTURES_H_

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

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_TEST_PICTURES_H_
