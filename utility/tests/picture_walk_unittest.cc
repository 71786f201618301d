// The page gate's walk over pictures Qt writes and pictures put together byte by byte: whole only when every byte is
// accounted for and what rides beside the pixels stays small; formats told as a page's engine tells them, an ISO
// media file's brands read as far as its type box runs; a file ending inside a number the walk reads is no picture.
#include "utility/picture_walk.h"

#include <string>

#include <QByteArray>
#include <QSize>

#include "gtest/gtest.h"
#include "testing/claimed_pictures.h"
#include "testing/crafted_pictures.h"
#include "utility/picture_file.h"

namespace utility {
namespace {

using picture_testing::PngChunk;
using picture_testing::Written;

// The start of an ISO media file. Brands holds the box's whole payload: four bytes of major brand,
// four of minor version, then the compatible brands. Callers pass an explicit length because the
// version's zero bytes would otherwise end the literal.
QByteArray IsoFile(const QByteArray& brands) {
  QByteArray box(4, '\0');
  // The box's length counts its own 8 bytes of length and type: 12 bytes of brands give 20. The
  // 36-byte row gives 44, with its avif brand at bytes 40 to 43.
  picture_testing::PutBigEndian32(&box, 0, static_cast<uint32_t>(8 + brands.size()));
  // The 64 filler bytes lie outside the declared length, so a reader that goes by the length stops
  // before them.
  return box + "ftyp" + brands + QByteArray(64, 'x');
}

// The two isom rows differ in where their box ends. The video's is 32 bytes long and names no
// avif, so it is told as no format; the other declares 0x00010000, or 65536, bytes while only 5012
// are there, and is expected to be told as avif though the one brand in view is isom.
TEST(PictureWalkTest, FormatsAreToldAsThePageEngineTellsThem) {
  const struct {
    std::string name;
    QByteArray lead;
    QByteArray format;
  } kCases[] = {
      {"png", Written(4, 4, "PNG"), "png"},
      {"jpeg", Written(4, 4, "JPG"), "jpeg"},
      {"gif", picture_testing::GifOfFrames(4, 4, 1), "gif"},
      {"webp", Written(4, 4, "WEBP"), "webp"},
      {"bmp", Written(4, 4, "BMP"), "bmp"},
      {"icon", picture_testing::IconHolding(Written(4, 4, "PNG")), "ico"},
      {"avif named first", IsoFile(QByteArray("avif\0\0\0\0mif1", 12)), "avif"},
      {"avif named past byte 32", IsoFile(QByteArray("mif1\0\0\0\0mif1miafMA1Bmif1msf1iso8avif", 36)), "avif"},
      {"an animated avif", IsoFile(QByteArray("msf1\0\0\0\0avis", 12)), "avif"},
      {"a video", IsoFile(QByteArray("isom\0\0\x02\0isomiso2avc1mp41", 24)), ""},
      {"a type box past what is read", QByteArray("\0\x01\0\0ftypisom", 12) + QByteArray(5000, 'x'), "avif"},
      {"text", QByteArray("P6 is the sixth floor"), ""},
  };
  // The format is told from the lead alone, so the bytes are cut to that length first; a shorter
  // file goes in whole.
  for (const auto& c : kCases)
    EXPECT_EQ(c.format, PagePictureFormat(c.lead.left(kPagePictureLead))) << c.name;
}

TEST(PictureWalkTest, WholeOnlyWhenEveryByteIsAccountedForAndLittleRidesBeside) {
  const QByteArray png = Written(40, 20, "PNG");
  // The row ending inside its frame cuts this six bytes from FF C0: marker 2, length 2, precision
  // 1 and the first of the height's two bytes. It needs a baseline JPEG: a progressive one has FF
  // C2 instead, and a failed search would leave just five bytes.
  const QByteArray jpeg = Written(40, 20, "JPG");
  const QByteArray gif = picture_testing::GifOfFrames(40, 20, 3);
  // The closing chunk has no data: length 4, type 4 and checksum 4 make 12 bytes. Splitting here
  // lets a chunk be put after the pixel data and still before the end.
  const QByteArray iend = png.right(12);
  const QByteArray body = png.left(png.size() - 12);
  // The 9 bytes are the keyword, its terminating zero and the compression method.
  const QByteArray compressed_text =
      PngChunk("zTXt", QByteArray("Comment\0\0", 9) + picture_testing::ZlibOfZeros(8 << 20));
  // The comments go right after the two-byte start marker, where a JPEG may carry segments.
  QByteArray marked = jpeg.left(2);
  // A segment's length counts its own two bytes, so FFFF leaves 0xFFFD of text. Each segment takes
  // 65537 bytes with its marker, five of them 327685; the stream stays well formed, and only its
  // bulk beside the pixels counts against it.
  for (int i = 0; i < 5; ++i)
    marked += QByteArray("\xFF\xFE\xFF\xFF", 4) + QByteArray(0xFFFD, 'c');
  marked += jpeg.mid(2);
  const struct {
    std::string name;
    QByteArray bytes;
    bool whole;
    // Left invalid where only the verdict matters.
    QSize sides;
    // What the walk reports, which can be the number the file tells: 3 for the animated PNG that
    // holds one.
    int frames;
  } kCases[] = {
      {"png", png, true, {40, 20}, 1},
      {"png with a short text",
       picture_testing::BeforePngData(png, PngChunk("tEXt", QByteArray("Title\0a", 7))),
       true,
       {40, 20},
       1},
      {"png with a compressed text before its data",
       picture_testing::BeforePngData(png, compressed_text),
       false,
       {},
       1},
      {"png with a compressed text after its data", body + compressed_text + iend, false, {}, 1},
      {"png with a short international text",
       picture_testing::BeforePngData(png, PngChunk("iTXt", QByteArray("Title\0\0\0\0\0a", 11))),
       true,
       {40, 20},
       1},
      {"png with a compressed international text",
       picture_testing::BeforePngData(
           png, PngChunk("iTXt", QByteArray("Title\0\x01\0\0\0", 10) + picture_testing::ZlibOfZeros(4096))),
       false,
       {},
       1},
      {"png with bytes after its end", png + "x", false, {40, 20}, 1},
      {"png cut short", png.left(png.size() - 4), false, {40, 20}, 1},
      {"png of no width", picture_testing::PngClaiming(0, 8), false, {0, 8}, 1},
      {"animated png telling 3 frames with 1",
       picture_testing::BeforePngData(png, picture_testing::PngAnimationChunks(40, 20, 3)),
       false,
       {40, 20},
       3},
      {"animated png telling its 1 frame",
       picture_testing::BeforePngData(png, picture_testing::PngAnimationChunks(40, 20, 1)),
       true,
       {40, 20},
       1},
      {"jpeg", jpeg, true, {40, 20}, 1},
      {"progressive jpeg", Written(40, 20, "JPG", true), true, {40, 20}, 1},
      {"jpeg behind 320 KB of comments", marked, false, {40, 20}, 1},
      {"jpeg without its end", jpeg.left(jpeg.size() - 2), false, {40, 20}, 1},
      {"jpeg of too many scans", picture_testing::JpegOfScans(40, 20, 200), false, {40, 20}, 1},
      {"gif", gif, true, {40, 20}, 3},
      {"gif whose frame leaves its screen", picture_testing::GifClaiming(1, 1, 5, 5), false, {1, 1}, 1},
      {"gif after a comment of 300 KB", picture_testing::GifOfFrames(40, 20, 1, 300 * 1024), false, {40, 20}, 1},
      {"webp", Written(40, 20, "WEBP"), true, {40, 20}, 1},
      {"webp with bytes past its size", Written(40, 20, "WEBP") + "xx", false, {}, 1},
      {"bmp", Written(40, 20, "BMP"), false, {}, 1},
      // Files that end inside a number the walk reads.
      {"jpeg ending after a marker", QByteArray("\xFF\xD8\xFF\xE0", 4), false, {}, 1},
      {"jpeg ending inside a length", QByteArray("\xFF\xD8\xFF\xE0\x00", 5), false, {}, 1},
      {"jpeg ending inside its frame", jpeg.left(jpeg.indexOf("\xFF\xC0") + 6), false, {}, 1},
      {"gif ending inside its screen", picture_testing::GifOfFrames(40, 20, 1).left(7), false, {}, 1},
      {"webp ending inside its size", QByteArray("RIFF\x10\x00", 6), false, {}, 1},
      {"webp ending inside a chunk's length", QByteArray("RIFF\x0E\x00\x00\x00WEBPVP8L\x05\x00", 18), false, {}, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const WalkedPicture walked = WalkPicture(PictureFile::OfBytes(c.bytes));
    EXPECT_EQ(c.whole, walked.whole);
    // A default QSize is -1 x -1 and skips both checks, so the frames given in such rows are not
    // compared. A zero side is still valid: the PNG of 0 x 8 has its sides and frames checked.
    if (c.sides.isValid()) {
      EXPECT_EQ(c.sides, walked.sides);
      EXPECT_EQ(c.frames, walked.frames);
    }
  }
}

}  // namespace
}  // namespace utility
