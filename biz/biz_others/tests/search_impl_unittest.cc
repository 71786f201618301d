/*
 * Drives the SearchImpl singleton and observes it from the page's side. SearchPage registers with
 * the same event centre that SearchImpl fires into and records what arrives, so a test calls a
 * search method and then reads the recorded events. The remembered keyword and the jump model live
 * in the singleton, so the fixture resets them around each test. A last test checks the mapping
 * from page message types to engine types without the fixture.
 */
#include "biz/biz_others/search_impl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cef_jsapi/browser/cef_js_event_center.h"

namespace biz {
namespace {

// The search page as the event centre sees it.
class SearchPage : public client_zell::JsEventReceiver {
 public:
  struct Event {
    std::string name;
    std::string keyword;
    // Stays -1 when the payload has no keyCode, which tells a search event from a key event.
    int key_code = -1;
  };

  SearchPage() {
    center().RegistrEvent(kSearchEventCallSearch, this);
    center().RegistrEvent(kSearchEventPressKey, this);
  }
  // The centre was given this object's address, so both registrations must be gone before the
  // object dies at the end of a test.
  ~SearchPage() override {
    center().UnregistrEvent(kSearchEventCallSearch, this);
    center().UnregistrEvent(kSearchEventPressKey, this);
  }

  // Expects one argument, a dictionary. A failed ASSERT leaves only this function, so the event
  // goes unrecorded and the test's own size check fails as well.
  void FireJsEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments) override {
    Event event;
    event.name = event_name;
    ASSERT_EQ(arguments->GetSize(), 1u);
    CefRefPtr<CefDictionaryValue> payload = arguments->GetDictionary(0);
    ASSERT_TRUE(payload);
    event.keyword = payload->GetString("keyword").ToString();
    if (payload->HasKey("keyCode"))
      event.key_code = payload->GetInt("keyCode");
    events.push_back(event);
  }

  // Filled during the StartSearch or PressKey call itself; the tests read it straight afterwards
  // without waiting.
  std::vector<Event> events;

 private:
  static client_zell::CefJsEventCenter& center() {
    return utility::Singleton<client_zell::CefJsEventCenter>::Instance();
  }
};

class SearchImplTest : public ::testing::Test {
 protected:
  // Clears what an earlier user of the singleton left behind, so that a repeated keyword is not
  // taken for one already searched.
  void SetUp() override { search_.UnInitialize(); }
  void TearDown() override { search_.UnInitialize(); }
  SearchImpl& search_ = utility::Singleton<SearchImpl>::Instance();
};

// A search starts only when the keyword differs from the last one, compared with case. After
// "report" an empty keyword is a change and starts, its repeat does not, and "Report" differs from
// "report". The six steps give four events.
TEST_F(SearchImplTest, SameKeywordStartsOneSearch) {
  SearchPage page;
  struct Step {
    std::string keyword;
    bool started;
  } steps[] = {{"report", true}, {"report", false}, {"", true}, {"", false}, {"report", true}, {"Report", true}};
  std::vector<std::string> fired;
  for (const Step& step : steps) {
    EXPECT_EQ(search_.StartSearch(step.keyword), step.started) << step.keyword;
    if (step.started)
      fired.push_back(step.keyword);
  }
  // Must be an ASSERT, since the loop below indexes both vectors up to the size of one.
  ASSERT_EQ(page.events.size(), fired.size());
  for (size_t i = 0; i < fired.size(); ++i) {
    EXPECT_EQ(page.events[i].name, "search.main.callSearch");
    EXPECT_EQ(page.events[i].keyword, fired[i]);
  }
  EXPECT_EQ(search_.GetLastKeyword(), "Report");
}

TEST_F(SearchImplTest, EndingASearchLetsTheKeywordStartAgain) {
  SearchPage page;
  ASSERT_TRUE(search_.StartSearch("budget"));
  search_.EndSearch();
  EXPECT_EQ(search_.GetLastKeyword(), "");
  EXPECT_TRUE(search_.StartSearch("budget"));

  search_.SetLastKeyword("minutes");
  EXPECT_FALSE(search_.StartSearch("minutes"));
  // Both events come from "budget"; setting the last keyword fires nothing, yet it blocks a start
  // with the same text.
  EXPECT_EQ(page.events.size(), 2u);
}

TEST_F(SearchImplTest, KeysReachThePage) {
  SearchPage page;
  for (int key : {const_key_arrow_down, const_key_enter, const_key_tab, const_key_esc})
    EXPECT_TRUE(search_.PressKey(key));
  ASSERT_EQ(page.events.size(), 4u);
  EXPECT_EQ(page.events[0].name, "search.main.pressKey");
  EXPECT_EQ(page.events[0].key_code, 40);
  EXPECT_EQ(page.events[1].key_code, 13);
  EXPECT_EQ(page.events[2].key_code, 9);
  EXPECT_EQ(page.events[3].key_code, 27);
  // Key presses leave the remembered keyword alone.
  EXPECT_EQ(search_.GetLastKeyword(), "");
}

TEST_F(SearchImplTest, JumpModelIsExchanged) {
  base::DictionaryValue first;
  first.SetString("cid", "c1");
  search_.SetMainSearchJumpModel(first);
  // Setting swaps: the caller's dictionary receives the previous model, which is empty after the
  // reset.
  EXPECT_TRUE(first.empty());

  base::DictionaryValue second;
  second.SetString("cid", "c2");
  search_.SetMainSearchJumpModel(second);
  std::string cid;
  ASSERT_TRUE(second.GetString("cid", &cid));
  EXPECT_EQ(cid, "c1");
  ASSERT_TRUE(search_.GetMainSearchJumpModel().GetString("cid", &cid));
  EXPECT_EQ(cid, "c2");
}

// A page copies the model on the UI thread while the search popup may set it elsewhere: each copy is one whole
// model, never a mix of two.
TEST_F(SearchImplTest, JumpModelCopiesAreWholeWhileAnotherThreadSetsIt) {
  std::unique_ptr<base::DictionaryValue> unset = search_.CopyMainSearchJumpModel();
  ASSERT_TRUE(unset);
  EXPECT_TRUE(unset->empty());
  constexpr int kModels = 2000;
  std::thread setter([this] {
    for (int i = 0; i < kModels; ++i) {
      base::DictionaryValue model;
      model.SetString("cid", "c" + std::to_string(i));
      model.SetString("mid", "m" + std::to_string(i));
      search_.SetMainSearchJumpModel(model);
    }
  });
  std::string cid;
  std::string mid;
  for (int i = 0; i < kModels; ++i) {
    std::unique_ptr<base::DictionaryValue> copy = search_.CopyMainSearchJumpModel();
    // GetString leaves its output untouched when the key is missing, so values from the previous
    // round must be cleared.
    cid.clear();
    mid.clear();
    copy->GetString("cid", &cid);
    copy->GetString("mid", &mid);
    // Both empty is fine, as the setter may not have run yet. Otherwise the numbers must match:
    // "c12" goes with "m12", while "c12" with "m11" is a mix.
    if (cid.empty() != mid.empty() || (!cid.empty() && cid.substr(1) != mid.substr(1))) {
      ADD_FAILURE() << "a mixed model: " << cid << " " << mid;
      // Leaves the loop but not the test, because destroying a thread that was not joined ends the
      // process.
      break;
    }
  }
  setter.join();
  // After the join the final set is certain to be visible, so the number must be 1999.
  std::unique_ptr<base::DictionaryValue> last = search_.CopyMainSearchJumpModel();
  ASSERT_TRUE(last->GetString("cid", &cid));
  EXPECT_EQ(cid, "c" + std::to_string(kModels - 1));
}

TEST(SearchTypeTest, PageTypesMapToEngineTypesAndKinds) {
  using namespace ostrel::yorb;
  struct Case {
    int page_type;
    OVXMsgContentType content;
    // Unknown page types also get 101, so the kind alone does not tell them from text or pictures;
    // the content type does.
    int64_t kind;
  } cases[] = {
      {1, CONTENT_TYPE_TEXT, 101},       {2, CONTENT_TYPE_IMAGE, 101},      {3, CONTENT_TYPE_AUDIO, 101},
      {202, CONTENT_TYPE_VIDEO, 101},    {104, CONTENT_TYPE_GEO, 101},      {500, CONTENT_TYPE_CUSTOM, 6000},
      {501, CONTENT_TYPE_CUSTOM, 6000},  {502, CONTENT_TYPE_CUSTOM, 6000},  {102, CONTENT_TYPE_CUSTOM, 7},
      {1200, CONTENT_TYPE_CUSTOM, 1205}, {1400, CONTENT_TYPE_CUSTOM, 1205}, {4, CONTENT_TYPE_UNKNOW, 101},
      {0, CONTENT_TYPE_UNKNOW, 101},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchSupportTypeToOvx(c.page_type), c.content) << c.page_type;
    EXPECT_EQ(SearchSupportSubMsgTypeToOvx(c.page_type), c.kind) << c.page_type;
  }
  EXPECT_EQ(static_cast<int>(CONTENT_TYPE_UNKNOW), -1);
}

}  // namespace
}  // namespace biz
