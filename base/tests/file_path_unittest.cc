#include "base/files/file_path.h"

#include <string>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(FilePathTest, DirNameAndBaseName) {
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
  } cases[] = {
      {"/a/b/c", "/a/b", "c"}, {"/a/b/c/", "/a/b", "c"}, {"/a", "/", "a"}, {"/", "/", "/"},
      {"a", ".", "a"},         {"a/b", "a", "b"},        {"", ".", ""},    {"//a", "//", "a"},
      {"///a", "//", "a"},     {"/a//b", "/a", "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.dir, FilePath(c.path).DirName().value()) << c.path;
    EXPECT_EQ(c.base, FilePath(c.path).BaseName().value()) << c.path;
  }
}

TEST(FilePathTest, AppendPutsExactlyOneSeparator) {
  struct Case {
    const char* path;
    const char* component;
    const char* result;
  } cases[] = {
      {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a///", "b/c", "/a/b/c"}, {"/", "b", "/b"},
      {"", "b", "b"},      {".", "b", "b"},      {"/a", "", "/a"},           {"a", "b.json", "a/b.json"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, FilePath(c.path).Append(c.component).value()) << c.path << " + " << c.component;
  EXPECT_EQ("/x/y", FilePath("/x").Append(FilePath("y")).value());
}

TEST(FilePathTest, EmbeddedNulEndsThePath) {
  EXPECT_EQ("/a", FilePath(std::string("/a\0/etc/passwd", 14)).value());
  EXPECT_EQ("/a/b", FilePath("/a").Append(std::string("b\0c", 3)).value());
}

TEST(FilePathTest, ReferencesParent) {
  EXPECT_TRUE(FilePath("..").ReferencesParent());
  EXPECT_TRUE(FilePath("a/../b").ReferencesParent());
  EXPECT_TRUE(FilePath("/a/..").ReferencesParent());
  EXPECT_FALSE(FilePath("/a/..b/c..").ReferencesParent());
  EXPECT_FALSE(FilePath("/a/./b").ReferencesParent());
}

}  // namespace
}  // namespace base
