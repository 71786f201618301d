#include "biz/biz_others/i18n_manager.h"

#include <string>

#include "base/files/file_path.h"
#include "gtest/gtest.h"

namespace biz {
namespace {

// The tables beside this area's tests. Not from __FILE__: a compiler cache may make it relative, with "..".
base::FilePath I18nDir() {
  return base::FilePath(VONMIR_SOURCE_DIR).Append("biz/biz_others/testdata/i18n");
}

TEST(I18NManagerTest, LookupsFollowTheTable) {
  I18NManager i18n;
  ASSERT_TRUE(i18n.Initialize(I18nDir(), "zh_CN"));
  struct Case {
    const char* key;
    const char* text;
  } const cases[] = {
      {"pc_common_cancel_send", "取消发送"},
      {"pc_common_ cancel _send", "取消发送"},  // spaces go wherever they stand
      {" pc_loginview_logging ", "正在登录"},
      {"pc_group.title", "群设置"},
      {"pc_group.nested.deep", "深层"},
      {"pc_group . title", "群设置"},
      // Without a non-empty text the key comes back, less its spaces.
      {"pc_missing key", "pc_missingkey"},
      {"pc_empty_text", "pc_empty_text"},
      {"pc_number_value", "pc_number_value"},
      {"pc_group", "pc_group"},
      {"pc_group.blank", "pc_group.blank"},
      {"pc_group.nested.deep.more", "pc_group.nested.deep.more"},
      {"pc.dotted", "pc.dotted"},  // a member whose own name holds a dot is unreachable
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, i18n.GetLocalizedString(c.key)) << "[" << c.key << "]";
  }
  EXPECT_EQ(L"取消发送", i18n.GetLocalizedWString("pc_common_cancel_send"));
  EXPECT_EQ(L"pc_missingkey", i18n.GetLocalizedWString("pc_missing key"));
  EXPECT_EQ(L"", i18n.GetLocalizedWString(" "));
}

TEST(I18NManagerTest, WithoutATableEveryLookupIsEmpty) {
  I18NManager i18n;
  EXPECT_EQ("", i18n.GetLocalizedString("pc_common_cancel_send"));
  EXPECT_EQ(L"", i18n.GetLocalizedWString("pc_common_cancel_send"));
}

TEST(I18NManagerTest, BadFilesFailWithTheirLogLines) {
  struct Case {
    const char* locale;
    const char* log;
    bool drops_table;
  } const cases[] = {
      {"absent", "read i18n file failed, locale=absent,file=", false},
      {"empty", "read i18n file failed, locale=empty,file=", false},
      {"array", "read i18n file failed, is not dict, locale=array,file=", true},
      {"trailing_comma", "read i18n file failed, is not dict, locale=trailing_comma,file=", true},
  };
  for (const Case& c : cases) {
    I18NManager i18n;
    ASSERT_TRUE(i18n.Initialize(I18nDir(), "zh_CN"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(i18n.Initialize(I18nDir(), c.locale));
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string file = I18nDir().Append(std::string(c.locale) + ".json").value();
    EXPECT_NE(std::string::npos, log.find(c.log + file)) << log;
    // An unreadable file keeps the earlier table; a parsed non-object drops it.
    EXPECT_EQ(c.drops_table ? "" : "取消发送", i18n.GetLocalizedString("pc_common_cancel_send")) << c.locale;
  }
}

}  // namespace
}  // namespace biz
