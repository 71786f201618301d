/*
 * Turns links addressed to one host name into actions of the client's user interface. The
 * constructor fills a table from host and path to member functions, and handle looks a link up
 * there and passes on the chosen function's answer. The handlers read what they need from the
 * query of the full link, refuse it with false when a parameter they insist on is missing or a
 * target URL is unsafe, and otherwise notify views, open a dialog or popup, or hand a dictionary
 * to SchemeManager. Several post that work to the UI thread, so true means the link was accepted,
 * not that anything is on screen yet.
 */
#include "biz/scheme/scheme_handler/vonmir_scheme_handler.h"

#include <memory>
#include <unordered_map>
#include <utility>

#include "base/logging.h"
#include "biz/biz_others/web_content_manager.h"
#include "biz/conference/conference_manager.h"
#include "biz/conference/orvo_conference.h"
#include "biz/scheme/open_service/open_page_host.h"
#include "biz/scheme/open_service/vx_open_service.h"
#include "include/cef_task.h"
#include "utility/string_helper.h"
#include "utility/url_for_log.h"
#include "utility/url_host.h"
#include "utility/url_parser.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/base_variant.h"

namespace biz {

namespace {

using client_zell::Variant;
using client_zell::VariantPtr;
using Query = std::unordered_map<std::string, std::string>;

// Compared with HandleStru::host as an exact, case-sensitive key of the action table.
const char kHost[] = "vonmirclient";
const char kWorkbenchPath[] = "MainView.WorkbenchView";
const char kVerticalBarPath[] = "MainView.VerticalBar";
const char kImViewPath[] = "MainView.IMView";
const char kProfilePopup[] = "ProfilePopup";
const char kConferencePrepareDialog[] = "ConferencePrepareDialog";
// An application whose redirect URL starts here is the meeting page: it goes through the schemes again.
const char kConferencePagePrefix[] = "http://meeting.vonmirgov.local/";
// The container type of the online documents, which open nowhere from a link.
const char kOnlineDocumentType[] = "vxdoc";

// Event numbers shared with the receiving views, so a change here needs the same change there. In
// this code 1011 goes to the workbench path, 1012 to the IM path and 1017 to the vertical bar.
const int kWorkbenchOpenTab = 1011;
const int kImViewShowPage = 1012;
const int kVerticalBarSwitchView = 1017;

bool isUnsafeUrl(const std::string& url) {
  return isThatUnsafeUrl("SchemeUrlError", url);
}

// Copies the pairs into a map of its own before the parser is destroyed, so the result stays valid
// without it. The parser belongs to this function and has to be destroyed after its query was
// read.
Query ReadQuery(const std::string& url) {
  utility::UrlParser* parser = utility::UrlParser::parseUrl(url);
  Query query;
  utility::UrlParser::parseKeyValueMap(&query, parser->query, true);
  utility::UrlParser::destroy(&parser);
  return query;
}

// The fallback stands in for an absent key, not for an empty value: a key stored with an empty
// text yields that empty text. Callers that treat both alike test the result with empty().
std::string Get(const Query& query, const std::string& key, const std::string& fallback = std::string()) {
  auto found = query.find(key);
  return found == query.end() ? fallback : found->second;
}

// Looks the view up afresh on each call, so no pointer to a view is kept between events. When the
// path leads to no view, the event is dropped without a report to the caller.
void NotifyView(const std::string& path, int event, VariantPtr args) {
  if (client_zell::View* view = client_zell::View::getViewFromPath(path))
    view->notify(event, std::move(args));
}

// Text that does not convert gives 0, which the caller cannot tell from a real "0".
int ParseInt(const std::string& text) {
  int64_t value = 0;
  return utility::StringToInt64(text, &value) ? static_cast<int>(value) : 0;
}

// On the UI thread: the profile card of `uid_text`.
void ShowProfile(const std::string& uid_text) {
  int64_t uid = 0;
  utility::StringToInt64(uid_text, &uid);
  Variant::Map map;
  map["popup_px"] = Variant(0L);
  map["popup_py"] = Variant(0L);
  map["uid"] = Variant(static_cast<long>(uid));
  map["tenant_id"] = Variant(0L);
  map["apply_id"] = Variant(0L);
  map["is_from_contact"] = Variant(false);
  // Without a popup object nothing is shown, and the handler that posted this task has no way to
  // learn of it.
  client_zell::PopupView* popup = client_zell::PopupViewContainer::Instance().getObject(kProfilePopup, true);
  if (popup)
    popup->showPopup(std::make_shared<Variant>(map), nullptr);
}

// Opens `url` in the system browser through the observers, on the UI thread.
void OpenInBrowser(const std::string& url) {
  // The URL is captured by value because the task can run after the caller's string is gone.
  // Posting also lets the authorisation code callbacks call this without regard to the thread they
  // arrive on.
  CefPostTask(TID_UI, [url] {
    CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
    params->SetString("redirectUrl", url);
    SchemeManager::Instance().notify(kSchemeActionOpenBrowser, params, nullptr, nullptr);
  });
}

// The signed-in auth code goes only to an https page of a white domain.
bool MayCarryAuthCode(const std::string& url) {
  // The scheme is tested before the white list, so a plain http page is refused even when its host
  // is a white domain. A URL that cannot be parsed is refused too.
  utility::UrlOrigin origin;
  return utility::ParseUrlOrigin(url, &origin) && origin.scheme == "https" &&
         VXOpenService::Instance().IsUrlInWhiteDomain(url);
}

}  // namespace

VonmirSchemeHandler::VonmirSchemeHandler() {
  // Adapts a member function to the table's call form. The stored functions hold this, so they are
  // valid only as long as this handler lives, and a copied table would still call into the
  // original object.
  auto bind = [this](bool (VonmirSchemeHandler::*action)(const HandleStru&)) {
    return [this, action](const HandleStru& stru) { return (this->*action)(stru); };
  };
  std::map<std::string, Action>& paths = actions_[kHost];
  paths["page/link"] = bind(&VonmirSchemeHandler::openLink);
  paths["action/openapp"] = bind(&VonmirSchemeHandler::openApp);
  paths["action/sendmsg"] = bind(&VonmirSchemeHandler::sendMessage);
  paths["action/meeting/detail"] = bind(&VonmirSchemeHandler::openMeetingDetail);
  paths["action/avmeeting/join"] = bind(&VonmirSchemeHandler::joinAvmeeting);
  paths["action/zell/list"] = bind(&VonmirSchemeHandler::openZellList);
  paths["action/user/profile"] = bind(&VonmirSchemeHandler::showUserProfile);
  paths["action/contact/friend_apply_list"] = bind(&VonmirSchemeHandler::openFriendApplyList);
}

VonmirSchemeHandler::~VonmirSchemeHandler() = default;

// Host and path must both match a table key exactly. A false from here can mean an unknown link or
// one that its handler refused; the caller cannot tell which.
bool VonmirSchemeHandler::handle(const HandleStru& stru) {
  auto host = actions_.find(stru.host);
  if (host == actions_.end())
    return false;
  auto path = host->second.find(stru.urn);
  if (path == host->second.end())
    return false;
  return path->second(stru);
}

bool VonmirSchemeHandler::openLink(const HandleStru& stru) {
  LOG(INFO) << "HandleOpenLink hit";
  const Query query = ReadQuery(stru.url);
  std::string target = stru.url;
  // Later lines win: redirect_url beats url, and url beats the link itself. With url=A and
  // redirect_url=B the target is B; with neither it is the whole link.
  target = Get(query, "url", target);
  target = Get(query, "redirect_url", target);
  const std::string pc_slide = Get(query, "pc_slide");
  const std::string popup_wnd = Get(query, "popup_wnd");
  const std::string web_wnd = Get(query, "web_wnd");
  if (query.count("width")) {
    int width = ParseInt(Get(query, "width"));
    LOG(INFO) << "HandleOpenLink custom width: " << width;
  }
  if (query.count("height")) {
    int height = ParseInt(Get(query, "height"));
    LOG(INFO) << "HandleOpenLink custom height: " << height;
  }
  // Decoding comes before the safety check and the search below, so both see the same text that is
  // handed to the workbench. An encoded xvtab%3Dtrue is therefore found as well.
  target = utility::UrlParser::urlDecode(target, true);
  if (isUnsafeUrl(target)) {
    LOG(WARNING) << "openlink find unsafe url:" << utility::UrlForLog(target);
    return false;
  }
  // The three window parameters are not tested alike: any non-empty web_wnd, even "false", rules
  // the tab out, while popup_wnd and pc_slide do so only with exactly "true". So popup_wnd=1 still
  // opens a tab.
  if (web_wnd.empty() && popup_wnd != "true" && pc_slide != "true" && target.find("xvtab=true") != std::string::npos) {
    LOG(INFO) << "match xvtab=true, open work tab";
    CefPostTask(TID_UI, [target] {
      Variant::Map map;
      map["title"] = Variant("");
      map["redirectUrl"] = Variant(target);
      NotifyView(kWorkbenchPath, kWorkbenchOpenTab, std::make_shared<Variant>(map));
    });
  }
  return true;
}

bool VonmirSchemeHandler::openApp(const HandleStru& stru) {
  const Query query = ReadQuery(stru.url);
  const std::string container_type = Get(query, "container_type");
  const std::string corp_id = Get(query, "corpid");
  const std::string app_id = Get(query, "app_id");
  const std::string redirect_type = Get(query, "redirect_type");
  std::string redirect_url = Get(query, "redirect_url");
  const std::string params = Get(query, "params");
  std::string slide_panel_option = Get(query, "slide_panel_option");
  std::string title = Get(query, "title");
  // The "0" applies when the parameter is absent.
  const std::string workbench_type = Get(query, "workbench_type", "0");
  // Refreshing is the default and only the exact text "false" turns it off: forcerefresh=0 or a
  // missing parameter still refreshes.
  const bool force_refresh = !(query.count("forcerefresh") && Get(query, "forcerefresh") == "false");
  // A title in the link takes precedence over the one passed along with it. The choice is made
  // before decoding, so whichever is used gets decoded.
  if (title.empty())
    title = stru.title;
  title = utility::UrlParser::urlDecode(title, true);
  redirect_url = utility::UrlParser::urlDecode(redirect_url, true);
  slide_panel_option = utility::UrlParser::urlDecode(slide_panel_option, true);
  // Checked after decoding, so that an encoded URL cannot pass in a form other than the one
  // onOpenApp receives.
  if (isUnsafeUrl(redirect_url)) {
    LOG(WARNING) << "openapp find unsafe url -- " << utility::UrlForLog(redirect_url);
    return false;
  }
  onOpenApp(stru.from_window, title, container_type, corp_id, app_id, redirect_type, redirect_url, params,
            slide_panel_option, workbench_type, force_refresh);
  return true;
}

// Picks one destination, and the order of the tests decides. A "browser" container goes to the
// browser even for a meeting page URL. A "work_platform" container lacking the corp or app id
// fails the first test and falls through to the meeting page or the slide panel. An online
// document matches no branch, unless its URL is a meeting page, and nothing opens.
void VonmirSchemeHandler::onOpenApp(int from_window, const std::string& title, const std::string& container_type,
                                    const std::string& corp_id, const std::string& app_id,
                                    const std::string& redirect_type, const std::string& redirect_url,
                                    const std::string& params, const std::string& slide_panel_option,
                                    const std::string& workbench_type, bool force_refresh) {
  LOG(INFO) << "onOpenApp --- containerType=" << container_type << ", corpId=" << corp_id << ", appId=" << app_id
            << ", redirectType=" << redirect_type << ", redirectUrl=" << utility::UrlForLog(redirect_url)
            << ", pcParams=" << params << ", slidePanelOption=" << slide_panel_option;
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  // Captures by reference, which holds because it is called only inside this function and never
  // stored. It serves the two branches that need the full set of fields.
  auto fill = [&] {
    dict->SetBool("forceRefresh", force_refresh);
    dict->SetString("corpId", corp_id);
    dict->SetString("appId", app_id);
    dict->SetString("redirectUrl", redirect_url);
    dict->SetString("redirectParams", params);
    dict->SetString("workbenchType", workbench_type);
    dict->SetString("title", title);
  };
  if (container_type == "work_platform" && !corp_id.empty() && !app_id.empty()) {
    fill();
    SchemeManager::Instance().notify(kSchemeActionOpenApp, dict, nullptr, nullptr);
  } else if (container_type == "browser" && corp_id.empty()) {
    dict->SetString("redirectUrl", redirect_url);
    SchemeManager::Instance().notify(kSchemeActionOpenBrowser, dict, nullptr, nullptr);
  } else if (container_type == "browser") {
    // The code signs the user in wherever the URL leads: only white-domain https pages get it.
    if (!MayCarryAuthCode(redirect_url)) {
      // The page is still opened, just without a code, so a refusal costs the user the sign-in and
      // not the page.
      dict->SetString("redirectUrl", redirect_url);
      SchemeManager::Instance().notify(kSchemeActionOpenBrowser, dict, nullptr, nullptr);
      return;
    }
    // Both callbacks own a copy of the URL, since the answer may come after this function has
    // returned. A failed request opens the page without a code.
    OrvoConference::Instance().GetAuthCode(
        std::string(),
        [redirect_url](const std::string& auth_code, int) {
          std::string url = redirect_url;
          // Joins the code to an existing query: a URL ending in /p gets ?auth_code=, one ending
          // in /p?x=1 gets &auth_code=.
          url += url.find('?') == std::string::npos ? "?" : "&";
          url += "auth_code=" + auth_code;
          OpenInBrowser(url);
        },
        [redirect_url](const ErrorResult&) { OpenInBrowser(redirect_url); });
  } else if (redirect_url.rfind(kConferencePagePrefix, 0) == 0) {
    // The prefix ends in a slash, so a longer host name that merely begins the same way does not
    // match.
    SchemeManager::Instance().matchToHandle(0, redirect_url, std::string(), true);
  } else if (container_type != kOnlineDocumentType) {
    // The panel belongs to the page that sent the link, so without a page host for from_window
    // nothing opens.
    fill();
    dict->SetInt("width", 600);
    // The page host of the originating page (none from the command line).
    if (CefRefPtr<OpenPageHost> host = FindOpenPageHost(from_window))
      host->OnCall("open_slider_panel", dict, nullptr);
  }
}

// Shows the profile card of open_id. Only the presence of the parameter is tested, so an empty
// value is accepted here, unlike staff_id in showUserProfile.
bool VonmirSchemeHandler::sendMessage(const HandleStru& stru) {
  LOG(INFO) << "Handle sendMessage hit";
  const Query query = ReadQuery(stru.url);
  if (!query.count("open_id"))
    return false;
  const std::string uid = utility::UrlParser::urlDecode(Get(query, "open_id"), false);
  CefPostTask(TID_UI, [uid] { ShowProfile(uid); });
  return true;
}

bool VonmirSchemeHandler::showUserProfile(const HandleStru& stru) {
  LOG(INFO) << "Handle showUserProfile hit";
  const Query query = ReadQuery(stru.url);
  // An absent and an empty staff_id are refused alike.
  if (Get(query, "staff_id").empty())
    return false;
  const std::string uid = utility::UrlParser::urlDecode(Get(query, "staff_id"), false);
  CefPostTask(TID_UI, [uid] { ShowProfile(uid); });
  return true;
}

bool VonmirSchemeHandler::joinAvmeeting(const HandleStru& stru) {
  LOG(INFO) << "Handle joinAvmeeting hit";
  const Query query = ReadQuery(stru.url);
  const std::string meeting_code = Get(query, "meetingCode");
  const std::string inviter_id = Get(query, "inviterId");
  // Both values are required before anything is posted, so a refused link leaves the prepared
  // meeting code untouched.
  if (meeting_code.empty() || inviter_id.empty())
    return false;
  CefPostTask(TID_UI, [meeting_code, inviter_id] {
    // The code is set before the dialog is fetched, so it stays set even when no dialog can be
    // obtained.
    ConferenceManager::Instance().setPrepareMeetingCode(meeting_code, true);
    client_zell::DialogView* dialog =
        client_zell::DialogContainer::Instance().getObject(kConferencePrepareDialog, true);
    if (!dialog)
      return;
    int64_t inviter = 0;
    utility::StringToInt64(inviter_id, &inviter);
    Variant::Map map;
    map["show_mode"] = Variant(1L);
    map["meetingCode"] = Variant(meeting_code);
    map["inviterId"] = Variant(static_cast<long>(inviter));
    dialog->doModal(std::make_shared<Variant>(map), nullptr);
  });
  return true;
}

bool VonmirSchemeHandler::openMeetingDetail(const HandleStru&) {
  LOG(INFO) << "Handle openMeetingDetail hit";
  return false;
}

bool VonmirSchemeHandler::openZellList(const HandleStru&) {
  LOG(INFO) << "Handle openZellList hit";
  // Notifies directly in the caller's thread, where openLink posts a task. The bar is switched
  // first, then the page is put into the IM view.
  NotifyView(kVerticalBarPath, kVerticalBarSwitchView, std::make_shared<Variant>(0L));
  // Skips building the page arguments when the IM view does not exist; the link still counts as
  // handled.
  if (client_zell::View::getViewFromPath(kImViewPath)) {
    Variant::Map map;
    map["url"] = Variant(WebContentManager::Instance().GetHtmlPath("zellList"));
    map["show_title"] = Variant(false);
    NotifyView(kImViewPath, kImViewShowPage, std::make_shared<Variant>(map));
  }
  return true;
}

bool VonmirSchemeHandler::openFriendApplyList(const HandleStru&) {
  LOG(INFO) << "Handle openFriendApplyList hit";
  // Sends the same switch event as openZellList, with 3 in place of 0 as the position to switch
  // to. True is returned even if the bar does not exist.
  NotifyView(kVerticalBarPath, kVerticalBarSwitchView, std::make_shared<Variant>(3L));
  return true;
}

}  // namespace biz
