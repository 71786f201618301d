/*
 * Checks how media identifiers turn into file names and download URLs for each picture mode. The
 * tests encode a record through MediaIdManager, hand the identifier back for a name or URL, and
 * compare the result with the identifier minus its first character plus an expected suffix.
 * Version-one identifiers start with "@" and bring their dimensions into the name; authenticated
 * ones start with "$" and do not. The suite first loads a server host into the AppContext
 * singleton, because the URLs are built from it.
 */
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/media_id_ext.h"
#include "biz/biz_others/media_id_manager.h"
#include "gtest/gtest.h"

namespace biz {
namespace {

// Has to agree with the host that SetUpTestSuite writes to the ini file. The port given there, 80,
// is expected to be absent from the URL.
const char kServer[] = "http://media.test/xvmedia/";

MediaId Picture(MediaIdType type, int32_t width, int32_t height, bool burn = false) {
  MediaId id;
  id.media_id_type = type;
  id.sequence = 77;
  id.width = width;
  id.height = height;
  id.burn = burn;
  return id;
}

// At 10 by 5000 the picture is far more than twice as high as wide, which fits the 620x10000
// rendition expected for it in normal mode.
std::string AuthId(const std::string& type) {
  mediaId::MediaIdExt record;
  record.set_idc(1);
  record.set_type(type);
  record.set_width(10);
  record.set_height(5000);
  record.set_randFactor("r4nd");
  return MediaIdManager::TransferToAuthMediaId(record);
}

class MediaIdUrlsTest : public testing::Test {
 protected:
  // Runs once before the first test of the suite and leaves the configuration in the process-wide
  // AppContext. The directory is removed as soon as loading returns, so InitByConfigFile must have
  // finished reading by then.
  static void SetUpTestSuite() {
    base::FilePath dir;
    ASSERT_TRUE(base::CreateNewTempDirectory("appcore", &dir));
    base::FilePath ini = dir.Append("general.ini");
    ASSERT_TRUE(base::WriteFile(ini, std::string("[svr0]\nfilesvr=media.test\nfileport=80\n")));
    ASSERT_TRUE(AppContext::Instance().server_information().InitByConfigFile(ini.value(), DISTRIBUTION));
    base::DeleteFile(dir, true);
  }
};

// The normal-mode cases pin down the long-picture rule: width above zero and height more than
// twice the width. 300 by 1200 passes, since 1200 > 600, and gets 620x10000q90; 400 by 800 is only
// equal and gets 720x720. 100 by 719 is steep enough but too low. A burnt picture takes the long
// rendition even at 1080 by 720.
TEST_F(MediaIdUrlsTest, FileNamePerRendition) {
  struct Case {
    const char* name;
    MediaId id;
    ImageMode mode;
    // Doubles the thumbnail from 60 to 120 pixels a side; the rotated screen case sets it and
    // still expects 720x720.
    bool retina;
    // Adds a "g" before the final extension where there is a rendition suffix; the burnt GIF sets
    // it and keeps its plain name.
    bool rotate;
    bool compression;
    // In origin mode the quality counts only together with compression: 80 gives 1080x720q80,
    // while 0, or 80 without compression, gives the original file. A burnt picture stays at the
    // original too.
    int quality;
    std::string suffix;  // what follows the identifier without its "@"
  } cases[] = {
      {"screen", Picture(IMAGE_JPG, 1080, 720), IMAGE_NORMAL, false, false, false, 100, "_1080_720.jpg_720x720.jpg"},
      {"screen rotated", Picture(IMAGE_JPG, 1080, 720), IMAGE_NORMAL, true, true, false, 100,
       "_1080_720.jpg_720x720g.jpg"},
      {"long picture", Picture(IMAGE_JPG, 300, 1200), IMAGE_NORMAL, false, false, false, 100,
       "_300_1200.jpg_620x10000q90.jpg"},
      {"long picture rotated", Picture(IMAGE_PNG, 300, 1200), IMAGE_NORMAL, false, true, false, 0,
       "_300_1200.png_620x10000q90g.jpg"},
      {"zero width is not long", Picture(IMAGE_JPG, 0, 2000), IMAGE_NORMAL, false, false, false, 100,
       "_0_2000.jpg_720x720.jpg"},
      {"exactly twice as high is not long", Picture(IMAGE_BMP, 400, 800), IMAGE_NORMAL, false, false, false, 100,
       "_400_800.bmp_720x720.jpg"},
      {"below the height threshold", Picture(IMAGE_JPG, 100, 719), IMAGE_NORMAL, false, false, false, 100,
       "_100_719.jpg_720x720.jpg"},
      {"unknown mode is normal", Picture(IMAGE_WEBP, 8, 6), static_cast<ImageMode>(7), false, false, false, 100,
       "_8_6.webp_720x720.jpg"},
      {"gif keeps its own", Picture(IMAGE_GIF, 300, 1200), IMAGE_NORMAL, false, false, false, 100, "_300_1200.gif"},
      {"origin", Picture(IMAGE_JPG, 1080, 720), IMAGE_ORIGIN, false, false, true, 0, "_1080_720.jpg"},
      {"origin compressed", Picture(IMAGE_JPG, 1080, 720), IMAGE_ORIGIN, false, false, true, 80,
       "_1080_720.jpg_1080x720q80.jpg"},
      {"origin quality without compression", Picture(IMAGE_JPG, 1080, 720), IMAGE_ORIGIN, false, false, false, 80,
       "_1080_720.jpg"},
      {"thumb", Picture(IMAGE_GIF, 1080, 720), IMAGE_THUMB, false, false, false, 100, "_1080_720.gif_60x60q90.jpg"},
      {"retina thumb", Picture(IMAGE_JPG, 1080, 720), IMAGE_THUMB, true, false, false, 100,
       "_1080_720.jpg_120x120q90.jpg"},
      {"burnt origin", Picture(IMAGE_JPG, 1080, 720, true), IMAGE_ORIGIN, false, false, true, 80,
       ".qbsprivate_1080_720.jpg"},
      {"burnt thumb", Picture(IMAGE_JPG, 1080, 720, true), IMAGE_THUMB, true, false, false, 100,
       ".qbsprivate_1080_720.jpg_120x120q90.jpg"},
      {"burnt picture is always long", Picture(IMAGE_PNG, 1080, 720, true), IMAGE_NORMAL, false, false, false, 100,
       ".qbsprivate_1080_720.png_620x10000q90.jpg"},
      {"burnt gif", Picture(IMAGE_GIF, 1080, 720, true), IMAGE_NORMAL, false, true, false, 100,
       ".qbsprivate_1080_720.gif"},
      {"burnt voice", Picture(AUDIO_AMR, 0, 0, true), IMAGE_THUMB, false, false, false, 100, ".qbsprivate.amr"},
      {"file", Picture(OFFICE_DOC, 0, 0), IMAGE_THUMB, false, false, false, 100, ".doc"},
      {"private file", Picture(NORMAL_QBSPRIVATE, 0, 0), IMAGE_NORMAL, false, false, false, 100, ".qbsprivate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = MediaIdManager::TransferToMediaId(c.id);
    const std::string name =
        MediaIdManager::TransferToFileName(id, c.mode, c.retina, c.rotate, c.compression, c.quality);
    // substr(1) drops the "@" and needs a nonempty identifier, because it throws on an empty
    // string.
    EXPECT_EQ(id.substr(1) + c.suffix, name);
    EXPECT_EQ(kServer + name,
              MediaIdManager::TransferToHttpUrl(id, c.mode, c.retina, c.rotate, c.compression, c.quality));
  }
}

TEST_F(MediaIdUrlsTest, UndecodableVersionOneIdentifiers) {
  // Types without a type text and identifiers that do not decode name themselves.
  for (MediaIdType type : {NORMAL_PDF, OFFICE_XLSX, OFFICE_PPTX, DEFAULT_TYPE}) {
    SCOPED_TRACE(type);
    const std::string id = MediaIdManager::TransferToMediaId(Picture(type, 1, 1));
    // The fallback returns the identifier whole, "@" included, unlike a decoded name.
    EXPECT_EQ(id, MediaIdManager::TransferToFileName(id, IMAGE_NORMAL, false, false, false, 100));
  }
  EXPECT_EQ("@not*base64", MediaIdManager::TransferToFileName("@not*base64", IMAGE_NORMAL, false, false, false, 100));
  EXPECT_EQ(kServer + std::string("@not*base64"),
            MediaIdManager::TransferToHttpUrl("@not*base64", IMAGE_NORMAL, false, false, false, 100));
  // Text without the leading "@" does not name itself; the result is empty.
  EXPECT_EQ("", MediaIdManager::TransferToFileName("plain", IMAGE_NORMAL, false, false, false, 100));
  EXPECT_EQ("", MediaIdManager::TransferToHttpUrl("", IMAGE_NORMAL, false, false, false, 100));
}

TEST_F(MediaIdUrlsTest, AuthenticatedFileNamePerRendition) {
  struct Case {
    const char* type;
    ImageMode mode;
    bool retina;
    bool rotate;
    // Follows the identifier without its "$". The type text supplies the extension, stripped of
    // dots and slashes: "../../x/y" becomes "xy", and an empty type leaves just the dot.
    std::string suffix;
  } cases[] = {
      {"jpg", IMAGE_ORIGIN, true, true, ".jpg"},
      {"jpg", IMAGE_THUMB, false, false, ".jpg_60x60q90.jpg"},
      {"png", IMAGE_THUMB, true, false, ".png_120x120q90.jpg"},
      {"webp", IMAGE_NORMAL, false, false, ".webp_620x10000q90.jpg"},
      {"bmp", IMAGE_NORMAL, false, true, ".bmp_620x10000q90g.jpg"},
      {"gif", IMAGE_NORMAL, false, true, ".gif"},
      {"mp4", IMAGE_THUMB, false, false, ".mp4"},
      {"", IMAGE_NORMAL, false, false, "."},
      // Remote type text never carries path characters into a name.
      {"../../x/y", IMAGE_NORMAL, false, false, ".xy"},
      {"jp/g", IMAGE_ORIGIN, false, false, ".jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string id = AuthId(c.type);
    const std::string name = MediaIdManager::TransferAuthMediaToFileName(id, c.mode, c.retina, c.rotate);
    EXPECT_EQ(id.substr(1) + c.suffix, name);
    // Covers the identifier part too, so its encoding must not yield a slash either.
    EXPECT_EQ(std::string::npos, name.find('/'));
    EXPECT_EQ(kServer + name, MediaIdManager::AuthMediaIdTransferToHttpUrl(id, c.mode, c.retina, c.rotate));
  }
}

TEST_F(MediaIdUrlsTest, UndecodableAuthenticatedIdentifiers) {
  // 0x91 0x01: an array where a map belongs.
  EXPECT_EQ("", MediaIdManager::TransferAuthMediaToFileName("$kQE", IMAGE_NORMAL, false, false));
  EXPECT_EQ(kServer, MediaIdManager::AuthMediaIdTransferToHttpUrl("$kQE", IMAGE_NORMAL, false, false));
  EXPECT_EQ("$a*b", MediaIdManager::TransferAuthMediaToFileName("$a*b", IMAGE_NORMAL, false, false));
  EXPECT_EQ("", MediaIdManager::TransferAuthMediaToFileName("@kQE", IMAGE_NORMAL, false, false));
  EXPECT_EQ("", MediaIdManager::AuthMediaIdTransferToHttpUrl("", IMAGE_NORMAL, false, false));
}

// MediaIdToUrl picks the route from the text: an http or https address, in either letter case,
// gets the thumbnail suffix appended and has no origin form, while identifiers go by their
// version. Mode texts other than "thumb" and "origin", here "" and "big", select the normal
// rendition.
TEST_F(MediaIdUrlsTest, UrlForEachUse) {
  const std::string v1 = MediaIdManager::TransferToMediaId(Picture(IMAGE_JPG, 1080, 720));
  const std::string v2 = AuthId("png");
  struct Case {
    std::string media_id;
    const char* mode;
    std::string expected;
  } cases[] = {
      {"", "thumb", ""},
      {"https://cdn.test/a.png", "thumb", "https://cdn.test/a.png_60x60q90.jpg"},
      {"HTTP://cdn.test/a.png", "thumb", "HTTP://cdn.test/a.png_60x60q90.jpg"},
      {"https://cdn.test/a.png", "origin", ""},
      {v1, "thumb", kServer + v1.substr(1) + "_1080_720.jpg_60x60q90.jpg"},
      {v1, "origin", kServer + v1.substr(1) + "_1080_720.jpg"},
      {v1, "", kServer + v1.substr(1) + "_1080_720.jpg_720x720.jpg"},
      {v2, "thumb", kServer + v2.substr(1) + ".png_60x60q90.jpg"},
      {v2, "origin", kServer + v2.substr(1) + ".png"},
      {v2, "big", kServer + v2.substr(1) + ".png_620x10000q90.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media_id + " " + c.mode);
    EXPECT_EQ(c.expected, MediaIdManager::MediaIdToUrl(c.media_id, c.mode));
  }
}

TEST(MediaIdFileTypeTest, TypeTexts) {
  struct Case {
    // A plain integer rather than the enum, so that values such as -1 and 32 can be passed; they
    // give an empty text.
    int32_t type;
    const char* text;
  } cases[] = {
      {0, "jpg"},   {3, "bmp"},  {8, "file"},        {12, ""},     {14, ""},    {16, ""}, {19, "ai"},
      {22, "rmvb"}, {27, "vob"}, {28, "qbsprivate"}, {29, "webp"}, {31, "ogg"}, {32, ""}, {-1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.text, MediaIdManager::GetFileTypeStr(c.type));
  }
}

}  // namespace
}  // namespace biz
