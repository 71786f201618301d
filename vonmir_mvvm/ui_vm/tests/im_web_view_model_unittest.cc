// The IM web view's view-model behind recording views: the message page it switches, the side panel beside
// the web view, and a web-content index with the announcement settings page in a folder of this run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "biz/biz_others/web_constants.h"
#include "biz/biz_others/web_content_manager.h"
#include "vonmir_mvvm/ui_base/base_proto.h"
#include "vonmir_mvvm/ui_base/base_proto_define.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_mvvm/ui_vm/im_web_view_model.h"
#include "vonmir_mvvm/ui_vm/tests/variant_json.h"
#include "vonmir_ui/testing/test_views.h"

namespace client_zell {
namespace {

using vm_test::MapOf;

std::string Dump(const VariantPtr& value) {
  return value ? value->dump() : "<none>";
}

// The web-content index belongs to a process-wide manager, so the static flag lets the first test
// load it and later ones reuse it. The function returns void because the ASSERT macros need that.
void LoadIndex() {
  static bool loaded = false;
  if (loaded)
    return;
  // Raised before the work, so a failed load is reported by one test and not tried again by the
  // next.
  loaded = true;
  char folder[] = "/tmp/im_web_view_vm_XXXXXX";
  // mkdtemp writes the real name over the X characters, which is why folder is a writable array
  // and not a pointer to a literal.
  ASSERT_NE(nullptr, mkdtemp(folder));
  const std::string index = std::string(folder) + "/app.json";
  // The temporary stream closes at the end of this statement, so the whole index is on disk before
  // Initialize looks for it.
  std::ofstream(index) << "{\"announcementSetting\": {\"path\": \"notice/setting.html\"}}";
  ASSERT_TRUE(biz::WebContentManager::Instance().Initialize(base::FilePath(folder)));
  // The file has to go first, since rmdir removes empty folders only. The settings cases still get
  // their path afterwards, so the index must live in memory once it is initialized.
  std::remove(index.c_str());
  rmdir(folder);
}

class IMWebViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadIndex();
    ViewModeCreator::Instance();
    ui_testing::TestController* main = ui_testing::Controller("MainView");
    main->create(nullptr);
    // The message page is found as the child "IMView" of MainView, so a fresh recorder goes in for
    // each test.
    im_view_ = std::make_shared<ui_testing::TestView>();
    main->view()->children["IMView"] = im_view_;
    web_view_ = std::make_shared<ui_testing::TestView>();
    side_panel_ = std::make_shared<ui_testing::TestView>();
    web_view_->children["SidePanel"] = side_panel_;
    model_ = ViewModeFactory::Instance().createObject("IMWebViewModel");
    // The factory hands back a base pointer. The cast proves that the name leads to the right
    // class before any test acts on it.
    ASSERT_TRUE(std::dynamic_pointer_cast<IMWebViewModel>(model_));
    web_view_->bind(model_);
    web_view_->activate();
  }

  // MainView is fetched by name and outlives the test, so the entry is taken out lest the next
  // user find this test's view.
  void TearDown() override { ui_testing::Controller("MainView")->view()->children.erase("IMView"); }

  std::shared_ptr<ui_testing::TestView> im_view_;
  std::shared_ptr<ui_testing::TestView> web_view_;
  std::shared_ptr<ui_testing::TestView> side_panel_;
  ViewModelPtr model_;
};

// Action 1004 opens a page at width 588 and 1005 the announcement settings at 360. The whole dump
// is compared, so an extra or missing field fails too. The title row follows a boolean
// with_tab_bar: true gives show_title:true, while the string "yes" counts as false. A request
// without an address, or no request at all, still opens the panel with empty values.
TEST_F(IMWebViewModelTest, SidePanelsGetTheirWidthTitleRowAndPage) {
  const std::string setting = biz::URL_APP_DESKTOP_WEB_CONTENT + std::string("notice/setting.html");
  struct Case {
    const char* label;
    int action;
    VariantPtr request;
    std::string sent;
  } cases[] = {
      {"page", 1004, MapOf({{"redirect_url", Variant("https://a.test/x?y=1")}}),
       "{show_title:false; side_panel_vm_name:SidePanelViewModel; url:https://a.test/x?y=1; width:588; "
       "window_title:; }"},
      {"page with tab bar", 1004,
       MapOf({{"redirect_url", Variant("https://a.test/t")}, {"with_tab_bar", Variant(true)}}),
       "{show_title:true; side_panel_vm_name:SidePanelViewModel; url:https://a.test/t; width:588; window_title:; }"},
      {"page without an address", 1004, MapOf({{"with_tab_bar", Variant("yes")}}),
       "{show_title:false; side_panel_vm_name:SidePanelViewModel; url:; width:588; window_title:; }"},
      // The values go unencoded.
      {"settings", 1005,
       MapOf({{"type", Variant("web_header")}, {"app_key", Variant("a k&1")}, {"msg_key", Variant("m/2")}}),
       "{show_title:false; side_panel_vm_name:SidePanelViewModel; url:" + setting +
           "?appKey=a k&1&msgKey=m/2; width:360; window_title:; }"},
      {"settings without keys", 1005, nullptr,
       "{show_title:false; side_panel_vm_name:SidePanelViewModel; url:" + setting +
           "?appKey=&msgKey=; width:360; window_title:; }"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the count of one below means one event per action.
    side_panel_->events.clear();
    EXPECT_TRUE(model_->actionImpl(c.action, c.request)) << c.label;
    ASSERT_EQ(1u, side_panel_->events.size()) << c.label;
    EXPECT_EQ(base_event::kViewEventReloadWindow, side_panel_->events[0].first) << c.label;
    EXPECT_EQ(c.sent, Dump(side_panel_->events[0].second)) << c.label;
  }
  EXPECT_TRUE(im_view_->events.empty());
  EXPECT_TRUE(web_view_->events.empty());
}

// Action 1006 reaches the message page as event 1011. Missing "mid" and "created_at" arrive as
// empty strings rather than absent fields.
TEST_F(IMWebViewModelTest, AConversationFromThePageOpensInTheMessagePage) {
  struct Case {
    const char* label;
    VariantPtr request;
    const char* cid;
    const char* mid;
    const char* created_at;
  } cases[] = {
      {"full", MapOf({{"cid", Variant("g1")}, {"mid", Variant("m9")}, {"created_at", Variant("1700")}}), "g1", "m9",
       "1700"},
      // The group settings pages send only "cid".
      {"only cid", MapOf({{"cid", Variant("g2")}}), "g2", "", ""},
      {"nothing", nullptr, "", "", ""},
  };
  for (const Case& c : cases) {
    im_view_->events.clear();
    EXPECT_TRUE(model_->actionImpl(1006, c.request)) << c.label;
    ASSERT_EQ(1u, im_view_->events.size()) << c.label;
    EXPECT_EQ(1011, im_view_->events[0].first) << c.label;
    // The expected value is built through the same proto definition, so both dumps carry the same
    // fields. "open_setting" stays false and "scroll" true whatever the request holds.
    VariantPtr expected = ProtoFactory::create(proto_define::swtich_conversation);
    ProtoWriter writer(proto_define::swtich_conversation, expected);
    writer.set_string("cid", c.cid);
    writer.set_string("mid", c.mid);
    writer.set_string("created_at", c.created_at);
    writer.set_bool("open_setting", false);
    writer.set_bool("scroll", true);
    EXPECT_EQ(Dump(expected), Dump(im_view_->events[0].second)) << c.label;
    EXPECT_TRUE(ProtoFactory::check(proto_define::swtich_conversation, im_view_->events[0].second)) << c.label;
  }
  EXPECT_TRUE(side_panel_->events.empty());

  // Without a message page the switch is dropped.
  ui_testing::Controller("MainView")->view()->children.erase("IMView");
  EXPECT_TRUE(model_->actionImpl(1006, MapOf({{"cid", Variant("g3")}})));
  // The fixture still holds the detached view, so its record can be read: the one event is left
  // from the last case above, and "g3" added none.
  EXPECT_EQ(1u, im_view_->events.size());
}

TEST_F(IMWebViewModelTest, OtherActionsDoNothing) {
  // 1003 and 1007 border the handled range 1004 to 1006, and 1011 is the number sent on to the
  // message page. The request carries both keys, so a refusal comes from the number and not from
  // missing data.
  for (int action : {1000, 1002, 1003, 1007, 1011}) {
    EXPECT_FALSE(model_->actionImpl(action, MapOf({{"cid", Variant("g1")}, {"redirect_url", Variant("u")}}))) << action;
  }
  EXPECT_TRUE(im_view_->events.empty());
  EXPECT_TRUE(side_panel_->events.empty());
  // Without its view the panels open nowhere, and the actions still end.
  web_view_.reset();
  EXPECT_TRUE(model_->actionImpl(1004, MapOf({{"redirect_url", Variant("u")}})));
  EXPECT_TRUE(model_->actionImpl(1005, nullptr));
  // The fixture has its own reference to the panel, so the record outlives the web view that held
  // it as a child.
  EXPECT_TRUE(side_panel_->events.empty());
}

}  // namespace
}  // namespace client_zell
