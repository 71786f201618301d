// The share APIs through a fake picker dialog: the picker's title and URL, the target lists made of the
// answer, the card share answering once the cards are handed over, and the file and image shares answering as
// the message facade reports (a download that cannot be made is 3 "Unknown Error").
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "biz/biz_others/i18n_manager.h"
#include "biz/scheme/tests/open_service_picker_support.h"
#include "vonmir_mvvm/helper/helper.h"

namespace biz {
namespace open_service_test {
namespace {

// Checks the target lists built from a picker's answer, then runs the three share calls through a
// fake dialog. The first test hands JSON straight to the two target functions. The others send a
// call, which opens the picker, and then either read the dialog's inputs or answer it and compare
// the page's events. A card goes to a person under both ids with the smaller number first: own id
// 12 and person 5 give "5:12", own id 3 gives "3:5". Ids that are not whole decimal text are
// skipped.
TEST(ShareTargetsTest, ConversationsFirstThenPeopleWithWholeDecimalIds) {
  const struct {
    const char* ids;
    int64_t own;
    std::vector<std::string> cards;
    std::vector<std::string> messages;
  } cases[] = {
      {R"({"cids":["a:b","g1"],"uids":["5"]})", 12, {"a:b", "g1", "5:12"}, {"a:b", "g1", "5"}},
      {R"({"uids":["5"]})", 3, {"3:5"}, {"5"}},
      {R"({"cids":["c"],"uids":["77","7x","",7," 8"]})", 1, {"c", "1:77"}, {"c", "77"}},
      {R"({"cids":[],"uids":[]})", 1, {}, {}},
      {R"({"cids":"c","uids":{"a":"1"}})", 1, {}, {}},
      {R"([])", 1, {}, {}},
  };
  for (const auto& c : cases) {
    const client_zell::VariantPtr ids = Json(c.ids);
    EXPECT_EQ(ShareCardTargets(*ids, c.own), c.cards) << c.ids;
    EXPECT_EQ(ShareMessageTargets(*ids), c.messages) << c.ids;
  }
}

class ShareTest : public PickerTest {};

TEST_F(ShareTest, EachShareOpensItsPickerWithItsTitle) {
  // The expected title is looked up, not spelled out, so the test does not depend on the wording
  // of the string table.
  const std::string forward_title = I18NManager::Instance().GetLocalizedString("pc_conv_forward_message");
  const std::string forward_url = client_zell::MakeForwordMessageSelectUserUrl(50, true);
  const struct {
    const char* api;
    const char* body;
    std::string title;
    std::string url;
  } cases[] = {
      {"biz.util.share", R"({"title":"Read this","url":"https://x.example/"})", "Read this",
       client_zell::MakeGenaralConversationUrl()},
      {"biz.util.share", R"({})", "", client_zell::MakeGenaralConversationUrl()},
      {"shareFileToMessage", R"({"title":"ignored","fileName":"a.txt"})", forward_title, forward_url},
      {"shareImageToMessage", R"({"imageUrl":"https://x.example/i.png"})", forward_title, forward_url},
  };
  for (const auto& c : cases) {
    Call(c.api, c.body);
    ASSERT_FALSE(dialog().inputs.empty());
    // Only biz.util.share takes its title from the page, and a missing one gives an empty title.
    // The other two use the forward title whatever the page sends.
    EXPECT_EQ(InputText(dialog().inputs.back(), "window_title"), c.title) << c.api;
    EXPECT_EQ(InputText(dialog().inputs.back(), "url"), c.url) << c.api;
    EXPECT_EQ(InputText(dialog().inputs.back(), "identifier"), "4") << c.api;
  }
}

TEST_F(ShareTest, ClosingThePickerOrAnAnswerThatIsNoMapIsCancel) {
  const struct {
    const char* api;
    const char* answer;  // empty: closed
  } cases[] = {
      {"biz.util.share", ""},       {"shareFileToMessage", ""},           {"shareImageToMessage", ""},
      {"shareFileToMessage", "[]"}, {"shareImageToMessage", R"("cids")"},
  };
  for (const auto& c : cases) {
    Call(c.api, "{}");
    // An empty answer text becomes a null pointer, which closes the dialog. "[]" and a bare string
    // are real answers of the wrong type and end in the same cancel.
    EXPECT_EQ(AnswerWith(*c.answer ? Json(c.answer) : nullptr), std::vector<std::string>{Failure("-1", "Cancel")})
        << c.api << " " << c.answer;
  }
}

TEST_F(ShareTest, TheCardShareAnswersOnceTheCardsAreHandedOver) {
  LogLines log;
  Call("biz.util.share", R"({"url":"https://x.example/","title":"T"})");
  // The picker has not been answered yet, so the line is written when the call comes in.
  EXPECT_EQ(log.Take("open_service_share.cc"), std::vector<std::string>{"BizUtilShare ----------"});
  // The bad uid "x" does not spoil the share, and below, a map without "ids" still counts as an
  // answer and not as a cancel.
  EXPECT_EQ(AnswerWith(Json(R"({"ids":{"cids":["c1"],"uids":["5","x"]}})")), std::vector<std::string>{Success("")});
  Call("biz.util.share", "{}");
  EXPECT_EQ(AnswerWith(Json(R"({"other":1})")), std::vector<std::string>{Success("")});
}

// And the folder made for the download goes with it.
TEST_F(ShareTest, AFileOrImageThatCannotBeDownloadedIsUnknownError) {
  LogLines log;
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char temp[] = "/tmp/share_temp_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(temp));
  const char* old_temp = getenv("TMPDIR");
  // Copied at once, because the pointer from getenv may no longer be valid after setenv.
  const std::string saved_temp = old_temp ? old_temp : "";
  // A private, empty temporary folder lets the is_empty check below notice anything that a share
  // leaves behind.
  setenv("TMPDIR", temp, 1);
  const struct {
    const char* api;
    const char* body;
  } cases[] = {
      {"shareFileToMessage", R"({"fileName":"passwd","fileUrl":"file:///etc/passwd"})"},
      {"shareImageToMessage", R"({"imageUrl":"file:///etc/hostname"})"},
  };
  for (const auto& c : cases) {
    Call(c.api, c.body);
    dialog().Answer(Json(R"({"ids":{"cids":["c1"],"uids":["5"]}})"));
    // The failure arrives in a later turn, after the download was tried, so the events cannot be
    // read straight after the answer.
    ASSERT_TRUE(cef_testing::RunUIUntil([this] { return !host_->events.empty(); })) << c.api;
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{Failure("3", "Unknown Error")}) << c.api;
    EXPECT_TRUE(std::filesystem::is_empty(temp)) << c.api;
  }
  // An unset variable is not the same as an empty one, so it is removed again if it was not there
  // before.
  if (old_temp)
    setenv("TMPDIR", saved_temp.c_str(), 1);
  else
    unsetenv("TMPDIR");
  std::filesystem::remove_all(temp);
}

}  // namespace
}  // namespace open_service_test
}  // namespace biz
