/*
 * Checks getImageInfo against real pictures, files that are no pictures, and a file that cannot be
 * opened. Every test writes its inputs into a fresh temporary directory, which the fixture creates
 * before the test and deletes after it, and passes full paths on. Standard error is captured in
 * the two tests about refusals, because the log line is what tells a file that failed to open from
 * one that is simply no image.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "biz/biz_others/image_info.h"
#include "gtest/gtest.h"

namespace biz {
namespace {

// A 3 by 2 GIF written by hand: header, two-colour palette, one image of uncompressed LZW codes.
const unsigned char kGif3x2[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
                                 0x02, 0x00, 0x00, 0x02, 0x04, 0x04, 0x08, 0x10, 0x28, 0x00, 0x3B};

class ImageInfoTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(base::CreateNewTempDirectory("appcore", &dir_)); }
  void TearDown() override { base::DeleteFile(dir_, true); }

  std::string SaveImage(const char* name, int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    std::string path = dir_.Append(name).value();
    EXPECT_TRUE(image.save(QString::fromStdString(path), format));
    return path;
  }

  std::string WriteBytes(const char* name, const std::string& bytes) {
    base::FilePath path = dir_.Append(name);
    EXPECT_TRUE(base::WriteFile(path, bytes));
    return path.value();
  }

  base::FilePath dir_;
};

TEST_F(ImageInfoTest, RealImagesGiveTheirSize) {
  const std::string gif = WriteBytes("hand.gif", std::string(reinterpret_cast<const char*>(kGif3x2), sizeof(kGif3x2)));
  // Qt reads GIF through a plugin that may be absent, so this self-check of the bytes runs only
  // where it is there. The GIF row below expects 3 by 2 from getImageInfo either way.
  if (QImageReader::supportedImageFormats().contains("gif")) {
    QImage check(QString::fromStdString(gif));
    ASSERT_EQ(QSize(3, 2), check.size()) << "the hand-made GIF itself is broken";
  }
  struct Case {
    std::string path;
    int width;
    int height;
  } cases[] = {
      {SaveImage("a.png", 640, 480, "PNG"), 640, 480},
      {SaveImage("b.jpg", 33, 17, "JPEG"), 33, 17},
      {SaveImage("c.bmp", 5, 9, "BMP"), 5, 9},
      {SaveImage("named-wrong.gif", 12, 7, "PNG"), 12, 7},  // the header decides, not the name
      {gif, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ImageInfo info = getImageInfo(c.path);
    EXPECT_TRUE(info.is);
    EXPECT_EQ(c.width, info.width);
    EXPECT_EQ(c.height, info.height);
  }
}

TEST_F(ImageInfoTest, NonImagesGiveAnEmptyRecord) {
  // The first seven bytes of the GIF hold its whole signature and version but only half of the
  // two-byte width, so a good signature alone must not yield a size.
  const std::string cases[] = {
      WriteBytes("text.png", "this is plain text, not a picture"),
      WriteBytes("seven.gif", std::string(reinterpret_cast<const char*>(kGif3x2), 7)),
      WriteBytes("empty.jpg", ""),
      dir_.Append("missing.png").value(),
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    testing::internal::CaptureStderr();
    ImageInfo info = getImageInfo(path);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(info.is);
    EXPECT_EQ(0, info.width);
    EXPECT_EQ(0, info.height);
    // A missing file is a plain negative as well: the open-failure line stays out of the log for
    // all four inputs.
    EXPECT_EQ(std::string::npos, log.find("OpenImageFile Failed"));
  }
}

// Runs `body` while this process cannot open another file: permissions do not stop root, the descriptor limit
// does.
void WithoutFreeDescriptors(const std::function<void()>& body) {
  rlimit old{};
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &old));
  rlimit low = old;
  // Only the soft limit goes down, so it can be raised back without privileges. The minimum turns
  // 1024 into 64 but leaves a limit of 32 as it is.
  low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 64);
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
  std::vector<int> fillers;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
    fillers.push_back(fd);
  // Copied at once, since body and close may overwrite errno.
  const int open_error = errno;
  body();
  for (int fd : fillers)
    close(fd);
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &old));
  EXPECT_EQ(EMFILE, open_error);
}

TEST_F(ImageInfoTest, UnopenableFileIsLogged) {
  // The picture is saved and the capture started before the limit drops, because both need a
  // descriptor of their own.
  const std::string path = SaveImage("locked.png", 4, 4, "PNG");
  testing::internal::CaptureStderr();
  ImageInfo info;
  WithoutFreeDescriptors([&] { info = getImageInfo(path); });
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(info.is);
  EXPECT_EQ(0, info.width);
  EXPECT_NE(std::string::npos, log.find("OpenImageFile Failed, " + path)) << log;
}

}  // namespace
}  // namespace biz
