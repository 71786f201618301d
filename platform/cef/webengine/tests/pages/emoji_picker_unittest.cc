// The emoticon picker as the chat box opens it: its own page from the client's own browser handler, a click on an
// emoticon through the X server as a person's, the real emoticon family, and the pick back in the picker, which
// answers the chat with it once and closes.
#include <QApplication>
#include <QLineEdit>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "biz/biz_others/web_content_manager.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/emoji_popup.h"
#include "vonmir_ui/ui/x11_focus.h"
// Last: it brings Xlib.
#include "platform/cef/webengine/tests/pages/client_pages_test_support.h"
#include <X11/keysym.h>

namespace {

using client_zell::Variant;
using client_zell::VariantPtr;
using client_zell::jsapi_handler::PageHost;
using pages_testing::ClientPagesTest;

// Hands what the families send a page to its page widget, as the client's lookup does through the main
// context's widget manager, which the bench has not.
class WidgetHost : public PageHost {
 public:
  explicit WidgetHost(CefRefPtr<client_zell::ZVCefView> widget) : widget_(widget) {}
  void OnHandlerEvent(const std::string& event_name, CefRefPtr<CefDictionaryValue> params) override {
    widget_->OnHandlerEvent(event_name, params);
  }
  void OnCall(const std::string& call_name, CefRefPtr<CefDictionaryValue> params, Reply reply) override {
    widget_->OnCall(call_name, params, std::move(reply));
  }

 private:
  CefRefPtr<client_zell::ZVCefView> widget_;
  IMPLEMENT_REFCOUNTING(WidgetHost);
};

class EmojiPickerTest : public ClientPagesTest {
 protected:
  void SetUp() override {
    ClientPagesTest::SetUp();
    if (HasFatalFailure())
      return;
    // The shipped index, which names the picker's page.
    ASSERT_TRUE(biz::WebContentManager::Instance().Initialize(base::FilePath(VONMIR_SOURCE_DIR).Append("resources")));
    // The main window the picker belongs to, with the chat's box in it, clear of the bench's window.
    chat_ = std::make_unique<QWidget>();
    chat_->setGeometry(700, 0, 300, 200);
    box_ = new QLineEdit(chat_.get());
    chat_->show();
    main_ = ui_testing::Controller("MainView");
    main_->create(nullptr);
    main_->view()->widget = chat_.get();
    popup_ = std::make_shared<client_zell::EmojiPopup>();
    popup_->create(nullptr);
    ui_ = popup_->ui();
    ASSERT_TRUE(ui_);
    QObject::connect(ui_->page(), &client_zell::ZVCefView::titleChanged,
                     [this](const std::string& title) { title_ = title; });
    // Loaded: script sent to a page still loading is lost with the document it ran in.
    ASSERT_TRUE(web_view_testing::Pump([this] {
      return ui_->GetBrowserID() != -1 && !ui_->page()->GetBrowser()->IsLoading() && title_ == "表情";
    })) << title_;
    const int id = ui_->GetBrowserID();
    CefRefPtr<client_zell::ZVCefView> widget = ui_->page();
    client_zell::jsapi_handler::SetPageHostLookup(
        [id, widget](int browser_id) -> CefRefPtr<client_zell::jsapi_handler::PageHost> {
          return browser_id == id ? new WidgetHost(widget) : nullptr;
        });
    ASSERT_EQ(Evaluate("document.documentElement.dataset.ready === 'true' && 'ready'"), "ready");
  }
  void TearDown() override {
    client_zell::jsapi_handler::SetPageHostLookup(nullptr);
    delete ui_.data();
    popup_.reset();
    if (main_)
      main_->view()->widget = nullptr;
    chat_.reset();
    ClientPagesTest::TearDown();
  }

  // What `expression` gives in the picker's page once it is truthy, through the page's title; `meanwhile` runs
  // on each turn of the wait.
  std::string Evaluate(const std::string& expression, const std::function<void()>& meanwhile = nullptr) {
    const std::string mark = "value " + std::to_string(++evaluations_) + ": ";
    ui_->page()->GetBrowser()->GetMainFrame()->ExecuteJavaScript("(function poll() { let v; try { v = (" + expression +
                                                                     "); } catch (e) {} if (v) document.title = '" +
                                                                     mark + "' + v; else setTimeout(poll, 20); })()",
                                                                 "", 0);
    const bool came = web_view_testing::Pump([&] {
      if (meanwhile)
        meanwhile();
      return title_.rfind(mark, 0) == 0;
    });
    EXPECT_TRUE(came) << expression << " never held; the title: " << title_;
    return came ? title_.substr(mark.size()) : std::string();
  }

  // Opens the picker as the chat's emoticon button does, clear of the bench's window. Xvfb has no window manager
  // to grant its request for activation: the test activates it as one would.
  void Show() {
    answers_.clear();
    popup_->showPopup(std::make_shared<Variant>(Variant::Map{{"popup_px", Variant(600L)}, {"popup_py", Variant(780L)}}),
                      [this](VariantPtr result) { answers_.push_back(result ? result->dump() : "<none>"); });
    ASSERT_TRUE(web_view_testing::Pump([this] { return ui_->testAttribute(Qt::WA_Mapped); }));
    QApplication::setActiveWindow(ui_);
    ASSERT_TRUE(web_view_testing::Pump([this] { return ui_->isVisible() && ui_->hasFocus(); }));
  }

  // Clicks the emoticon `id` where the picker shows it on the screen, through the X server as a person does:
  // the pointer goes there first, and presses once the page has it over the emoticon.
  void ClickEmoticon(const std::string& id) {
    const std::string emoticon = "document.querySelector('#emoticons [data-id=\"" + id + "\"]')";
    // Measured once the recent row above it has come: it moves the emoticons down.
    ASSERT_EQ(Evaluate("document.querySelector('#recent').childElementCount > 0 && 'filled'"), "filled");
    const std::string centre = Evaluate("(() => { const r = " + emoticon +
                                        ".getBoundingClientRect(); return Math.round(r.x + r.width / 2) + ',' + "
                                        "Math.round(r.y + r.height / 2); })()");
    const size_t comma = centre.find(',');
    ASSERT_NE(comma, std::string::npos) << centre;
    // Where the server has the page: Qt can still be reading the server's reports of the picker's earlier place.
    ASSERT_TRUE(web_view_testing::Pump([this] { return web_view_testing::AgreesWithServer(ui_->page()); }));
    const QPoint at =
        ui_->page()->mapToGlobal(QPoint(std::stoi(centre.substr(0, comma)), std::stoi(centre.substr(comma + 1))));
    // A page just shown may not take the first moves yet: the pointer moves over it again now and then.
    auto moved = std::chrono::steady_clock::time_point();
    const auto move = [&] {
      if (std::chrono::steady_clock::now() - moved < std::chrono::milliseconds(300))
        return;
      moved = std::chrono::steady_clock::now();
      cef_testing::FakeMotion(at.x() - 1, at.y());
      cef_testing::FakeMotion(at.x(), at.y());
    };
    ASSERT_EQ(Evaluate(emoticon + ".matches(':hover') && 'over'", move), "over");
    cef_testing::FakeClick(at.x(), at.y());
  }

  std::unique_ptr<QWidget> chat_;
  QLineEdit* box_ = nullptr;
  ui_testing::TestController* main_ = nullptr;
  std::shared_ptr<client_zell::EmojiPopup> popup_;
  QPointer<client_zell::EmojiPopupUI> ui_;
  std::string title_;
  int evaluations_ = 0;
  std::vector<std::string> answers_;
};

TEST_F(EmojiPickerTest, AClickOnAnEmoticonAnswersTheChatWithItOnceAndClosesThePicker) {
  const struct {
    const char* id;
    const char* answer;
  } kCases[] = {
      {"default:16", "{emotion:[强]; }"},
      {"default:1", "{emotion:[微笑]; }"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    Show();
    ClickEmoticon(c.id);
    ASSERT_TRUE(QuietUntil([this] { return !answers_.empty() && !ui_->isVisible(); }))
        << testing::PrintToString(answers_);
    web_view_testing::Settle();
    EXPECT_EQ(answers_, std::vector<std::string>{c.answer});
    // The pick heads the picker's recent row.
    EXPECT_EQ(Evaluate(std::string("document.querySelector('#recent button') && "
                                   "document.querySelector('#recent button').dataset.id === '") +
                       c.id + "' && 'first'"),
              "first");
  }
}

// The click took the X keyboard into the picker's page; closing, the picker hands it back to the chat window.
TEST_F(EmojiPickerTest, AfterAPickTypingGoesOnInTheChatWindow) {
  box_->setFocus();
  Show();
  ClickEmoticon("default:16");
  ASSERT_TRUE(QuietUntil([this] { return !answers_.empty() && !ui_->isVisible(); }));
  // Typed once the server has the keyboard in the chat window and Qt has heard so: a key before that goes to
  // the window Qt still thinks active, which on a loaded machine is the closed picker.
  ASSERT_TRUE(QuietUntil([this] {
    return client_zell::XFocusWithin(client_zell::SharedXDisplay(), chat_->winId()) && chat_->isActiveWindow() &&
           box_->hasFocus();
  }));
  cef_testing::FakeKey(XK_x, true);
  cef_testing::FakeKey(XK_x, false);
  EXPECT_TRUE(QuietUntil([this] { return box_->text() == "x"; })) << box_->text().toStdString();
}

}  // namespace
