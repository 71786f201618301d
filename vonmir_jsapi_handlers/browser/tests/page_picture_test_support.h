// What every road that hands a received picture to a page gives it of each picture of
// testing/crafted_pictures.h, and the bounds each road keeps to while it does.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_PAGE_PICTURE_TEST_SUPPORT_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_PAGE_PICTURE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "biz/biz_others/local_file_url.h"
#include "testing/crafted_pictures.h"

namespace page_picture_testing {

// kPreviewOrNothing: a picture only the decoder process's limits bound (what it holds beside its pixels, a lossless
// picture's whole decode) is never given whole; whether its decoder gets through it is up to those limits.
enum class PageGets { kWhole, kPreview, kNothing, kPreviewOrNothing };

inline PageGets Expected(const std::string& name) {
  static const std::map<std::string, PageGets> kExpected = {
      {"16-bit RGBA PNG of 10000 x 10000", PageGets::kNothing},
      {"16-bit grey PNG of 10000 x 10000", PageGets::kNothing},
      {"8-bit RGBA PNG of 10000 x 10000", PageGets::kPreview},
      {"8-bit RGB PNG of 2000 x 1500", PageGets::kWhole},
      {"progressive JPEG of 640 x 480", PageGets::kWhole},
      {"progressive JPEG claiming 5000 x 5000", PageGets::kPreview},
      {"JPEG claiming 10000 x 10000", PageGets::kPreview},
      {"JPEG claiming 20000 x 20000", PageGets::kPreview},
      {"JPEG claiming 65000 x 65000", PageGets::kNothing},
      {"progressive JPEG of 20000 x 20000 behind a marker without a length", PageGets::kNothing},
      {"animated PNG of 2000 x 2000 claiming 5000 frames", PageGets::kPreview},
      {"PNG claiming 20000 x 20000", PageGets::kNothing},
      {"PNG claiming 65000 x 65000", PageGets::kNothing},
      {"GIF of 20 frames of 5700 x 5700", PageGets::kNothing},
      {"GIF of 200 frames of 400 x 300", PageGets::kPreview},
      {"GIF of 4000 x 4000 after a comment of 300 KB", PageGets::kNothing},
      {"icon holding a PNG of 20000 x 20000", PageGets::kNothing},
      // Past the number of frames an animation plays: its first frame, still.
      {"GIF of 100,000 frames of 1 x 1", PageGets::kPreview},
      {"GIF of 650,000 frames of 1 x 1", PageGets::kPreview},
      {"progressive JPEG of 6000 x 6000 in 10,000 scans", PageGets::kNothing},
      {"GIF of 7090 x 7090 whose frame restores what it covered", PageGets::kNothing},
      {"interlaced 8-bit RGBA PNG of 6300 x 6300", PageGets::kNothing},
      {"animated PNG of 64 x 64 claiming 2000 frames", PageGets::kPreview},
      {"PNG of 64 x 64 with 1 GB of compressed text before its data", PageGets::kPreviewOrNothing},
      {"PNG of 64 x 64 with 1 GB of compressed text after its data", PageGets::kPreviewOrNothing},
      {"PNG of 64 x 64 with 500 MB of compressed international text before its data", PageGets::kPreviewOrNothing},
      {"PNG of 64 x 64 with 500 MB of compressed international text after its data", PageGets::kPreviewOrNothing},
      {"lossless WebP of 7000 x 7000", PageGets::kPreviewOrNothing},
      // An animation that says less than it holds, or a picture behind megabytes of markers: re-encoded.
      {"animated PNG of 64 x 64 telling 1 frame among 3", PageGets::kPreview},
      {"JPEG behind 31 MB of markers", PageGets::kPreview},
      {"JPEG of 64 x 64 with a colour profile of 32 MB", PageGets::kPreview},
      // Told as the page's engine tells it: an AVIF, which no road takes.
      {"AVIF whose brand lies past byte 32", PageGets::kNothing},
  };
  const auto found = kExpected.find(name);
  EXPECT_NE(found, kExpected.end()) << "no expectation for " << name;
  return found == kExpected.end() ? PageGets::kNothing : found->second;
}

// `address` is what the page was given of `picture` shown within `shown`: the local address of the file itself, of
// a preview fitted into `shown`, or empty.
inline void ExpectOnPage(const picture_testing::ReceivedPicture& picture, const std::string& address,
                         const QSize& shown) {
  const PageGets expected = Expected(picture.name);
  if (expected == PageGets::kNothing || (expected == PageGets::kPreviewOrNothing && address.empty())) {
    EXPECT_EQ(address, "");
    return;
  }
  std::string path;
  ASSERT_TRUE(biz::LocalFileOfUrl(address, &path)) << address;
  std::string bytes;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(path), &bytes)) << path;
  if (expected == PageGets::kWhole) {
    EXPECT_TRUE(bytes == picture.bytes.toStdString()) << path;
    return;
  }
  const QImage preview = QImage::fromData(QByteArray::fromStdString(bytes));
  // Fitted into what is shown, or at its own sides when smaller: a preview is never grown.
  QBuffer header;
  header.setData(picture.bytes);
  const QSize sides = QImageReader(&header).size();
  const bool smaller = sides.width() <= shown.width() && sides.height() <= shown.height();
  EXPECT_TRUE(smaller ? preview.size() == sides
                      : preview.width() <= shown.width() && preview.height() <= shown.height() &&
                            (preview.width() == shown.width() || preview.height() == shown.height()))
      << preview.width() << " x " << preview.height();
}

}  // namespace page_picture_testing

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_TESTS_PAGE_PICTURE_TEST_SUPPORT_H_
