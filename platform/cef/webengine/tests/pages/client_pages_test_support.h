// The bench of the client's own pages: each packed page (the build's web_content.pak) in the engine, calling the
// real families of the registry through the real bridge and router, with user A signed in on the engine stand-in
// and the local gateway's directory behind them, B on the same engine server. A page's host records the events
// and calls the families send it, as the view hosting the page receives them.
//
// Every query a page sends passes a guard in front of its family: a refusal for the shape of its arguments (306)
// or a name no family serves fails the test, naming the call.
//
//   CefRefPtr<CefBrowser> page = OpenReady("search/index.html");
//   Run(page, "document.querySelector('li').click()");
//   WaitFor(page, "document.querySelector('.error') && document.querySelector('.error').textContent")
//   HostEvent(page, "active_conv")                      -> the event's dictionary as JSON, once it came
#ifndef PLATFORM_CEF_WEBENGINE_TESTS_PAGES_CLIENT_PAGES_TEST_SUPPORT_H_
#define PLATFORM_CEF_WEBENGINE_TESTS_PAGES_CLIENT_PAGES_TEST_SUPPORT_H_

#include <QApplication>
#include <QThread>
#include <QWidget>

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "biz/im/im_message.h"
#include "biz/im/im_message_dict.h"
#include "vonmir_jsapi_handlers/browser/tests/directory_page_test_support.h"
// Last: it brings Xlib.
#include "platform/cef/webengine/tests/webengine_test_support.h"
// Xlib's, which would hide the router callback's method.
#undef Success

namespace pages_testing {

using client_zell::CefMessageRouterBrowserSide;

inline std::string ProgramFolder() {
  char self[PATH_MAX] = {0};
  const ssize_t size = readlink("/proc/self/exe", self, sizeof(self) - 1);
  const std::string path(self, size > 0 ? static_cast<size_t>(size) : 0);
  return path.substr(0, path.rfind('/'));
}

// The build's packed pages, beside the client library: bin/ next to the test programs' tests/.
inline std::string BuiltPak() {
  const std::string tests = ProgramFolder();
  return tests.substr(0, tests.rfind('/')) + "/bin/" + biz::WEB_CONTENT_ZIP_FILE_NAME;
}

// Calls a family refuses whatever their arguments, which the pages call knowingly: the page says the list is
// not offered, or the family sends its host event before it refuses.
inline const std::set<std::string>& RefusedByDesign() {
  static const std::set<std::string> names = {
      "vonmir.calendar.listCalendar",          // declared only: the schedule page says so
      "vonmir.pzAnnouncement.list",            // declared only: the announcement page says so
      "vonmir.window.openCreateConversation",  // sends "create_conversation", then answers 306
  };
  return names;
}

// The query's answers pass through here on their way to the page; a 306 answer for the query's shape is kept.
class GuardedCallback : public CefMessageRouterBrowserSide::Callback {
 public:
  GuardedCallback(CefRefPtr<CefMessageRouterBrowserSide::Callback> inner, std::string call,
                  std::shared_ptr<std::vector<std::string>> faults)
      : inner_(inner), call_(std::move(call)), faults_(std::move(faults)) {}
  void Success(CefRefPtr<CefListValue> result) override {
    if (result && result->GetSize() > 0 && result->GetType(0) == VTYPE_DICTIONARY &&
        result->GetDictionary(0)->GetInt("code") == 306) {
      faults_->push_back(call_ + " refused: " + cef_testing::ToJson(result));
    }
    inner_->Success(result);
  }
  void Failure(int error_code, const CefString& error_message) override { inner_->Failure(error_code, error_message); }

 private:
  CefRefPtr<CefMessageRouterBrowserSide::Callback> inner_;
  std::string call_;
  std::shared_ptr<std::vector<std::string>> faults_;
  IMPLEMENT_REFCOUNTING(GuardedCallback);
};

// Stands in the router for a real family and hands every query on to it unchanged.
class GuardedFamily : public CefMessageRouterBrowserSide::Handler {
 public:
  GuardedFamily(std::string sdk, CefMessageRouterBrowserSide::Handler* family,
                std::shared_ptr<std::vector<std::string>> calls, std::shared_ptr<std::vector<std::string>> faults)
      : sdk_(std::move(sdk)), family_(family), calls_(std::move(calls)), faults_(std::move(faults)) {}
  bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id, const CefString& api_name,
               CefRefPtr<CefListValue> arguments, CefRefPtr<CefMessageRouterBrowserSide::Callback> callback) override {
    const std::string path = "vonmir." + sdk_ + "." + api_name.ToString();
    const std::string call = path + "(" + std::to_string(arguments ? arguments->GetSize() : 0) + " arguments)";
    calls_->push_back(call);
    CefRefPtr<CefMessageRouterBrowserSide::Callback> passed = callback;
    if (!RefusedByDesign().count(path))
      passed = new GuardedCallback(callback, call, faults_);
    const bool taken = family_->OnQuery(browser, frame, query_id, api_name, arguments, passed);
    if (!taken)
      faults_->push_back(call + " is served by no family");
    return taken;
  }
  void OnQueryCanceled(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id) override {
    family_->OnQueryCanceled(browser, frame, query_id);
  }

 private:
  std::string sdk_;
  CefMessageRouterBrowserSide::Handler* family_;
  std::shared_ptr<std::vector<std::string>> calls_;
  std::shared_ptr<std::vector<std::string>> faults_;
};

// Console lines at warning level or above, by browser id; the addresses pages open in new windows.
class PagesClient : public jsapi_testing::PopupRecordingClient {
 public:
  using PopupRecordingClient::PopupRecordingClient;
  bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level, const CefString& message,
                        const CefString& source, int line) override {
    if (level >= LOGSEVERITY_WARNING)
      faults.push_back(source.ToString() + ":" + std::to_string(line) + " " + message.ToString());
    return true;
  }
  std::vector<std::string> faults;
};

class ClientPagesTest : public family_testing::DirectoryPageTest {
 protected:
  void AddFamilies() override {
    client_zell::vonmir_runner::CreateMessageHandlers(families_);
    for (const auto& family : families_) {
      guards_.push_back(std::make_unique<GuardedFamily>(family.first.ToString(), family.second, calls_, call_faults_));
      ASSERT_TRUE(router_->AddHandler(family.first, guards_.back().get()));
    }
  }
  void RemoveFamilies() override {
    family_testing::DirectoryPageTest::RemoveFamilies();
    guards_.clear();
  }

  void SetUp() override {
    family_testing::DirectoryPageTest::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_EQ(cef_testing::CommandOutput("mkdir -p '" + dir_ + "/lib' && cp '" + BuiltPak() + "' '" + dir_ +
                                         "/lib/' && echo copied"),
              "copied\n")
        << "build the target vonmir_web_content first: " << BuiltPak();
    biz::AppContext& context = utility::Singleton<biz::AppContext>::Instance();
    context.set_app_module_path(base::FilePath(dir_ + "/lib"));
    context.set_tmp_files_dir(base::FilePath(dir_ + "/temp"));
    cef_custom::RegisterSchemeHandlers();
    biz::IMMessage::Instance().Initialize();
    // A and B have talked: the one-to-one conversation the pages find.
    cid_ = user_b_->OpenSingle(*user_a_).cid;
    ASSERT_EQ(cid_, "10001:10002");
    pages_ = new PagesClient(router_.get());
    window_ = std::make_unique<QWidget>();
    window_->setAttribute(Qt::WA_NativeWindow);
    window_->resize(kWidth, kHeight);
    window_->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // Checked while the pages still stand, so that a failure names what they did.
    EXPECT_EQ(*call_faults_, std::vector<std::string>{}) << "calls the families refuse for their shape";
    if (pages_) {
      for (auto& browser : pages_->browsers)
        browser->GetHost()->CloseBrowser(true);
      pages_->browsers.clear();
    }
    family_testing::DirectoryPageTest::TearDown();
    biz::IMMessage::Instance().UnInitialize();
    window_.reset();
  }

  // The page at `path` under the web content, in the engine, once its own script marked it ready; its host
  // records what the families send it.
  CefRefPtr<CefBrowser> OpenReady(const std::string& path) {
    CefWindowInfo info;
    info.SetAsChild(window_->winId(), CefRect(0, 0, kWidth, kHeight));
    const size_t before = pages_->browsers.size();
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, pages_.get(), biz::URL_APP_DESKTOP_WEB_CONTENT + path,
                                              CefBrowserSettings(), nullptr, nullptr));
    // Its script runs once the document has come: polling starts there. The host stands from the browser's
    // creation on, so that what the page sends while it loads reaches it.
    EXPECT_TRUE(web_view_testing::Pump([&] {
      if (pages_->browsers.size() <= before)
        return false;
      CefRefPtr<CefBrowser> created = pages_->browsers.back();
      if (!hosts_.count(created->GetIdentifier()))
        hosts_[created->GetIdentifier()] = make_host_(created);
      return !created->IsLoading() && !Title(created).empty();
    }));
    if (pages_->browsers.size() == before)
      return nullptr;
    CefRefPtr<CefBrowser> browser = pages_->browsers.back();
    if (WaitFor(browser, "document.documentElement.dataset.ready === 'true' && 'ready'") != "ready")
      ADD_FAILURE() << path << " did not get ready: " << Title(browser);
    return browser;
  }

  // Runs `code` in the page (and in the client's own model of it, where the DOM is missing and it throws).
  static void Run(CefRefPtr<CefBrowser> browser, const std::string& code) {
    browser->GetMainFrame()->ExecuteJavaScript("try { " + code + "; } catch (e) {}", "", 0);
  }

  // Waits until `expression` gives something truthy in the page and answers it: a text as it is, any other value
  // as JSON; empty when it never did. A throw counts as nothing yet.
  std::string WaitFor(CefRefPtr<CefBrowser> browser, const std::string& expression) {
    const std::string mark = "#" + std::to_string(++reports_) + "#";
    browser->GetMainFrame()->ExecuteJavaScript(
        "(function poll() { if (typeof document === 'undefined' || !document.querySelector) return; var v; "
        "try { v = (function() { return " +
            expression + "; })(); } catch (e) {} if (v) document.title = '" + mark +
            "' + (typeof v === 'string' ? v : JSON.stringify(v)); else setTimeout(poll, 10); })();",
        "", 0);
    const bool came = web_view_testing::Pump([&] { return Title(browser).rfind(mark, 0) == 0; });
    EXPECT_TRUE(came) << expression << " never held; the page's title: " << Title(browser);
    return came ? Title(browser).substr(mark.size()) : std::string();
  }
  // The texts of the nodes `selector` picks, joined by "|", once they are `expected`; what they are otherwise.
  std::string WaitForTexts(CefRefPtr<CefBrowser> browser, const std::string& selector, const std::string& expected) {
    const std::string texts =
        "Array.from(document.querySelectorAll('" + selector + "')).map((n) => n.textContent).join('|')";
    const std::string quoted = cef_testing::ToJson(CefValueOf(expected));
    if (!WaitFor(browser, texts + " === " + quoted + " && 'same'").empty())
      return expected;
    return WaitFor(browser, "'now: ' + " + texts);
  }

  // The dictionary of the first host event `name` the page's host got since `from`, as JSON, once it came.
  std::string HostEvent(CefRefPtr<CefBrowser> browser, const std::string& name, size_t from = 0) {
    CefRefPtr<family_testing::RecordingPageHost> host = hosts_[browser->GetIdentifier()];
    std::string found;
    const bool came = web_view_testing::Pump([&] {
      for (size_t at = from; at < host->events.size(); ++at) {
        if (host->events[at].rfind(name + " ", 0) == 0) {
          found = host->events[at].substr(name.size() + 1);
          return true;
        }
      }
      return false;
    });
    EXPECT_TRUE(came) << name << " never came; the host got " << testing::PrintToString(host->events);
    return found;
  }
  // Whether the pages have sent `call` ("vonmir.<sdk>.<api>(<n> arguments)") since query `from`, once they did.
  bool Sent(const std::string& call, size_t from = 0) {
    const bool sent = QuietUntil([&] {
      return std::find(calls_->begin() + std::min(from, calls_->size()), calls_->end(), call) != calls_->end();
    });
    EXPECT_TRUE(sent) << call << " was not sent; the pages sent " << testing::PrintToString(*calls_);
    return sent;
  }
  CefRefPtr<family_testing::RecordingPageHost> PageHost(CefRefPtr<CefBrowser> browser) {
    return hosts_[browser->GetIdentifier()];
  }
  // The page's message boxes are recorded in `asked` and answered as the user chose: `*chosen` is the box's
  // answer, 1 for 确定, 0 otherwise (its other calls of the host get the same). Both outlive the page's calls.
  void AnswerBoxes(CefRefPtr<CefBrowser> browser, const int* chosen, std::vector<std::string>* asked) {
    // The host records a call, with its parameters, before it asks on_call, which it owns.
    family_testing::RecordingPageHost* host = PageHost(browser).get();
    host->on_call = [host, chosen, asked](const std::string& call, client_zell::jsapi_handler::PageHost::Reply reply) {
      if (call == "show_msg_box")
        asked->push_back(host->calls.back());
      CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
      answer->SetInt("result", *chosen);
      reply(answer);
    };
  }

  // The engine's pages live in the Qt loop.
  void TurnLoops() override {
    Settle();
    web_view_testing::Settle();
  }

  // `count` texts B sends A one after the other (`prefix` and their number), as A's engine has them, in that
  // order.
  std::vector<ostrel::yorb::OVXMessage> TextsFromB(int count, const std::string& prefix) {
    std::vector<std::string> mids;
    for (int i = 0; i < count; ++i) {
      ostrel::yorb::test_support::Outcome<ostrel::yorb::OVXMessage>* sent =
          user_b_->SendText(cid_, prefix + std::to_string(i));
      mids.push_back(sent->ok.size() ? sent->ok.last().mid : std::string());
    }
    std::map<std::string, ostrel::yorb::OVXMessage> copies;
    EXPECT_TRUE(QuietUntil([&] {
      for (const ostrel::yorb::OVXMessage& m : user_a_->msg_events->added.values())
        copies[m.mid] = m;
      return std::all_of(mids.begin(), mids.end(), [&](const std::string& mid) { return copies.count(mid) > 0; });
    })) << "A's engine did not get all "
        << count << " texts";
    std::vector<ostrel::yorb::OVXMessage> texts;
    for (const std::string& mid : mids)
      texts.push_back(copies[mid]);
    return texts;
  }
  // "im.conversation.activeChange" for `cid`: the chat pane tells its page the conversation it shows.
  void ShowConversation(CefRefPtr<CefBrowser> page, const std::string& cid) {
    CefRefPtr<CefDictionaryValue> active = CefDictionaryValue::Create();
    active->SetString("cid", cid);
    CefRefPtr<CefListValue> arguments = CefListValue::Create();
    arguments->SetDictionary(0, active);
    PageHost(page)->FireJsEvent("im.conversation.activeChange", arguments);
  }
  // "im.message.receiveMsgs" with the message as the chat view-model hands it on.
  void Received(CefRefPtr<CefBrowser> page, const ostrel::yorb::OVXMessage& message) {
    CefRefPtr<CefListValue> messages = CefListValue::Create();
    messages->SetDictionary(0, biz::getMessageModelDict(message));
    CefRefPtr<CefListValue> arguments = CefListValue::Create();
    arguments->SetList(0, messages);
    PageHost(page)->FireJsEvent("im.message.receiveMsgs", arguments);
  }

  // The engine's record of `cid` as A's engine has it.
  ostrel::yorb::OVXConversation EngineRecord(const std::string& cid) {
    ostrel::yorb::test_support::Outcome<ostrel::yorb::OVXConversation> found;
    user_a_->conv->GetConversation(cid, found.OnOk(), found.OnFail());
    EXPECT_TRUE(found.Wait()) << cid;
    return found.ok.size() ? found.ok.last() : ostrel::yorb::OVXConversation();
  }

  std::string Title(CefRefPtr<CefBrowser> browser) { return pages_->titles[browser->GetIdentifier()]; }

  // What a page shows when it has settled: something, or nothing at all by design (the search page before a
  // query), which a page must be declared to show.
  enum class Shows { kSomething, kBlankByDesign };

  // What the engine's window shows once it has settled, kept beside the test program for people to look at
  // (client_pages/<name>.png). A page that never settles, or shows other than `shows`, fails the test.
  void KeepScreenshot(CefRefPtr<CefBrowser> browser, const std::string& name, Shows shows = Shows::kSomething) {
    const auto window = static_cast<WId>(browser->GetHost()->GetWindowHandle());
    // Unchanged for most of a second: the engine repaints a while after the page changed.
    QImage shot;
    int unchanged = 0;
    bool painted = false;
    const bool settled = web_view_testing::Pump([&] {
      const QImage now = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
      unchanged = now == shot ? unchanged + 1 : 0;
      shot = now;
      painted = false;
      for (int y = 0; y < shot.height() && !painted; y += 4) {
        for (int x = 0; x < shot.width() && !painted; x += 4)
          painted = shot.pixel(x, y) != shot.pixel(0, 0);
      }
      // A page that shows something is not taken while it is still blank, however long it stays so.
      if (unchanged >= 8 && (painted || shows == Shows::kBlankByDesign))
        return true;
      QThread::msleep(100);
      return false;
    });
    if (!settled)
      ADD_FAILURE() << name
                    << (painted ? ": the page kept changing for a minute" : ": the page stayed blank for a minute");
    else if (painted && shows == Shows::kBlankByDesign)
      ADD_FAILURE() << name << ": a page declared blank shows something";
    const std::string folder = ProgramFolder() + "/client_pages";
    cef_testing::CommandOutput("mkdir -p '" + folder + "'");
    shot.save(QString::fromStdString(folder + "/" + name + ".png"));
  }

  static CefRefPtr<CefValue> CefValueOf(const std::string& text) {
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetString(text);
    return value;
  }

  static constexpr int kWidth = 520;
  static constexpr int kHeight = 420;

  // The host of each page OpenReady opens.
  std::function<CefRefPtr<family_testing::RecordingPageHost>(CefRefPtr<CefBrowser>)> make_host_ =
      [](CefRefPtr<CefBrowser> browser) { return new family_testing::RecordingPageHost(browser); };

  std::string cid_;
  // Every query the pages sent, as "vonmir.<sdk>.<api>(<n> arguments)", on the UI thread.
  std::shared_ptr<std::vector<std::string>> calls_ = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::vector<std::string>> call_faults_ = std::make_shared<std::vector<std::string>>();
  std::vector<std::unique_ptr<GuardedFamily>> guards_;
  CefRefPtr<PagesClient> pages_;
  std::unique_ptr<QWidget> window_;
  int reports_ = 0;
};

}  // namespace pages_testing

#endif  // PLATFORM_CEF_WEBENGINE_TESTS_PAGES_CLIENT_PAGES_TEST_SUPPORT_H_
