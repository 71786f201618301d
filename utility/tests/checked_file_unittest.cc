#include "utility/checked_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <QByteArray>
#include <QFile>

#include "gtest/gtest.h"
#include "utility/picture_file.h"
#include "utility/picture_reader.h"

namespace utility {
namespace {

class CheckedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/checked_file_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override { ASSERT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str())); }

  // `bytes` at `path` in place: the same file, its size theirs.
  static void Write(const std::string& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(bytes.size(), file.write(bytes));
    ASSERT_TRUE(file.resize(bytes.size()));
  }
  // What a reader gets of `checked`, block by block, up to the first block refused; whether it got all.
  static bool ReadAll(const CheckedFile& checked, QByteArray* got) {
    got->clear();
    for (int64_t index = 0;; ++index) {
      QByteArray block;
      if (!checked.Block(index, &block))
        return false;
      if (block.isEmpty())
        return true;
      got->append(block);
    }
  }

  std::string dir_;
};

// Whatever is written into the file once it was checked, a reader gets the checked bytes, or those before the
// first block that changed and then a refusal: never a changed byte.
TEST_F(CheckedFileTest, AReaderGetsTheCheckedBytesOrARefusalNeverTheNew) {
  constexpr int64_t kBlock = CheckedFile::kBlock;
  QByteArray checked(static_cast<int>(4 * kBlock + 99), '\0');
  for (int i = 0; i < checked.size(); ++i)
    checked[i] = static_cast<char>('a' + (i / 7 + i) % 26);
  QByteArray same_size = checked;
  same_size[static_cast<int>(2 * kBlock + 5)] = '!';
  enum class Way { kHeld, kTaken };
  const struct {
    const char* name;
    Way way;
    QByteArray rewritten;
    int64_t got;  // of the checked bytes before a refusal; the whole: no refusal
  } kCases[] = {
      {"held, same size", Way::kHeld, same_size, checked.size()},
      {"held, grown", Way::kHeld, checked + "more", checked.size()},
      {"held, shrunk", Way::kHeld, checked.left(10), checked.size()},
      {"taken, unchanged", Way::kTaken, checked, checked.size()},
      {"taken, same size", Way::kTaken, same_size, 2 * kBlock},
      {"taken, grown", Way::kTaken, checked + "more", checked.size()},
      {"taken, shrunk within the last block", Way::kTaken, checked.left(static_cast<int>(4 * kBlock + 1)), 4 * kBlock},
      {"taken, shrunk", Way::kTaken, checked.left(10), 0},
  };
  int made = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/file-" + std::to_string(++made);
    Write(path, checked);
    PictureFile opened = PictureFile::Open(path, checked.size());
    ASSERT_TRUE(opened.opened());
    const CheckedFile file =
        c.way == Way::kHeld ? CheckedFile::OfHeld(opened.Held()) : CheckedFile::Taken(std::move(opened));
    ASSERT_TRUE(file.taken());
    EXPECT_EQ(file.size(), checked.size());
    Write(path, c.rewritten);
    QByteArray got;
    EXPECT_EQ(ReadAll(file, &got), c.got == checked.size());
    EXPECT_EQ(got.size(), c.got);
    EXPECT_TRUE(got == checked.left(static_cast<int>(c.got)));
  }
}

// A held copy is sealed: not even its holder can write into it, and a file past what a picture weighs is not held.
TEST_F(CheckedFileTest, AHeldCopyCannotBeWrittenAndHoldsNoMoreThanAPicture) {
  const std::string path = dir_ + "/held";
  Write(path, "checked");
  const PictureFile held = PictureFile::Open(path).Held();
  ASSERT_TRUE(held.opened());
  EXPECT_EQ(held.Read(0, 100), QByteArray("checked"));
  EXPECT_EQ(-1, pwrite(held.fd(), "x", 1, 0));
  EXPECT_EQ(held.Read(0, 100), QByteArray("checked"));

  EXPECT_EQ(PictureFile::Open(dir_ + "/missing").Held().state(), PictureFile::State::kMissing);
  EXPECT_EQ(PictureFile::Open(dir_).Held().state(), PictureFile::State::kNotAFile);
  ASSERT_EQ(0, truncate(path.c_str(), kLargestPictureFile + 1));
  EXPECT_EQ(PictureFile::Open(path, kLargestPictureFile + 1).Held().state(), PictureFile::State::kTooLarge);
}

}  // namespace
}  // namespace utility
