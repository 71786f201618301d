/*
 * Checks the order, the limit and the default contents of the recent emoticon list. Most tests
 * build their own EmotionManager, so no list carries over between them; the last one looks at the
 * shared singleton instead. Lists are filled through Choose and read back through Recent as
 * vectors, which compare directly with the expected values.
 */
#include "biz/emotion/emotion_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace biz {
namespace {

std::vector<std::string> Recent(const EmotionManager& manager) {
  const auto list = manager.GetRecentlyDefaultEmotions();
  return std::vector<std::string>(list.begin(), list.end());
}

// Records the ids in order and the outcome of the last one.
void Choose(EmotionManager* manager, const std::vector<std::string>& ids, int* results = nullptr) {
  // Later ids end up nearer the front: choosing c, b, a leaves the list a, b, c.
  for (const std::string& id : ids) {
    // The callback runs before SetRecentlyDefaultEmotion returns, so results may point at a
    // caller's local variable. It grows by one for each successful choice.
    manager->SetRecentlyDefaultEmotion(id, [results](bool ok) {
      if (results && ok)
        ++*results;
    });
  }
}

// The before column is in order of choice, the after column in list order, most recent first.
TEST(EmotionManagerTest, ChosenEmoticonMovesToTheFront) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::string chosen;
    std::vector<std::string> after;
  } cases[] = {
      {"first choice", {}, "default:1", {"default:1"}},
      {"already first", {"c", "b", "a"}, "a", {"a", "b", "c"}},
      {"third moves up", {"c", "b", "a"}, "c", {"c", "a", "b"}},
      {"new one", {"b", "a"}, "z", {"z", "a", "b"}},
      {"exact bytes only", {"a"}, "A", {"A", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmotionManager manager;
    Choose(&manager, c.before);
    int successes = 0;
    Choose(&manager, {c.chosen}, &successes);
    EXPECT_EQ(Recent(manager), c.after);
    // The callback must also report success when the id was already first and nothing was saved.
    EXPECT_EQ(successes, 1);
  }
}

TEST(EmotionManagerTest, ListKeepsTheLatestFifteen) {
  EmotionManager manager;
  std::vector<std::string> ids;
  // Sixteen ids are one more than the limit, so the oldest, "default:1", has to fall off the back.
  for (int i = 1; i <= 16; ++i)
    ids.push_back("default:" + std::to_string(i));
  Choose(&manager, ids);
  const auto recent = Recent(manager);
  ASSERT_EQ(recent.size(), 15u);
  EXPECT_EQ(recent.front(), "default:16");
  EXPECT_EQ(recent.back(), "default:2");

  // Choosing one already in the list does not drop another.
  Choose(&manager, {"default:9"});
  // The old entry is erased before the id is pushed to the front, so the size stays 15 and
  // "default:2" stays last.
  EXPECT_EQ(Recent(manager).size(), 15u);
  EXPECT_EQ(Recent(manager).front(), "default:9");
  EXPECT_EQ(Recent(manager).back(), "default:2");
}

TEST(EmotionManagerTest, DefaultListAndItsJoinedForm) {
  EmotionManager manager;
  // An empty callback is allowed. The "x" put in here must be gone after
  // InitRecentlyDefaultEmotions, which clears the list before filling it.
  manager.SetRecentlyDefaultEmotion("x", nullptr);
  manager.InitRecentlyDefaultEmotions();
  EXPECT_EQ(Recent(manager),
            (std::vector<std::string>{"default:1", "default:14", "default:78", "default:23", "default:6"}));
  EXPECT_EQ(manager.JoinedRecentlyDefaultEmotions(), "default:1,default:14,default:78,default:23,default:6");
  EXPECT_TRUE(manager.SaveRecentlyDefaultEmotions());
  EXPECT_STREQ(kRecentlyDefaultEmotionListKey, "recentlyDefaultEmotionList");
}

TEST(EmotionManagerTest, OneManagerPerProcess) {
  EXPECT_EQ(&utility::Singleton<EmotionManager>::Instance(), &utility::Singleton<EmotionManager>::Instance());
}

}  // namespace
}  // namespace biz
