/*
 * Runs the file helpers against the real file system and checks both their return values and what
 * is left on disk. The fixture gives each test a fresh temporary directory and deletes the whole
 * tree afterwards, so tests do not see one another's files. Tests that need a second directory
 * outside that tree create it and delete it themselves. The fixture relies on two of the functions
 * under test, so a break in creating or deleting directories shows up in every test here.
 */
#include "base/files/file_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/path_service.h"

namespace base {
namespace {

class FileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateNewTempDirectory("", &dir_)); }
  void TearDown() override { EXPECT_TRUE(DeleteFile(dir_, true)); }
  FilePath dir_;
};

TEST_F(FileUtilTest, NewTempDirectoriesArePrivateAndDistinct) {
  FilePath other;
  ASSERT_TRUE(CreateNewTempDirectory("", &other));
  EXPECT_NE(dir_, other);
  FilePath tmp;
  ASSERT_TRUE(PathService::Get(DIR_TEMP, &tmp));
  // The parent is looked up instead of spelled out because DIR_TEMP follows TMPDIR.
  EXPECT_EQ(tmp, dir_.DirName());
  struct stat info;
  ASSERT_EQ(0, stat(dir_.value().c_str(), &info));
  // st_mode also holds the file type, so the mask keeps just the permission bits: 040700 becomes
  // 0700.
  EXPECT_EQ(0700u, info.st_mode & 0777);
  EXPECT_TRUE(DeleteFile(other, false));
  EXPECT_FALSE(PathExists(other));
}

TEST_F(FileUtilTest, CreateDirectoryMakesParents) {
  FilePath deep = dir_.Append("a/b/c");
  EXPECT_TRUE(CreateDirectory(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(CreateDirectory(deep));  // already there

  FilePath file = dir_.Append("file");
  ASSERT_TRUE(WriteFile(file, "x"));
  // A regular file in the way is a failure, both as the target and as a parent.
  EXPECT_FALSE(CreateDirectory(file));
  EXPECT_FALSE(CreateDirectory(file.Append("sub")));
}

TEST_F(FileUtilTest, WrittenFilesAndNewDirectoriesAreTheOwnersAlone) {
  // With this mask, ordinary creation modes would end as 0644 and 0755, so 0600 and 0700 must come
  // from the functions themselves. The old mask is put back before the fatal assertions, whose
  // early return would otherwise leave it changed for later tests.
  const mode_t old_mask = umask(022);
  const FilePath fresh = dir_.Append("fresh");
  const FilePath older = dir_.Append("older");
  // The shell leaves this file at 0644, which makes WriteFile narrow the mode of an existing file
  // as well.
  ASSERT_EQ(0, system(("umask 022 && echo x > '" + older.value() + "'").c_str()));
  const bool written = WriteFile(fresh, "x") && WriteFile(older, "y");
  const bool created = CreateDirectory(dir_.Append("a/b"));
  umask(old_mask);
  ASSERT_TRUE(written);
  ASSERT_TRUE(created);
  struct Case {
    FilePath path;
    mode_t mode;
  } cases[] = {{fresh, 0600}, {older, 0600}, {dir_.Append("a"), 0700}, {dir_.Append("a/b"), 0700}};
  for (const Case& c : cases) {
    struct stat info;
    ASSERT_EQ(0, stat(c.path.value().c_str(), &info)) << c.path.value();
    EXPECT_EQ(c.mode, info.st_mode & 0777) << c.path.value();
  }
}

TEST_F(FileUtilTest, WriteReadAndSizeKeepEveryByte) {
  FilePath file = dir_.Append("data.bin");
  // The length is passed because the literal holds a NUL, where a plain C string would end after
  // "a".
  std::string data("a\0b\xff\n", 5);
  data += std::string(200000, 'z');
  ASSERT_TRUE(WriteFile(file, data));
  std::string read = "old";
  ASSERT_TRUE(ReadFileToString(file, &read));
  EXPECT_EQ(data, read);
  int64_t size = 0;
  ASSERT_TRUE(GetFileSize(file, &size));
  EXPECT_EQ(static_cast<int64_t>(data.size()), size);

  EXPECT_EQ(3, WriteFile(file, "abc", 3));  // replaces, not appends
  ASSERT_TRUE(ReadFileToString(file, &read));
  EXPECT_EQ("abc", read);
  EXPECT_TRUE(ReadFileToString(file, nullptr));
}

TEST_F(FileUtilTest, MissingFilesFail) {
  FilePath missing = dir_.Append("missing");
  std::string read = "old";
  EXPECT_FALSE(ReadFileToString(missing, &read));
  // A failed read empties the string and does not leave "old" in it.
  EXPECT_EQ("", read);
  int64_t size = 7;
  EXPECT_FALSE(GetFileSize(missing, &size));
  EXPECT_FALSE(PathExists(missing));
  // Deleting something that is not there counts as success.
  EXPECT_TRUE(DeleteFile(missing));
  EXPECT_EQ(-1, WriteFile(dir_.Append("no/such/dir/f"), "x", 1));
}

TEST_F(FileUtilTest, ReadRefusesParentReferences) {
  ASSERT_TRUE(CreateDirectory(dir_.Append("sub")));
  ASSERT_TRUE(WriteFile(dir_.Append("secret"), "s"));
  std::string read;
  // The target exists and the next line reads it directly, so only the ".." can cause this
  // refusal.
  EXPECT_FALSE(ReadFileToString(dir_.Append("sub/../secret"), &read));
  EXPECT_TRUE(ReadFileToString(dir_.Append("secret"), &read));
}

TEST_F(FileUtilTest, RecursiveDeleteRemovesLinksNotTheirTargets) {
  FilePath outside;
  ASSERT_TRUE(CreateNewTempDirectory("", &outside));
  ASSERT_TRUE(WriteFile(outside.Append("keep"), "k"));
  ASSERT_TRUE(CreateDirectory(dir_.Append("tree/inner")));
  ASSERT_TRUE(WriteFile(dir_.Append("tree/inner/f"), "f"));
  // If the delete followed this link, it would remove "keep" from the other directory.
  ASSERT_EQ(0, symlink(outside.value().c_str(), dir_.Append("tree/link").value().c_str()));

  EXPECT_FALSE(DeleteFile(dir_.Append("tree"), false));  // not empty
  EXPECT_TRUE(DeleteFile(dir_.Append("tree"), true));
  EXPECT_FALSE(PathExists(dir_.Append("tree")));
  EXPECT_TRUE(PathExists(outside.Append("keep")));
  EXPECT_TRUE(DeleteFile(outside, true));
}

}  // namespace
}  // namespace base
