// The emoticon table over a fixture table (two pictures, one of them named after no image format, a name whose
// picture is missing, entries placed before, inside and after "Faces") and over tables written by the test.
#include <cstdlib>
#include <fstream>
#include <string>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/common/emoji_loader.h"

namespace client_zell {
namespace {

const char kFixture[] = VONMIR_SOURCE_DIR "/vonmir_ui/ui/tests/testdata/emoji";

// The resource path and locale belong to the process-wide AppContext. The fixture saves both,
// points them at its own table and puts them back, so that other tests in the same process are not
// affected.
class EmojiLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_testing::App();
    biz::AppContext& context = biz::AppContext::Instance();
    saved_path_ = context.app_resources_path();
    saved_locale_ = context.locale();
    UseResources(kFixture);
  }

  void TearDown() override {
    biz::AppContext::Instance().set_app_resources_path(saved_path_);
    biz::AppContext::Instance().set_locale(saved_locale_);
  }

  // Sets path and locale together because both go into the table's location:
  // <path>/image/zh_CN/common/face/default_emotion.xml.
  static void UseResources(const std::string& path) {
    biz::AppContext::Instance().set_app_resources_path(base::FilePath(path));
    biz::AppContext::Instance().set_locale("zh_CN");
  }

  base::FilePath saved_path_;
  std::string saved_locale_;
};

struct Split {
  bool found;
  QString emoji, left, right;
};

// The outputs start as "<unset>", so a case without a match also proves that splitEmojiText left
// all three untouched.
Split SplitOf(const ZVEmojiLoader& loader, const QString& text) {
  Split split{false, "<unset>", "<unset>", "<unset>"};
  split.found = loader.splitEmojiText(text, split.emoji, split.left, split.right);
  return split;
}

TEST_F(EmojiLoaderTest, TheFixtureIsWellFormedXml) {
  const std::string command =
      std::string("xmllint --noout ") + kFixture + "/image/zh_CN/common/face/default_emotion.xml";
  // Needs xmllint on the PATH; the result is 0 only if the tool ran and accepted the file.
  EXPECT_EQ(0, std::system(command.c_str()));
}

TEST_F(EmojiLoaderTest, EarliestTokenWinsAndTiesGoToTheFirstNameInOrder) {
  ZVEmojiLoader loader;
  ASSERT_TRUE(loader.init());
  struct Case {
    const char* text;
    Split expected;
  };
  // In "a[smile]b[cry]" the token at index 1 comes first, so "a" is left of it and "b[cry]"
  // remains for another call. Names are matched with their case and closing bracket. "[ghost]" is
  // found although its picture is missing, while "[nosrc]" and "[early]" are not in the table and
  // stay in the left part as plain text.
  const Case cases[] = {
      {"a[smile]b[cry]", {true, "smile", "a", "b[cry]"}},
      {"b[cry]", {true, "cry", "b", ""}},
      {"[cry][smile]", {true, "cry", "", "[smile]"}},
      // "a" sorts before "ab", but "[a]" is not in "[ab]".
      {"[ab]", {true, "ab", "", ""}},
      {"x[a][ab]", {true, "a", "x", "[ab]"}},
      {"[ghost] boo", {true, "ghost", "", " boo"}},
      {"[smile", {false, "<unset>", "<unset>", "<unset>"}},
      {"[SMILE]", {false, "<unset>", "<unset>", "<unset>"}},
      {"[nosrc][early][late]", {true, "late", "[nosrc][early]", ""}},
      {"", {false, "<unset>", "<unset>", "<unset>"}},
  };
  for (const Case& c : cases) {
    const Split got = SplitOf(loader, c.text);
    EXPECT_EQ(c.expected.found, got.found) << c.text;
    EXPECT_EQ(c.expected.emoji, got.emoji) << c.text;
    EXPECT_EQ(c.expected.left, got.left) << c.text;
    EXPECT_EQ(c.expected.right, got.right) << c.text;
  }
}

TEST_F(EmojiLoaderTest, PicturesByContentAndTheLaterEntryOfANameWins) {
  ZVEmojiLoader loader;
  ASSERT_TRUE(loader.init());
  struct Case {
    const char* name;
    bool has_picture;
    QColor color;
  };
  const Case cases[] = {
      // The later "src" of "smile" is the yellow one.
      {"smile", true, QColor(250, 200, 0)},
      // A PNG under a name that tells no format.
      {"cry", true, QColor(30, 90, 230)},
      {"late", true, QColor(30, 90, 230)},
      {"ghost", false, QColor()},
      {"early", false, QColor()},
      {"nosrc", false, QColor()},
      {"SMILE", false, QColor()},
  };
  for (const Case& c : cases) {
    // A green 1 x 1 image stands in as a marker: the fixture's pictures are 20 x 20, so any write
    // to it on failure would show in the size.
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::green);
    EXPECT_EQ(c.has_picture, loader.emojiToImage(c.name, image)) << c.name;
    if (c.has_picture) {
      EXPECT_EQ(QSize(20, 20), image.size()) << c.name;
      EXPECT_EQ(c.color, image.pixelColor(10, 10)) << c.name;
    } else {
      EXPECT_EQ(QSize(1, 1), image.size()) << c.name << ": the picture stays as it was";
    }
  }
}

TEST_F(EmojiLoaderTest, AnEmptyTableFindsNothingAndAFailedLoadIsTriedAgain) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The folder is still empty, so the first init() has no table to read and must fail without
  // spoiling the loader for later tries.
  UseResources(dir.path().toStdString());
  ZVEmojiLoader loader;
  // Before any load, and after a load that found no file.
  EXPECT_FALSE(SplitOf(loader, "[smile]").found);
  EXPECT_FALSE(loader.init());
  EXPECT_FALSE(SplitOf(loader, "[smile]").found);
  QImage image;
  EXPECT_FALSE(loader.emojiToImage("smile", image));

  const std::string face_dir = dir.path().toStdString() + "/image/zh_CN/common/face";
  ASSERT_EQ(0, std::system(("mkdir -p " + face_dir).c_str()));
  const std::string table = face_dir + "/default_emotion.xml";
  struct Case {
    const char* content;
    bool loads;
  };
  // The cases run in this order on one loader. A table needs a "Faces" root and an entry with both
  // name and src, so the first three fail and are tried again. The fourth loads, and the fifth
  // reports success without reading the now empty table, as "[smile]" is still found.
  const Case cases[] = {
      {"<Emotions><Face name=\"smile\" src=\"x.png\"/></Emotions>", false},
      {"<Faces><Face name=\"smile\"/><Face src=\"x.png\"/></Faces>", false},
      {"not xml at all", false},
      // Once loaded, the table stays as it is.
      {"<Faces><Face name=\"smile\" src=\"x.png\"/></Faces>", true},
      {"<Faces/>", true},
  };
  for (const Case& c : cases) {
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // init() reads it. Each round replaces the content of the one before.
    std::ofstream(table) << c.content;
    EXPECT_EQ(c.loads, loader.init()) << c.content;
    EXPECT_EQ(c.loads, SplitOf(loader, "[smile]").found) << c.content;
  }
}

}  // namespace
}  // namespace client_zell
