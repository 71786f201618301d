/*
 * Checks the bracket replacement, its dependence on the locale and the id conversions against
 * small hand-made tables. The tables and the application locale are process-wide, so the fixture
 * clears the tables around each test and resets the locale afterwards.
 */
#include "biz/emotion/default_emotion_config.h"

#include <gtest/gtest.h>

#include "biz/application/app_context.h"

namespace biz {
namespace {

class DefaultEmotionConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override {
    Clear();
    // The context is a singleton, so a locale left set here would reach later tests.
    utility::Singleton<AppContext>::Instance().set_locale(std::string());
  }
  static void Clear() {
    // The default table is private and can be emptied only through its setter; the other maps are
    // plain globals.
    DefaultEmotionConfig::SetDefaultEmotions({});
    g_newFaceInfoMap.clear();
    g_emotion2CNMap.clear();
    g_EN2CNMap.clear();
    g_localizeMap.clear();
  }
};

// Values shorter and longer than their keys check that the scan position follows the changed
// length. Unknown, unclosed and empty names must come through unchanged.
TEST_F(DefaultEmotionConfigTest, ReplacesOnlyKnownBracketedNames) {
  const EmotionReplaceMap map = {{L"smile", L"微笑"}, {L"ok", L"好的好的"}};
  struct Case {
    std::wstring text;
    std::wstring expected;
  } cases[] = {
      {L"hi [smile]!", L"hi [微笑]!"},
      {L"[smile][ok] [smile]", L"[微笑][好的好的] [微笑]"},
      {L"[unknown] then [ok]", L"[unknown] then [好的好的]"},
      {L"open [smile without close", L"open [smile without close"},
      {L"[[ok]", L"[[ok]"},
      {L"] [ok]", L"] [好的好的]"},
      {L"[]", L"[]"},
  };
  for (Case& c : cases) {
    // ReplaceEmotion edits in place, so each case works on its own copy.
    std::wstring text = c.text;
    ReplaceEmotion(text, map);
    EXPECT_EQ(text, c.expected);
  }
}

TEST_F(DefaultEmotionConfigTest, ConversionsFollowTheLocale) {
  g_emotion2CNMap = {{L"Lächeln", L"微笑"}};
  g_EN2CNMap = {{L"smile", L"微笑"}};
  g_localizeMap = {{L"微笑", L"smile"}};
  AppContext& context = utility::Singleton<AppContext>::Instance();

  context.set_locale("zh_CN");
  // One localised and one English name, so both passes of ConvertEmotion2CN are needed to convert
  // the whole text.
  std::wstring text = L"[Lächeln][smile]";
  ConvertEmotion2CN(text);
  EXPECT_EQ(text, L"[Lächeln][smile]");
  text = L"[微笑]";
  LocolizeEmotion(text);
  EXPECT_EQ(text, L"[微笑]");

  context.set_locale("en_US");
  text = L"[Lächeln][smile]";
  ConvertEmotion2CN(text);
  EXPECT_EQ(text, L"[微笑][微笑]");
  // Going back gives "smile" twice, because the Chinese text no longer tells which language each
  // name came from.
  LocolizeEmotion(text);
  EXPECT_EQ(text, L"[smile][smile]");
}

TEST_F(DefaultEmotionConfigTest, IdsConvertThroughTheFaceName) {
  // With empty tables both directions give an empty id instead of failing.
  EXPECT_EQ(DefaultEmotionConfig::NewEmotionID2Old(L"default:1"), L"");
  EXPECT_EQ(DefaultEmotionConfig::OldEmotionID2New(L"[/wx]"), L"");

  DefaultEmotionInfo smile;
  smile.name = L"微笑";
  smile.emotionId = L"default:1";
  DefaultEmotionConfig::SetDefaultEmotions({{L"微笑", smile}});
  NewFaceInfo face;
  face.id_ = L"[/wx]";
  face.face_name_ = L"微笑";
  g_newFaceInfoMap[L"wx"] = face;

  EXPECT_EQ(DefaultEmotionConfig::NewEmotionID2Old(L"default:1"), L"[/wx]");
  EXPECT_EQ(DefaultEmotionConfig::OldEmotionID2New(L"[/wx]"), L"default:1");
  EXPECT_EQ(DefaultEmotionConfig::NewEmotionID2Old(L"default:2"), L"");

  // A face whose name is not in the default table has no new id.
  g_newFaceInfoMap[L"wx"].face_name_ = L"大笑";
  EXPECT_EQ(DefaultEmotionConfig::OldEmotionID2New(L"[/wx]"), L"");
  // The table still holds "default:1", but no face carries its name any more, so the reverse
  // direction is empty too.
  EXPECT_EQ(DefaultEmotionConfig::NewEmotionID2Old(L"default:1"), L"");
}

}  // namespace
}  // namespace biz
