// A meeting end to end on Xvfb: a start request sent to the conference page "MainView.ConferenceView" opens the
// real prepare dialog; its start button creates the meeting and invites the other party on the local gateway;
// the meeting window then loads the gateway's meeting page, which accepts the one-time code. The page runtime
// has no network of its own, so the meeting host's requests are passed to the gateway over verified TLS.
#include <QApplication>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "biz/biz_others/web_constants.h"
#include "biz/biz_others/web_content_manager.h"
#include "cefclient/shared/tests/shell_harness.h"
#include "vonmir_mvvm/ui_vm/conference_prepare_dialog_model.h"
#include "vonmir_mvvm/ui_vm/conference_video_view_model.h"
#include "vonmir_mvvm/ui_vm/conference_view_model.h"
#include "vonmir_mvvm/ui_vm/tests/conference_dialogs_test_fixture.h"
#include "vonmir_ui/ui/conference_prepare_dialog.h"
#include "vonmir_ui/ui/conference_video_view.h"
#include "vonmir_ui/ui/conference_view.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/web_dialog_test_support.h"

namespace client_zell {
namespace {

// The pointer exists only so that its initializer runs before main, which puts the environment in
// place before the first test's SetUp. googletest takes ownership of the object, so it is not
// deleted here.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using gateway::ConferenceService;
using web_view_testing::Pump;

// What the meeting host's loads got from the gateway: "<status> <path>?<query>".
class GatewayPages : public CefSchemeHandlerFactory {
 public:
  GatewayPages(int port, std::string ca) : port_(port), ca_(std::move(ca)) {}
  // CEF calls this on its IO thread, while the test reads the record from its own, hence the
  // mutex. The gateway is asked synchronously and the load recorded before the handler is
  // returned, so an entry in loads() means the gateway was asked, not that the page has finished
  // loading.
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest> request) override {
    const std::string url = request->GetURL().ToString();
    const size_t path = url.find('/', url.find("//") + 2);
    const std::string target = path == std::string::npos ? "/" : url.substr(path);
    httplib::SSLClient client("127.0.0.1", port_);
    client.set_ca_cert_path(ca_.c_str());
    // With verification on, a certificate that does not chain to ca_ makes Get fail instead of
    // returning a page. That load is then recorded with status 0, which cannot match the "200 ..."
    // entry the test expects.
    client.enable_server_certificate_verification(true);
    auto reply = client.Get(target.c_str());
    std::string body = reply ? reply->body : std::string();
    {
      // Held only for the append, so a slow gateway reply never blocks a caller of loads().
      std::lock_guard<std::mutex> lock(mutex_);
      loads_.push_back(std::to_string(reply ? reply->status : 0) + " " + target);
    }
    // The browser is given a 200 response whatever the gateway answered, with an empty body if the
    // request failed. The real status survives only in loads_.
    return new CefStreamResourceHandler("text/html", CefStreamReader::CreateForData(&body[0], body.size()));
  }
  // Returns a copy, so the caller can compare it without holding the lock while further loads
  // arrive.
  std::vector<std::string> loads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return loads_;
  }

 private:
  int port_;
  std::string ca_;
  std::mutex mutex_;
  std::vector<std::string> loads_;
  IMPLEMENT_REFCOUNTING(GatewayPages);
};

// The packed conference page: a blank page will do.
class BlankPages : public CefSchemeHandlerFactory {
 public:
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest>) override {
    std::string bytes = "<!DOCTYPE html><html><body></body></html>";
    return new CefStreamResourceHandler("text/html", CefStreamReader::CreateForData(&bytes[0], bytes.size()));
  }

 private:
  IMPLEMENT_REFCOUNTING(BlankPages);
};

// The main window with its conference page as the child "ConferenceView".
class MainWindowView : public BaseQtView {
 public:
  QWidget* getWidget() override { return window; }
  QWidget* getContainer() override { return window; }
  void create(VariantPtr) override {}
  void show() override {}
  void hide() override {}
  void dispose() override {}
  void notify(int, VariantPtr) override {}
  // The pointer is borrowed from conference. It is null for any other name, and also while no
  // conference page is set.
  View* getChild(std::string name) override { return name == "ConferenceView" ? conference.get() : nullptr; }
  QWidget* getChildContainer(std::string name) override { return name == "ConferenceView" ? window : nullptr; }

  // Not owned: the fixture's window_ holds the widget, and TearDown nulls this pointer before
  // destroying it.
  QWidget* window = nullptr;
  std::shared_ptr<View> conference;
};

class MainController : public ViewController {
 public:
  // A repeated create keeps the first view, so pointers from main() stay valid. The view's fields
  // are therefore reset by the fixture, not by making a new view.
  void create(VariantPtr) override {
    if (!view_)
      view_ = std::make_shared<MainWindowView>();
  }
  // The cast holds because create() stores a MainWindowView; before create() the result is null.
  MainWindowView* main() { return static_cast<MainWindowView*>(view_.get()); }
};

template <typename T>
std::shared_ptr<DialogView> MakeBuilt() {
  // The dialog is created before it is handed over, so whoever asks the container for it gets one
  // whose widget can be used at once.
  auto dialog = std::make_shared<T>();
  dialog->create(nullptr);
  return dialog;
}

class ConferenceEndToEndTest : public conference_test::ConferenceDialogsTest {
 protected:
  void SetUp() override {
    // Before the fixture's recording dialogs: the first creator of a name stays.
    static const bool registered = [] {
      // The lambda initializes a static, so the registrations happen once per process, however
      // many tests use the fixture.
      DialogContainer::Instance().getObjectFactory().registerObjectCreator("ConferencePrepareDialog",
                                                                           &MakeBuilt<ConferencePrepareDialog>);
      DialogContainer::Instance().getObjectFactory().registerObjectCreator("ConferenceVideoView",
                                                                           &MakeBuilt<ConferenceVideoView>);
      ViewModeFactory& models = ViewModeFactory::Instance();
      models.registerObjectCreator("ConferenceViewModel", &ConferenceViewModel::Create);
      models.registerObjectCreator("ConferencePrepareDialogModel",
                                   [] { return std::make_shared<ConferencePrepareDialogModel>(); });
      models.registerObjectCreator("ConferenceVideoViewModel",
                                   [] { return std::make_shared<ConferenceVideoViewModel>(); });
      ViewRouter::Instance().getObjectFactory().registerObjectCreator(
          "MainView", [] { return std::make_shared<MainController>(); });
      return true;
    }();
    (void)registered;
    ConferenceDialogsTest::SetUp();
    host_testing::EnsureQtApplication();
    // CEF has to be initialized before scheme handler factories can be registered, so this comes
    // ahead of both registrations below.
    process_.reset(new host_testing::BrowserProcess({"vonmirgov", "--url=about:blank"}));
    ASSERT_TRUE(process_->Initialize());
    ASSERT_TRUE(
        biz::WebContentManager::Instance().Initialize(base::FilePath(std::string(VONMIR_SOURCE_DIR) + "/resources")));
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory(biz::SCHEME_APP, biz::DOMAIN_DESKTOP_VONMIR, new BlankPages()));
    pages_ = new GatewayPages(server_->port(), Path("ca.pem"));
    // Catches the browser's https loads for this host. GatewayPages makes its own request through
    // httplib, outside CEF, so it does not come back to this factory.
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "127.0.0.1", pages_));

    window_ = std::make_unique<QWidget>();
    window_->setGeometry(0, 0, 1000, 700);
    new QVBoxLayout(window_.get());
    window_->show();
    auto* controller = static_cast<MainController*>(ViewRouter::Instance().getObject("MainView", true));
    // Must precede main() and shared_from_this() below: create() makes the view and gives it its
    // shared owner.
    controller->create(nullptr);
    main_ = controller->main();
    // Set before the conference page is created, so the parent view passed to it already has a
    // real widget to offer as container.
    main_->window = window_.get();
    main_->conference = std::make_shared<ConferenceView>();
    main_->conference->create(controller->getView()->shared_from_this(), nullptr);
  }

  void TearDown() override {
    // Passing false looks up without creating, so a dialog the test never opened is skipped. Each
    // is disposed while the container still holds it, before clear().
    for (const char* name : {"ConferencePrepareDialog", "ConferenceVideoView"})
      if (DialogView* dialog = DialogContainer::Instance().getObject(name, false))
        dialog->dispose();
    DialogContainer::Instance().clear();
    // The page goes before the window it was built in, and the browser process goes last, after
    // all the widgets.
    main_->conference->dispose();
    main_->conference.reset();
    main_->window = nullptr;
    window_.reset();
    web_view_testing::Settle();
    ConferenceDialogsTest::TearDown();
    process_.reset();
  }

  std::unique_ptr<host_testing::BrowserProcess> process_;
  CefRefPtr<GatewayPages> pages_;
  std::unique_ptr<QWidget> window_;
  // Borrowed from the controller, which owns the view.
  MainWindowView* main_ = nullptr;
};

TEST_F(ConferenceEndToEndTest, AStartFromAChatCreatesInvitesAndEntersTheMeetingPage) {
  View* page = View::getViewFromPath("MainView.ConferenceView");
  ASSERT_EQ(main_->conference.get(), page);
  // The conversation names two parties, "10001:10002"; the checks below expect only "10002" as
  // member and invitee, so the user's own side is left out.
  page->notify(1011, vm_test::MapOf({{"show_mode", Variant(3L)}, {"conversation_id", Variant("10001:10002")}}));
  // Nothing is pumped in between, so the dialog must exist by the time notify returns.
  auto* prepare = static_cast<ConferencePrepareDialogUI*>(
      DialogContainer::Instance().getObject("ConferencePrepareDialog", false)->getWidget());
  ASSERT_TRUE(prepare->isVisible());
  ASSERT_TRUE(prepare->startButton()->isVisible());

  prepare->startButton()->click();
  EXPECT_FALSE(prepare->isVisible());
  // The page load is asynchronous; waiting for its record ensures there is an entry to compare
  // below.
  ASSERT_TRUE(Pump([&] { return !pages_->loads().empty(); }));
  EXPECT_TRUE(FinishRequests());

  EXPECT_EQ(std::vector<std::string>{"10002"}, Sent(ConferenceService::kCreatePath, "members"));
  const std::vector<std::string> invited = Sent(ConferenceService::kInvitePath, "meetingCode");
  ASSERT_EQ(1u, invited.size());
  // The code is taken from the invitation actually sent, and the manager's state and page address
  // are then checked against it.
  const std::string code = invited[0];
  EXPECT_EQ(std::vector<std::string>{"10002"}, Sent(ConferenceService::kInvitePath, "members"));
  EXPECT_EQ(code, biz::ConferenceManager::Instance().getInMeetingCode());

  const std::vector<std::string> queries = conference_->page_queries();
  ASSERT_EQ(1u, queries.size());
  EXPECT_EQ(std::vector<std::string>{"200 /conference/start.html?" + queries[0]}, pages_->loads());
  const std::string prefix = "m_code=" + code + "&AUTH_CODE=";
  // Position 0 means the query starts with the prefix. It is an ASSERT because the substr below
  // relies on it.
  ASSERT_EQ(0u, queries[0].find(prefix)) << queries[0];
  // With code "123" the prefix is 21 characters, so in "m_code=123&AUTH_CODE=abc&x=1" the value
  // starts at 21, the next '&' is at 24 and the length is 3. With no further '&' the length is
  // huge and substr stops at the end.
  const std::string auth_code = queries[0].substr(prefix.size(), queries[0].find('&', prefix.size()) - prefix.size());
  EXPECT_TRUE(conference_->IssuedAuthCode(auth_code));

  DialogView* window = DialogContainer::Instance().getObject("ConferenceVideoView", false);
  auto* meeting = static_cast<ConferenceVideoViewUI*>(window->getWidget());
  EXPECT_TRUE(meeting->isVisible());
  const std::string address = "https://" + server_->host() + "/conference/start.html?" + queries[0];
  // The gateway's answer is recorded before the browser commits the page, so the address may lag
  // behind. GetBrowser() is tested first because the widget may not have a browser yet.
  EXPECT_TRUE(Pump([&] {
    return meeting->pageWidget()->GetBrowser() && web_dialog_testing::PageUrl(meeting->pageWidget()) == address;
  })) << web_dialog_testing::PageUrl(meeting->pageWidget());

  // Leaving the meeting.
  window->notify(1001, nullptr);
  // Hiding the window and clearing the meeting code are both checked without pumping, so they must
  // be done before notify returns.
  EXPECT_FALSE(meeting->isVisible());
  EXPECT_EQ("", biz::ConferenceManager::Instance().getInMeetingCode());
}

}  // namespace
}  // namespace client_zell
