// The client's own packed pages against the real families: each loads and runs its script with no console fault,
// every call a page names is described by a family, the chat page shows a hostile message as text, the pages of
// the message pane go back to the list, the notice page opens a notice's chat, the picker names and hands back
// its choice, and the contact page walks the directory from the user's unit, shows a peer's costly picture small or
// not at all, and shows its refusal in words.
#include <QApplication>
#include <QImage>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/media_id_manager.h"
#include "cef_jsapi/render/jsapi_sdk_description.h"
#include "include/cef_parser.h"
#include "testing/crafted_pictures.h"
#include "tools/gateway/directory_service.h"
#include "tools/gateway/media_service.h"
// Last: it brings Xlib.
#include "platform/cef/webengine/tests/pages/client_pages_test_support.h"

namespace {

using pages_testing::ClientPagesTest;

const char kNoticeList[] = "/gov/zell/detailList.json";
const char kNoticeRead[] = "/gov/zell/markRead.json";

// The page files of the build's web content, by name under web_content/.
std::vector<std::string> PackedFiles(const std::string& pak, const std::string& suffix) {
  std::istringstream names(cef_testing::CommandOutput("unzip -Z1 '" + pak + "'"));
  std::vector<std::string> found;
  for (std::string name; std::getline(names, name);) {
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back(name);
  }
  return found;
}

using ClientPagesBench = ClientPagesTest;

TEST_F(ClientPagesBench, EveryPageLoadsAndRunsWithoutAConsoleFault) {
  const struct {
    const char* path;
    Shows shows;
  } kPages[] = {
      {"chat/index.html", Shows::kSomething},
      {"contact/index.html", Shows::kSomething},
      {"select-user/index.html?params=%7B%22maxItems%22%3A5%7D", Shows::kSomething},
      {"select-user-ex/index.html", Shows::kSomething},
      {"create-conversation/index.html?params=%7B%7D", Shows::kSomething},
      // Nothing until the search bar sends a keyword.
      {"search/index.html", Shows::kBlankByDesign},
      {"search-more/index.html?cid=10001%3A10002", Shows::kSomething},
      {"zell/index.html", Shows::kSomething},
      {"notification/index.html", Shows::kSomething},
      {"announcement/index.html", Shows::kSomething},
      {"announcement-setting/index.html", Shows::kSomething},
      {"group-setting/index.html?uId=10001", Shows::kSomething},
      {"single-conv-setting/index.html?myId=10001", Shows::kSomething},
      {"workbench/index.html", Shows::kSomething},
      {"schedule/index.html", Shows::kSomething},
      {"meeting/index.html", Shows::kSomething},
      {"video-viewer/index.html", Shows::kSomething},
      {"emotion/index.html", Shows::kSomething},
  };
  for (const auto& page : kPages) {
    const std::string path = page.path;
    pages_->faults.clear();
    CefRefPtr<CefBrowser> browser = OpenReady(path);
    ASSERT_TRUE(browser) << path;
    // What the families answer at the first load has come.
    Quiet(2);
    KeepScreenshot(browser, path.substr(0, path.find('/')), page.shows);
    EXPECT_EQ(pages_->faults, std::vector<std::string>{}) << path;
    browser->GetHost()->CloseBrowser(true);
  }
}

// A page that names a call no family describes finds no such function in its `vonmir`: the build's pages name
// none. Names a page builds at run time (the message pane's "backNative") are checked where they are called.
TEST_F(ClientPagesBench, EveryCallAPageNamesIsDescribedByAFamily) {
  CefRefPtr<CefValue> parsed = CefParseJSON(__GetJsapiSdkDescriptionString(), JSON_PARSER_RFC);
  ASSERT_TRUE(parsed && parsed->GetType() == VTYPE_DICTIONARY) << __GetJsapiSdkDescriptionString();
  CefRefPtr<CefDictionaryValue> description = parsed->GetDictionary();
  const std::string pak = pages_testing::BuiltPak();
  const std::regex named(R"(\b(?:call|send)\(\s*'([A-Za-z]+)\.([A-Za-z]+)')");
  const std::regex direct(R"(\bvonmir\.([A-Za-z]+)\.([A-Za-z]+)\s*\()");
  std::vector<std::string> undescribed;
  size_t calls = 0;
  for (const std::string& file : PackedFiles(pak, ".js")) {
    const std::string script = cef_testing::CommandOutput("unzip -p '" + pak + "' '" + file + "'");
    for (const std::regex* pattern : {&named, &direct}) {
      for (auto it = std::sregex_iterator(script.begin(), script.end(), *pattern); it != std::sregex_iterator(); ++it) {
        ++calls;
        const std::string sdk = (*it)[1];
        const std::string api = (*it)[2];
        CefRefPtr<CefDictionaryValue> family =
            description->GetType(sdk) == VTYPE_DICTIONARY ? description->GetDictionary(sdk) : nullptr;
        if (!family || !family->HasKey(api))
          undescribed.push_back(file + ": " + sdk + "." + api);
      }
    }
  }
  EXPECT_GT(calls, 50u);
  EXPECT_EQ(undescribed, std::vector<std::string>{});
}

TEST_F(ClientPagesBench, AHostileMessageShowsAsText) {
  const std::string hostile = "<img src=x onerror=\"window.hostileRan=1\"> and <b>bold</b>";
  user_b_->SendText(cid_, hostile);
  Quiet(2);
  CefRefPtr<CefBrowser> browser = OpenReady("chat/index.html");
  ASSERT_TRUE(browser);
  ShowConversation(browser, cid_);

  // The page asks the message family for the newest messages, which hold the hostile one.
  const std::string shown =
      WaitFor(browser,
              "document.querySelector('.bubble') && JSON.stringify([document.querySelector('.bubble').textContent, "
              "document.querySelectorAll('#list img, #list b').length, window.hostileRan === undefined])");
  KeepScreenshot(browser, "chat-hostile");
  EXPECT_EQ(shown,
            "[\"" + std::string("<img src=x onerror=\\\"window.hostileRan=1\\\"> and <b>bold</b>") + "\",0,true]");
}

// The pages the message pane shows in place of the chat hand the pane back to the conversation list; under the
// pane's title bar, which names them, they name themselves no more.
TEST_F(ClientPagesBench, ThePagesOfTheMessagePaneGoBackToTheConversationList) {
  const struct {
    const char* path;
    const char* heading;
  } kPages[] = {
      {"notification/index.html", "‹ 返回"},
      {"announcement/index.html", "‹ 返回"},
      {"zell/index.html", "‹ 返回紧急通知"},
  };
  for (const auto& p : kPages) {
    const char* path = p.path;
    SCOPED_TRACE(path);
    CefRefPtr<CefBrowser> browser = OpenReady(path);
    ASSERT_TRUE(browser);
    EXPECT_EQ(WaitFor(browser, "document.querySelector('h1 button.back').textContent"), "‹ 返回");
    EXPECT_EQ(WaitFor(browser, "Array.from(document.querySelectorAll('h1')).map((h) => h.textContent).join('|')"),
              p.heading);
    Run(browser, "document.querySelector('h1 button.back').click()");
    EXPECT_EQ(HostEvent(browser, "back_native"), "null");
    browser->GetHost()->CloseBrowser(true);
  }
}

// The urgent-notice page asks the gateway for the first page of the unread notices, lists them, and a notice is
// marked read there and opens the chat of its message.
TEST_F(ClientPagesBench, TheNoticePageListsTheUnreadNoticesAndANoticeOpensItsChat) {
  const std::string mid = user_b_->SendText(cid_, "请速回电")->ok.last().mid;
  Quiet(2);
  gateway_->Route(
      kNoticeList, gateway::Check::kGateway,
      gateway::Reply::Json(R"({"success":true,"content":{"data":[{"zellId":"z1","cid":")" + cid_ + R"(","mid":")" +
                           mid + R"(","content":"请速回电","createdAt":"1765000000000"}]}})"));
  gateway_->Route(kNoticeRead, gateway::Check::kGateway, gateway::Reply::Json(R"({"success":true,"content":{}})"));
  CefRefPtr<CefBrowser> browser = OpenReady("zell/index.html");
  ASSERT_TRUE(browser);
  EXPECT_EQ(WaitFor(browser,
                    "document.querySelector('#notices li:not(.muted)') && "
                    "document.querySelector('#notices li:not(.muted)').firstChild.textContent"),
            "请速回电");
  Run(browser, "document.querySelector('#notices li').click()");
  const std::string opened = HostEvent(browser, "active_conv");
  EXPECT_NE(opened.find("\"cid\":\"" + cid_ + "\""), std::string::npos) << opened;
  EXPECT_NE(opened.find("\"mid\":\"" + mid + "\""), std::string::npos) << opened;
  EXPECT_TRUE(QuietUntil([&] {
    for (const gateway::ReceivedRequest& request : gateway_->requests()) {
      if (request.path == kNoticeRead && request.body.find("z1") != std::string::npos)
        return true;
    }
    return false;
  })) << "the notice was not marked read at the gateway";

  // The other tab asks again, for all notices.
  const size_t before = gateway_->requests().size();
  Run(browser, "document.querySelector('button[data-tab=all]').click()");
  EXPECT_TRUE(QuietUntil([&] {
    const std::vector<gateway::ReceivedRequest> requests = gateway_->requests();
    for (size_t at = before; at < requests.size(); ++at) {
      if (requests[at].path == kNoticeList)
        return true;
    }
    return false;
  }));
}

// The picker names the people chosen before it opened from the directory, but not the user, who must stay in and
// is a member anyway; it hands the whole choice back to its opener.
TEST_F(ClientPagesBench, ThePickerNamesThePeopleChosenBeforeItOpenedButTheUserAndHandsTheChoiceBack) {
  const char kPicked[] =
      "document.getElementById('picked').textContent + (document.querySelector('button.primary').disabled ? "
      "' (确定 off)' : ' (确定 on)')";
  const struct {
    const char* label;
    const char* params;
    const char* picked;
    const char* handed;
  } cases[] = {
      {"the user required", "%7B%22requiredItems%22%3A%7B%22uids%22%3A%5B%2210001%22%5D%7D%7D", "未选择人员 (确定 off)",
       R"("selectedUids":["10001","10002"])"},
      {"the user and a colleague required",
       "%7B%22requiredItems%22%3A%7B%22uids%22%3A%5B%2210001%22%2C%2210002%22%5D%7D%7D", "已选择：同事 二 (确定 on)",
       R"("selectedUids":["10001","10002"])"},
      {"a colleague chosen before", "%7B%22selectedItems%22%3A%7B%22uids%22%3A%5B%2210002%22%5D%7D%7D",
       "已选择：同事 二 (确定 on)", R"("selectedUids":["10002"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CefRefPtr<CefBrowser> browser = OpenReady(std::string("create-conversation/index.html?params=") + c.params);
    ASSERT_TRUE(browser);
    // Once the page knows the user and has named the others.
    EXPECT_EQ(WaitFor(browser,
                      "document.getElementById('picked').dataset.user && "
                      "document.getElementById('picked').textContent.indexOf('100') < 0 && (" +
                          std::string(kPicked) + ")"),
              c.picked)
        << WaitFor(browser, kPicked);
    KeepScreenshot(browser, "create-conversation-picked-" + std::to_string(&c - cases));
    // The colleague, found and ticked if not yet chosen.
    Run(browser,
        "var i = document.querySelector('input[type=search]'); i.value = '同事'; i.dispatchEvent(new Event('input'))");
    EXPECT_EQ(WaitFor(browser, "document.querySelector('#candidates li[data-uid=\"10002\"] input') && 'listed'"),
              "listed");
    Run(browser,
        "var b = document.querySelector('#candidates li[data-uid=\"10002\"] input'); if (!b.checked) b.click()");
    EXPECT_EQ(WaitFor(browser, "!document.querySelector('button.primary').disabled && (" + std::string(kPicked) + ")"),
              "已选择：同事 二 (确定 on)");
    Run(browser, "document.querySelector('button.primary').click()");
    const std::string handed = HostEvent(browser, "set_browser_data");
    EXPECT_NE(handed.find(c.handed), std::string::npos) << handed;
    browser->GetHost()->CloseBrowser(true);
  }
}

TEST_F(ClientPagesBench, TheContactPageNamesTheUserAndOpensTheUnitIntoItsPeopleAndAPersonIntoTheCard) {
  CefRefPtr<CefBrowser> browser = OpenReady("contact/index.html");
  ASSERT_TRUE(browser);
  EXPECT_EQ(
      WaitFor(browser, "document.querySelector('.pad.muted') && document.querySelector('.pad.muted').textContent"),
      "当前登录：Demo 用户");
  EXPECT_EQ(WaitForTexts(browser, "#root li[data-kind]", "▸ 本地 单位"), "▸ 本地 单位");

  // Opened, the unit lists its sub-unit and its people from the gateway's directory.
  Run(browser, "document.querySelector('[data-kind=unit]').click()");
  EXPECT_EQ(WaitForTexts(browser, "#root li[data-kind]", "▾ 本地 单位|▸ 办公室|用户Demo 用户科员|事二同事 二科员"),
            "▾ 本地 单位|▸ 办公室|用户Demo 用户科员|事二同事 二科员");
  KeepScreenshot(browser, "contact-unit");

  // A person opens the profile card of that account.
  Run(browser, "document.querySelector('[data-id=\"10002\"]').click()");
  const std::string card = HostEvent(browser, "show_profile");
  EXPECT_NE(card.find(R"("uid":"10002")"), std::string::npos) << card;
}

// The signed-in user's folder is `folder` while it stands; `name` is the file under which the client keeps the
// colleague's avatar there, as the conversation list fetched it.
struct KeptColleagueAvatar {
  explicit KeptColleagueAvatar(const std::string& folder)
      : previous(biz::AppContext::Instance().app_current_user_data_path()) {
    biz::AppContext::Instance().set_app_current_user_data_path(base::FilePath(folder));
    const std::string address = biz::MediaIdManager::MediaIdToUrl(gateway::DirectoryService::kColleagueAvatar, "thumb");
    const std::string bare = address.substr(0, address.find('?'));
    if (base::CreateDirectory(base::FilePath(folder)))
      name = bare.substr(bare.rfind('/') + 1);
  }
  ~KeptColleagueAvatar() { biz::AppContext::Instance().set_app_current_user_data_path(previous); }

  const base::FilePath previous;
  std::string name;
};

// Under the contacts tab's own title the page shows none of its own, and a person shows the picture the client
// keeps for their avatar, as the chat does; the others keep their initials.
TEST_F(ClientPagesBench, TheContactPageShowsThePicturesTheChatShowsUnderNoTitleOfItsOwn) {
  const KeptColleagueAvatar avatar(dir_ + "/user");
  const std::string& kept = avatar.name;
  ASSERT_FALSE(kept.empty());
  QImage picture(48, 48, QImage::Format_ARGB32);
  picture.fill(QColor("#2e9d6a"));
  ASSERT_TRUE(picture.save(QString::fromStdString(dir_ + "/user/" + kept), "PNG"));

  CefRefPtr<CefBrowser> browser = OpenReady("contact/index.html");
  ASSERT_TRUE(browser);
  EXPECT_EQ(WaitForTexts(browser, "#root li[data-kind]", "▸ 本地 单位"), "▸ 本地 单位");
  EXPECT_EQ(WaitFor(browser, "document.querySelectorAll('h1').length === 0 && 'no title'"), "no title");
  Run(browser, "document.querySelector('[data-kind=unit]').click()");
  const std::string pictures =
      "Array.from(document.querySelectorAll('[data-kind=person]')).map((p) => p.dataset.id + ':' + "
      "(p.querySelector('.avatar img') && p.querySelector('.avatar img').naturalWidth > 0 ? 'picture' : "
      "p.querySelector('.avatar').textContent)).join('|')";
  EXPECT_EQ(WaitFor(browser, "(" + pictures + ") === '10001:用户|10002:picture' && 'shown'"), "shown")
      << WaitFor(browser, pictures);
  KeepScreenshot(browser, "contact-pictures");
}

// On a first visit, before anything of the client fetched a person's picture, the contacts tree and the people
// picker ask for it and show it once the client has it from the media server; a person without a picture keeps
// the initials.
TEST_F(ClientPagesBench, TheContactTreeAndThePickerShowAPictureTheClientFetchesForThem) {
  const KeptColleagueAvatar folder(dir_ + "/user");
  ASSERT_FALSE(folder.name.empty());
  ASSERT_FALSE(base::PathExists(base::FilePath(dir_ + "/user/" + folder.name)));
  // A fresh sign-in knows no kept picture; an earlier case of this program recorded one in its own folder.
  biz::MediaIdManager::Instance().ClearMediaFiles();
  // The media server is the local gateway, which has the colleague's picture only.
  std::ofstream(dir_ + "/general.ini", std::ios::app) << "filesvr=" << gateway_->host() << "\nfileport=443\n";
  ASSERT_TRUE(
      biz::AppContext::Instance().server_information().InitByConfigFile(dir_ + "/general.ini", biz::DISTRIBUTION));
  gateway::MediaService media(*gateway_);
  media.Put(gateway::DirectoryService::kColleagueAvatar, gateway::MediaService::AvatarPng(48, 0x2e9d6a, 0xe6f5ee));
  const std::string pictures =
      "Array.from(document.querySelectorAll('ROWS')).map((p) => p.dataset.ID + ':' + "
      "(p.querySelector('.avatar img') && p.querySelector('.avatar img').naturalWidth > 0 ? 'picture' : "
      "p.querySelector('.avatar').textContent)).join('|')";
  const auto of = [&pictures](const std::string& rows, const std::string& id) {
    return std::regex_replace(std::regex_replace(pictures, std::regex("ROWS"), rows), std::regex("ID"), id);
  };

  CefRefPtr<CefBrowser> contacts = OpenReady("contact/index.html");
  ASSERT_TRUE(contacts);
  EXPECT_EQ(WaitForTexts(contacts, "#root li[data-kind]", "▸ 本地 单位"), "▸ 本地 单位");
  Run(contacts, "document.querySelector('[data-kind=unit]').click()");
  const std::string tree = of("[data-kind=person]", "id");
  EXPECT_EQ(WaitFor(contacts, "(" + tree + ") === '10001:用户|10002:picture' && 'shown'"), "shown")
      << WaitFor(contacts, tree);
  EXPECT_TRUE(base::PathExists(base::FilePath(dir_ + "/user/" + folder.name)));
  KeepScreenshot(contacts, "contact-fetched-picture");

  // The picker lists the colleague the search finds, with the picture.
  CefRefPtr<CefBrowser> picker = OpenReady("select-user/index.html?params=%7B%22maxItems%22%3A5%7D");
  ASSERT_TRUE(picker);
  Run(picker,
      "var i = document.querySelector('input[type=search]'); i.value = '同事'; "
      "i.dispatchEvent(new Event('input'))");
  const std::string listed = of("#candidates li[data-uid]", "uid");
  EXPECT_EQ(WaitFor(picker, "(" + listed + ").includes('10002:picture') && 'shown'"), "shown")
      << WaitFor(picker, listed);
  KeepScreenshot(picker, "picker-pictures");
}

// The largest peak resident size of the engine's renderers this program started, in MiB; 0 when none can be read.
double RendererPeakMb() {
  std::map<int, int> parent_of;
  std::map<int, std::string> command_of;
  std::istringstream processes(cef_testing::CommandOutput("ps -e -o pid=,ppid=,args="));
  for (std::string line; std::getline(processes, line);) {
    std::istringstream fields(line);
    int pid = 0;
    int ppid = 0;
    fields >> pid >> ppid;
    std::getline(fields, command_of[pid]);
    parent_of[pid] = ppid;
  }
  const int self = static_cast<int>(getpid());
  double peak = 0;
  for (const auto& process : command_of) {
    if (process.second.find("--type=renderer") == std::string::npos)
      continue;
    int ancestor = parent_of[process.first];
    for (int steps = 0; ancestor > 1 && ancestor != self && steps < 16; ++steps)
      ancestor = parent_of[ancestor];
    if (ancestor != self)
      continue;
    std::ifstream status("/proc/" + std::to_string(process.first) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0)
        peak = std::max(peak, std::stod(line.substr(6)) / 1024.0);
    }
  }
  return peak;
}

// A person's picture the client keeps reaches the page only as the reader allows it: one past what a page is given
// whole comes as a small preview, one the reader refuses leaves the initials. The page's engine never decodes what
// a peer's file claims.
TEST_F(ClientPagesBench, TheContactPageShowsAPeersCostlyPictureSmallOrNotAtAll) {
  const KeptColleagueAvatar avatar(dir_ + "/user");
  const std::string& kept = avatar.name;
  ASSERT_FALSE(kept.empty());
  const struct {
    const char* what;
    QByteArray bytes;
    bool shown;  // a preview, or the initials
  } kCases[] = {
      {"an 8-bit PNG of 10000 x 10000", picture_testing::PngOfZeros(10000, 10000, 8, picture_testing::PngColour::kRgba),
       true},
      {"a GIF of 20 frames of 4800 x 4800", picture_testing::GifOfFrames(4800, 4800, 20), true},
      {"a GIF of 20 frames of 5700 x 5700", picture_testing::GifOfFrames(5700, 5700, 20), false},
      {"a PNG claiming 20000 x 20000", picture_testing::PngClaiming(20000, 20000), false},
      {"a 16-bit PNG of 10000 x 10000",
       picture_testing::PngOfZeros(10000, 10000, 16, picture_testing::PngColour::kRgba), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(picture_testing::WriteFile(QString::fromStdString(dir_ + "/user/" + kept), c.bytes));
    CefRefPtr<CefBrowser> browser = OpenReady("contact/index.html");
    ASSERT_TRUE(browser);
    EXPECT_EQ(WaitForTexts(browser, "#root li[data-kind]", "▸ 本地 单位"), "▸ 本地 单位");
    Run(browser, "document.querySelector('[data-kind=unit]').click()");
    // The page's own look at the same address tells when the host has answered.
    const std::string answer =
        WaitFor(browser,
                "(function() { if (!window.probe) { window.probe = 'asked'; const p = new Image(); p.onload = () => "
                "{ window.probe = 'loaded ' + Math.max(p.naturalWidth, p.naturalHeight); }; p.onerror = () => { "
                "window.probe = 'failed'; }; p.src = 'http://pic.vonmirgov.example/" +
                    kept + "'; } return window.probe !== 'asked' && window.probe; })()");
    const std::string person = "document.querySelector('[data-id=\"10002\"] .avatar')";
    if (c.shown) {
      ASSERT_EQ(answer.rfind("loaded ", 0), 0u) << answer;
      EXPECT_LE(std::stoi(answer.substr(7)), 480) << answer;
      const std::string widest = WaitFor(browser, person + " && " + person + ".querySelector('img') && " + person +
                                                      ".querySelector('img').naturalWidth > 0 && String(Math.max(" +
                                                      person + ".querySelector('img').naturalWidth, " + person +
                                                      ".querySelector('img').naturalHeight))");
      EXPECT_LE(std::stoi(widest.empty() ? "0" : widest), 480);
      EXPECT_GT(std::stoi(widest.empty() ? "0" : widest), 0);
    } else {
      EXPECT_EQ(answer, "failed");
      EXPECT_EQ(WaitFor(browser, person + " && !" + person + ".querySelector('img') && " + person + ".textContent"),
                "事二");
    }
    KeepScreenshot(browser, std::string("contact-costly-picture-") + (c.shown ? "preview" : "initials"));
    // Far above a page with an ordinary picture (under 100 MB), far below one that decodes these pictures whole.
    EXPECT_LT(RendererPeakMb(), 300);
  }
}

// The client loads the page afresh at every visit of the contacts tab: the tree opens as the user left it, and a
// unit without people says so at its own level.
TEST_F(ClientPagesBench, TheContactTreeOpensAsTheUserLeftItWhenTheTabIsVisitedAgain) {
  CefRefPtr<CefBrowser> browser = OpenReady("contact/index.html");
  ASSERT_TRUE(browser);
  const std::string url = browser->GetMainFrame()->GetURL().ToString();
  // As the contacts tab's show does.
  auto visit_again = [&] {
    browser->GetMainFrame()->LoadURL(url);
    EXPECT_TRUE(web_view_testing::Pump([&] { return !browser->IsLoading() && Title(browser) == "通讯录"; }));
    EXPECT_EQ(WaitFor(browser, "document.documentElement.dataset.ready === 'true' && 'ready'"), "ready");
  };
  const char kOpen[] = "▾ 本地 单位|▸ 办公室|用户Demo 用户科员|事二同事 二科员";
  EXPECT_EQ(WaitForTexts(browser, "#root li[data-kind]", "▸ 本地 单位"), "▸ 本地 单位");
  Run(browser, "document.querySelector('[data-kind=unit]').click()");
  EXPECT_EQ(WaitForTexts(browser, "#root li[data-kind]", kOpen), kOpen);
  // The office has nobody: the note stands indented as the office's people would.
  Run(browser, "document.querySelectorAll('[data-kind=unit]')[1].click()");
  EXPECT_EQ(
      WaitFor(browser,
              "Array.from(document.querySelectorAll('#root li.muted')).filter((n) => n.textContent === '暂无人员')"
              ".map((n) => n.style.paddingLeft + ' under ' + "
              "document.querySelectorAll('[data-kind=unit]')[1].style.paddingLeft).join('|')"),
      "48px under 32px");
  KeepScreenshot(browser, "contact-empty-unit");

  visit_again();
  const char kBothOpen[] = "▾ 本地 单位|▾ 办公室|用户Demo 用户科员|事二同事 二科员";
  EXPECT_EQ(WaitForTexts(browser, "#root li[data-kind]", kBothOpen), kBothOpen);
  EXPECT_EQ(WaitForTexts(browser, "#root li.muted", "暂无人员"), "暂无人员");
  // Closed, it stays closed.
  Run(browser, "document.querySelector('[data-kind=unit]').click()");
  EXPECT_EQ(WaitForTexts(browser, "#root li[data-kind]", "▸ 本地 单位"), "▸ 本地 单位");
  visit_again();
  EXPECT_EQ(WaitFor(browser,
                    "document.querySelectorAll('[data-kind]').length === 1 && "
                    "document.querySelector('[data-kind]').textContent"),
            "▸ 本地 单位");
  browser->GetHost()->CloseBrowser(true);

  // A page of its own starts closed.
  CefRefPtr<CefBrowser> other = OpenReady("contact/index.html");
  ASSERT_TRUE(other);
  EXPECT_EQ(WaitForTexts(other, "#root li[data-kind]", "▸ 本地 单位"), "▸ 本地 单位");
}

// A refusal of the directory, inside a reply the client hands through as it came, shows in words.
TEST_F(ClientPagesBench, TheContactPageShowsTheDirectorysRefusalInWords) {
  gateway_->Route("/rpc/vds/pageSubOrganizations", gateway::Check::kGateway,
                  gateway::Reply::Json(R"({"success":true,"errorCode":0,"errorMsg":"","content":{"success":false,)"
                                       R"("responseCode":40401,"responseMessage":"单位不存在"}})"));
  CefRefPtr<CefBrowser> browser = OpenReady("contact/index.html");
  ASSERT_TRUE(browser);
  EXPECT_EQ(WaitForTexts(browser, "#root li[data-kind]", "▸ 本地 单位"), "▸ 本地 单位");
  Run(browser, "document.querySelector('[data-kind=unit]').click()");
  EXPECT_EQ(WaitFor(browser, "document.querySelector('li.error') && document.querySelector('li.error').textContent"),
            "读取通讯录失败：单位不存在（错误码 40401）");
}

}  // namespace
