// The contacts tab on Xvfb with its page's browser and the real view-model, inside a recording main window with a
// recording message page: the title over the page, the reloads of every show and of the card's query jumps, the
// jump events the page receives, and what the page's own events open.
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/current_user.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "vonmir_mvvm/ui_vm/address_book_view_model.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_ui/ui/address_book_view.h"
#include "vonmir_ui/ui/cef_view.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/page_popups_test_support.h"

namespace {

// The initializer runs before main, so the environment is registered before the tests start; gtest
// takes ownership of the pointer.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::AddressBookView;
using client_zell::AddressBookViewUI;
using client_zell::Variant;
using client_zell::VariantPtr;
using page_popups_testing::MessagePage;
using web_dialog_testing::MapOf;
using web_view_testing::Pump;
using web_view_testing::Settle;

// The main window's side: the tab's container is a widget with a vertical layout.
class ContentFrameView : public ui_testing::TestView {
 public:
  // Only the name "AddressBookView" gets the widget. Any other name gets null, and so does this
  // one until widget is set, which is why SetUp fills it before calling create.
  QWidget* getChildContainer(std::string name) override { return name == "AddressBookView" ? widget : nullptr; }
};

// One call of the show_profile_popup hook, with the fields in the order of the hook's arguments,
// because the hook fills it by position.
struct Opened {
  int64_t x, y, uid, tenant, apply;
  bool from_contact;
};

// SetUp builds the whole chain for each test: the view-model's creator, the recording renderer,
// the frame, then the view, and it waits until the contact page is loaded. Tests drive the view
// through notify, show and PageEvent, and read the results from Received, opened_ and MessagePage.
class AddressBookViewTest : public page_popups_testing::PagePopupTest {
 protected:
  void SetUp() override {
    PagePopupTest::SetUp();
    // SetUp runs for each test but the factory outlives them; the static local makes the
    // registration happen once per process.
    static const bool registered = client_zell::ViewModeFactory::Instance().registerObjectCreator(
        "AddressBookViewModel", [] { return std::make_shared<client_zell::AddressBookViewModel>(); });
    (void)registered;
    // Installed before the view is created, so the recorder is already in place when the page's
    // browser comes up.
    renderer_ = new web_view_testing::RecordingRenderer();
    cef_testing::SetRendererApp(renderer_.get());
    frame_ = new QWidget(window_.get());
    new QVBoxLayout(frame_);
    frame_->setGeometry(0, 0, 1000, 700);
    frame_->show();
    parent_ = std::make_shared<ContentFrameView>();
    parent_->widget = frame_;
    view_ = std::make_shared<AddressBookView>();
    view_->create(parent_, nullptr);
    ui_ = view_->ui();
    // A fatal failure here leaves SetUp at once and the test body is skipped, but TearDown still
    // runs; view_ is already set by then.
    ASSERT_TRUE(ui_);
    // The browser appears some time after create, so it is tested first and PageUrl is not asked
    // before it exists. The failure text keeps to the same order.
    ASSERT_TRUE(Pump([this] { return ui_->page()->GetBrowser() && PageUrl() == Contact(); }))
        << (ui_->page()->GetBrowser() ? PageUrl() : std::string("no browser")) << " " << Contact();
    client_zell::ShellViewModelHooks hooks;
    // The lambda captures the fixture, so it must not stay installed after the test; TearDown
    // replaces it.
    hooks.show_profile_popup = [this](int64_t x, int64_t y, int64_t uid, int64_t tenant, int64_t apply, bool from) {
      opened_.push_back({x, y, uid, tenant, apply, from});
    };
    client_zell::SetShellViewModelHooks(hooks);
  }
  void TearDown() override {
    // Hooks go first: they are global and hold a pointer to this fixture. The dispose that follows
    // must also bear being the second one, since the alias test disposes the view itself.
    client_zell::SetShellViewModelHooks(client_zell::ShellViewModelHooks());
    view_->dispose();
    view_.reset();
    PagePopupTest::TearDown();
  }

  static std::string Contact() { return biz::WebContentManager::Instance().GetHtmlPath("contact"); }
  std::string PageUrl() { return web_dialog_testing::PageUrl(ui_->page()); }
  // Compares the whole address, query included, and gives false if it has not come up when Pump
  // gives up.
  bool Loads(const std::string& url) {
    return Pump([&] { return PageUrl() == url; });
  }
  void PageEvent(const std::string& name, const Variant& value) {
    web_dialog_testing::SendPageEvent(ui_->page(), name, value);
  }
  // The named events the page received since the last call.
  std::vector<std::string> Received() {
    // Settle comes first so that events on their way can arrive, then the renderer thread is
    // flushed so that they are recorded before Take empties the list.
    Settle();
    EXPECT_TRUE(cef_testing::FlushThread(TID_RENDERER));
    return renderer_->Take();
  }

  CefRefPtr<web_view_testing::RecordingRenderer> renderer_;
  QWidget* frame_ = nullptr;
  std::shared_ptr<ContentFrameView> parent_;
  std::shared_ptr<AddressBookView> view_;
  // Not owned: the widget goes with the view, so the pointer is invalid after dispose.
  AddressBookViewUI* ui_ = nullptr;
  std::vector<Opened> opened_;
};

TEST_F(AddressBookViewTest, ATitleAndASeparatorOverTheContactPageInTheMainWindowsFrame) {
  EXPECT_EQ(frame_, ui_->parentWidget());
  // indexOf gives -1 for a widget the layout does not hold, so being a child of the frame is not
  // enough.
  EXPECT_NE(-1, frame_->layout()->indexOf(ui_));
  EXPECT_EQ(ui_, view_->getWidget());
  EXPECT_EQ(nullptr, view_->getContainer());
  EXPECT_EQ(nullptr, view_->getChild("SearchBar"));
  EXPECT_EQ(std::vector<std::string>({"SearchBar", "TitleBar"}), view_->getChildNames());
  const std::string title = biz::I18NManager::Instance().GetLocalizedString("pc_verticalbar_addresslist");
  // Makes sure the next check compares real text; with the bare key on both sides it would prove
  // nothing.
  ASSERT_NE("pc_verticalbar_addresslist", title);
  EXPECT_EQ(title, ui_->title()->text().toStdString());
  EXPECT_EQ(26, ui_->title()->height());
  EXPECT_EQ(16, ui_->title()->indent());
  EXPECT_TRUE(ui_->isAncestorOf(ui_->page()));

  view_->show();
  ASSERT_TRUE(Loads(Contact()));
  Settle();
  const QImage picture = Picture(ui_, "address_book_view");
  // 6 px, the 26 px title, 21 px, then the 1 px separator at y 53.
  EXPECT_EQ(QColor("#DDDDDD"), QColor(picture.pixel(500, 53)));
  EXPECT_EQ(ui_->title()->y(), 6);
  // The separator's row 53 plus its 1 px: the page starts directly below it.
  EXPECT_EQ(ui_->page()->y(), 54);
}

TEST_F(AddressBookViewTest, EveryShowAndEveryQueryJumpReloadsTheContactPage) {
  struct Case {
    VariantPtr suffix;
    std::string expected;  // "" keeps the page where it was
  };
  // The escaped form of a&b=c#d. The suffix must reach the address unchanged: escaping it again
  // would turn %26 into %2526, and unescaping it would let & and # split the query.
  const std::string query = "?showOrgCode=a%26b%3Dc%23d";
  // The order matters: the null and the number must leave the page at the address loaded by the
  // row before them. An empty string is not the same as null, for it loads the plain page.
  const Case kCases[] = {
      {std::make_shared<Variant>(query), Contact() + query},
      {std::make_shared<Variant>(std::string()), Contact()},
      {std::make_shared<Variant>("?showStripLine=x"), Contact() + "?showStripLine=x"},
      {nullptr, ""},
      {std::make_shared<Variant>(5L), ""},
  };
  for (const Case& c : kCases) {
    view_->notify(2012, c.suffix);
    if (!c.expected.empty()) {
      ASSERT_TRUE(Loads(c.expected)) << PageUrl();
    } else {
      // Gives an unwanted load time to show before the address is checked.
      Settle();
      EXPECT_EQ(Contact() + "?showStripLine=x", PageUrl());
    }
  }
  // Showing the tab loads the plain page, each time.
  for (int i = 0; i < 2; ++i) {
    // Moves the page off the plain address first; otherwise Loads would succeed at once and the
    // reload by show would go unnoticed.
    view_->notify(2012, std::make_shared<Variant>(query));
    ASSERT_TRUE(Loads(Contact() + query));
    view_->show();
    ASSERT_TRUE(Loads(Contact()));
    EXPECT_TRUE(ui_->isVisible());
  }
  view_->hide();
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(Contact(), PageUrl());
}

TEST_F(AddressBookViewTest, AJumpInsideThePageSendsTheEventOfItsKeyWithTheCode) {
  struct Case {
    VariantPtr value;
    std::string event;  // "" sends nothing
    std::string argument;
  };
  // Here the code travels as JSON, not in an address, so a&b=c#d stays unescaped. The argument is
  // an array of one object whose only member is named after the key. An unknown key, a missing key
  // and a null value send nothing.
  const Case kCases[] = {
      {MapOf({{"key", Variant("showOrgCode")}, {"code", Variant("a&b=c#d")}}), "contact.switchToOrgDept",
       "[{\"showOrgCode\":\"a&b=c#d\"}]"},
      {MapOf({{"key", Variant("showStripLine")}, {"code", Variant("S-01")}}), "contact.switchToStripLine",
       "[{\"showStripLine\":\"S-01\"}]"},
      {MapOf({{"key", Variant("showDept")}, {"code", Variant("1")}}), "", ""},
      {MapOf({{"code", Variant("1")}}), "", ""},
      {nullptr, "", ""},
  };
  // Drops what the page received while loading, so that each case counts only its own events.
  Received();
  for (const Case& c : kCases) {
    view_->notify(2013, c.value);
    const std::vector<std::string> received = Received();
    if (c.event.empty()) {
      EXPECT_TRUE(received.empty()) << web_dialog_testing::Dump(c.value);
      continue;
    }
    ASSERT_EQ(1u, received.size()) << c.event;
    // The quotes around the name make it match whole, not as the start of a longer one.
    EXPECT_NE(std::string::npos, received[0].find("\"" + c.event + "\"")) << received[0];
    EXPECT_NE(std::string::npos, received[0].find(c.argument)) << received[0];
  }
  // 2014 and other events do nothing; the page stays.
  view_->notify(2014, nullptr);
  // 1011 is the code the message page receives for a picked conversation; sent to this view it
  // must not be passed on.
  view_->notify(1011, MapOf({{"cid", Variant("x")}}));
  EXPECT_TRUE(Received().empty());
  EXPECT_TRUE(MessagePage()->events.empty());
  EXPECT_EQ(Contact(), PageUrl());
}

TEST_F(AddressBookViewTest, TheCardsAliasChangeReachesThePageForTheWidgetsLife) {
  Received();
  // Fired at the event centre, not through the view, so it arrives only if the page is registered
  // there.
  const auto fire = [] {
    client_zell::CefJsEventCenter::Instance().FireEvent(
        "contact.modifyRemarks", client_zell::VariantToList(Variant(Variant::Array{Variant(Variant::Map{
                                     {"accountId", Variant("10002")}, {"remarks", Variant("Bob (ops)")}})})));
  };
  fire();
  const std::vector<std::string> received = Received();
  ASSERT_EQ(1u, received.size());
  EXPECT_NE(std::string::npos, received[0].find("contact.modifyRemarks"));
  EXPECT_NE(std::string::npos, received[0].find("Bob (ops)"));

  // Gone with the widget: the event centre holds no page of it any more.
  view_->dispose();
  // The widget is gone after dispose. Settle then lets the closing finish before the event is
  // fired again.
  ui_ = nullptr;
  Settle();
  fire();
  EXPECT_TRUE(Received().empty());
}

TEST_F(AddressBookViewTest, AProfileOpensTheCardAtThePointerForTheSignedInTenant) {
  QCursor::setPos(321, 234);
  QApplication::processEvents();
  // Read back instead of assuming 321, 234, so the check holds wherever the platform really put
  // the pointer.
  const QPoint cursor = QCursor::pos();
  struct Case {
    VariantPtr value;
    int64_t uid, apply;
    bool from_contact;
  };
  // The page's tenant 999 must be ignored, and a missing is_from_contact counts as false.
  // 2147483653 is 2^31 + 5, so a uid squeezed into 32 signed bits would come out negative.
  const Case kCases[] = {
      {MapOf({{"uid", Variant("10002")}, {"apply_id", Variant("0")}, {"tenant_id", Variant("999")}}), 10002, 0, false},
      {MapOf({{"uid", Variant("2147483653")}, {"apply_id", Variant("77")}, {"is_from_contact", Variant(true)}}),
       2147483653LL, 77, true},
      // Not a whole decimal: the card still opens, with what the conversion made of the leading digits.
      {MapOf({{"uid", Variant("12x")}, {"apply_id", Variant("5")}, {"is_from_contact", Variant(false)}}), 12, 5, false},
  };
  for (const Case& c : kCases) {
    opened_.clear();
    PageEvent("show_profile", *c.value);
    ASSERT_EQ(1u, opened_.size()) << c.value->dump();
    EXPECT_EQ(cursor.x(), opened_[0].x);
    EXPECT_EQ(cursor.y(), opened_[0].y);
    EXPECT_EQ(c.uid, opened_[0].uid);
    EXPECT_EQ(biz::CurrentUser::GetTenantId(), opened_[0].tenant);
    // Rules out that the check above passed only because the signed-in tenant happened to be 999.
    EXPECT_NE(999, opened_[0].tenant);
    EXPECT_EQ(c.apply, opened_[0].apply);
    EXPECT_EQ(c.from_contact, opened_[0].from_contact);
  }
  opened_.clear();
  // A name that merely begins with show_profile opens nothing.
  PageEvent("show_profiles", Variant(Variant::Map{{"uid", Variant("1")}}));
  EXPECT_TRUE(opened_.empty());
}

TEST_F(AddressBookViewTest, APickedConversationOpensInTheMessagePage) {
  PageEvent("active_conv", Variant(Variant::Map{{"cid", Variant("10001:10002")},
                                                {"mid", Variant("m-9")},
                                                {"keyword", Variant("budget")},
                                                {"created_at", Variant("1700000000456")}}));
  ASSERT_EQ(1u, MessagePage()->events.size());
  EXPECT_EQ(1011, MessagePage()->events[0].first);
  const VariantPtr record = MessagePage()->events[0].second;
  // Stops here on a null or non-map record, before the lines below dereference it.
  ASSERT_TRUE(record && record->isMap());
  EXPECT_EQ("10001:10002", record->at("cid").asConstString());
  EXPECT_EQ("m-9", record->at("mid").asConstString());
  EXPECT_EQ("1700000000456", record->at("created_at").asConstString());
  // open_setting and scroll are not in the page's event; they are added on the way, while keyword
  // is dropped. The time stays a string.
  EXPECT_FALSE(record->at("open_setting").asBool());
  EXPECT_TRUE(record->at("scroll").asBool());
  EXPECT_FALSE(record->has("keyword"));

  // An incomplete record opens nothing.
  PageEvent("active_conv", Variant(Variant::Map{{"cid", Variant("g:1")}}));
  // The list was not cleared, so a count still at 1 means that the second event added nothing.
  EXPECT_EQ(1u, MessagePage()->events.size());
}

// The model is called directly, without a view or page. 1001 and 1004 are answered even with a
// null payload, while the codes next to them give false.
TEST(AddressBookViewModelTest, RegisteringIsAnsweredAndOnlyItsTwoActionsAreHandled) {
  client_zell::AddressBookViewModel model;
  struct Case {
    int code;
    bool answered;
  };
  for (const Case& c : {Case{1000, false}, Case{1001, true}, Case{1002, false}, Case{1004, true}, Case{1005, false}})
    EXPECT_EQ(c.answered, model.actionImpl(c.code, nullptr)) << c.code;
}

}  // namespace
