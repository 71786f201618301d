/*
 * Generates a hundred GUIDs and checks their layout, their lower-case digits and that none
 * repeats.
 */
#include "base/guid.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(GUIDTest, IsRandomVersion4InLowerCase) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string guid = GenerateGUID();
    ASSERT_EQ(36u, guid.size()) << guid;
    for (size_t j = 0; j < guid.size(); ++j) {
      if (j == 8 || j == 13 || j == 18 || j == 23)
        EXPECT_EQ('-', guid[j]) << guid;
      else
        EXPECT_TRUE((guid[j] >= '0' && guid[j] <= '9') || (guid[j] >= 'a' && guid[j] <= 'f')) << guid;
    }
    // Index 14 opens the third group and holds the version; index 19 opens the fourth, where
    // variant bits 10xx allow just 8, 9, a or b.
    EXPECT_EQ('4', guid[14]) << guid;
    EXPECT_NE(std::string::npos, std::string("89ab").find(guid[19])) << guid;
    seen.insert(guid);
  }
  EXPECT_EQ(100u, seen.size());
}

}  // namespace
}  // namespace base
