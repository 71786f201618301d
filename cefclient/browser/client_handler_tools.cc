// The client handler's display, load, focus, keyboard, drag, download, certificate, quota, media-access and
// offline callbacks. Their decisions live in client_handler_policy.h; here they meet the browser and the
// delegate.
#include "cefclient/browser/client_handler.h"

#include "biz/application/app_context.h"
#include "cefclient/cef_custom/cef_custom_defined.h"
#include "cefclient/browser/client_handler_policy.h"
#include "cefclient/browser/main_context.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "include/cef_command_line.h"
#include "include/wrapper/cef_helpers.h"

namespace client_zell {

// Hands a downloaded favicon to its client handler, which it keeps alive until the runtime lets go.
class ClientDownloadImageCallback : public CefDownloadImageCallback {
 public:
  explicit ClientDownloadImageCallback(CefRefPtr<ClientHandler> client_handler) : client_handler_(client_handler) {}

  void OnDownloadImageFinished(const CefString& /*image_url*/, int /*http_status_code*/,
                               CefRefPtr<CefImage> image) override {
    // The HTTP status is not consulted, and a failed download arrives as a null image that is
    // passed on as it is, so a delegate's OnSetFavicon has to accept null.
    client_handler_->NotifyFavicon(image);
  }

 private:
  CefRefPtr<ClientHandler> client_handler_;

  IMPLEMENT_REFCOUNTING(ClientDownloadImageCallback);
};

namespace {

// The client's own content and the configured conference site may use camera, microphone and screen.
std::vector<std::string> MediaAccessOrigins() {
  // The list is rebuilt for each request, so a changed conference host counts from the next
  // request on. An entry that does not parse as a URL with a host matches no page.
  return {URL_APP_DESKTOP, URL_HTTP_DESKTOP, biz::AppContext::Instance().server_information().GetWebMeetingHost()};
}

// Null while there is no main context; the focus callbacks then skip the manager and otherwise
// behave the same.
CefWidgetManager* WidgetManager() {
  MainContext* context = MainContext::Get();
  return context ? context->GetCefWidgetManager() : nullptr;
}

}  // namespace

void ClientHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                        CefRefPtr<CefContextMenuParams> /*params*/, CefRefPtr<CefMenuModel> /*model*/) {
  // As in the other callbacks, this is a debug assertion: it checks the thread but does not move
  // the call to it.
  CEF_REQUIRE_UI_THREAD();
}

bool ClientHandler::OnContextMenuCommand(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                         CefRefPtr<CefContextMenuParams> /*params*/, int /*command_id*/,
                                         EventFlags /*event_flags*/) {
  CEF_REQUIRE_UI_THREAD();
  return false;
}

void ClientHandler::OnAddressChange(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> frame,
                                    const CefString& url) {
  CEF_REQUIRE_UI_THREAD();
  // Subframes report their addresses here too; letting them through would replace the page's
  // address in the window with that of an embedded frame.
  if (frame->IsMain())
    NotifyAddress(url);
}

void ClientHandler::OnTitleChange(CefRefPtr<CefBrowser> /*browser*/, const CefString& title) {
  CEF_REQUIRE_UI_THREAD();
  NotifyTitle(title);
}

void ClientHandler::OnFaviconURLChange(CefRefPtr<CefBrowser> browser, const std::vector<CefString>& icon_urls) {
  CEF_REQUIRE_UI_THREAD();
  // Only the first listed icon is fetched, as a favicon (no cookies sent or stored), at most 16
  // pixels in size and with the cache allowed. The callback's reference keeps this handler alive
  // until the download answers.
  if (!icon_urls.empty() && download_favicon_images_)
    browser->GetHost()->DownloadImage(icon_urls[0], true, 16, false, new ClientDownloadImageCallback(this));
}

void ClientHandler::OnFullscreenModeChange(CefRefPtr<CefBrowser> /*browser*/, bool fullscreen) {
  CEF_REQUIRE_UI_THREAD();
  NotifyFullscreen(fullscreen);
}

bool ClientHandler::OnConsoleMessage(CefRefPtr<CefBrowser> /*browser*/, cef_log_severity_t level,
                                     const CefString& message, const CefString& source, int line) {
  CEF_REQUIRE_UI_THREAD();
  // The result is ignored: when the log file cannot be opened the record is dropped and the page
  // carries on. Returning false below lets the runtime write the message to its own log as well.
  AppendConsoleRecord(console_log_file_, level, message, source, line);
  first_console_message_ = false;
  return false;
}

bool ClientHandler::OnAutoResize(CefRefPtr<CefBrowser> /*browser*/, const CefSize& new_size) {
  CEF_REQUIRE_UI_THREAD();
  NotifyAutoResize(new_size);
  // True tells the runtime the resize is handled, even when no delegate is left to act on it.
  return true;
}

void ClientHandler::OnBeforeDownload(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefDownloadItem> /*download_item*/,
                                     const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  MainContext* context = MainContext::Get();
  // Without a main context the path is empty, which makes the runtime propose the suggested name
  // in its default temporary directory. The second argument below shows the "Save As" dialog in
  // either case, so the user can still change the place.
  const std::string path = context ? context->GetDownloadPath(suggested_name.ToString()) : std::string();
  callback->Continue(path, true);
}

// Leaving the callback unused means a running download is neither cancelled nor paused from here.
void ClientHandler::OnDownloadUpdated(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefDownloadItem> /*download_item*/,
                                      CefRefPtr<CefDownloadItemCallback> /*callback*/) {
  CEF_REQUIRE_UI_THREAD();
}

bool ClientHandler::OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                                CefDragHandler::DragOperationsMask mask) {
  CEF_REQUIRE_UI_THREAD();
  // The runtime needs the answer at once, so the delegate is called directly instead of through a
  // Notify operation that might post. With no delegate the drag goes on.
  return delegate_ && delegate_->OnDragEnter(browser, drag_data, mask);
}

void ClientHandler::OnDraggableRegionsChanged(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                              const std::vector<CefDraggableRegion>& regions) {
  CEF_REQUIRE_UI_THREAD();
  NotifyDraggableRegions(regions);
}

void ClientHandler::OnTakeFocus(CefRefPtr<CefBrowser> /*browser*/, bool next) {
  CEF_REQUIRE_UI_THREAD();
  NotifyTakeFocus(next);
}

bool ClientHandler::OnSetFocus(CefRefPtr<CefBrowser> browser, FocusSource /*source*/) {
  CEF_REQUIRE_UI_THREAD();
  // The decision is taken before the manager is told, so nothing the manager does can alter it.
  // The manager hears of refused requests too; NotifyGotFocus is the one that follows focus
  // actually gained.
  const bool refused = RefusesFocus(initial_navigation_, CefCommandLine::GetGlobalCommandLine());
  if (CefWidgetManager* manager = WidgetManager())
    manager->NotifySetFocus(browser->GetIdentifier());
  return refused;
}

void ClientHandler::OnGotFocus(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  if (CefWidgetManager* manager = WidgetManager())
    manager->NotifyGotFocus(browser->GetIdentifier());
}

bool ClientHandler::OnPreKeyEvent(CefRefPtr<CefBrowser> /*browser*/, const CefKeyEvent& event, CefEventHandle os_event,
                                  bool* is_keyboard_shortcut) {
  CEF_REQUIRE_UI_THREAD();
  // The window has the first say, and its true ends the matter. A false from it does not yet give
  // the key to the page: a space pressed on plain page content is still consumed below, while the
  // same key in a text field goes through.
  if (delegate_ && delegate_->OnPreKeyEvent(event, os_event, is_keyboard_shortcut))
    return true;
  return ConsumesSpaceOutsideEditable(event);
}

void ClientHandler::OnLoadingStateChange(CefRefPtr<CefBrowser> /*browser*/, bool is_loading, bool can_go_back,
                                         bool can_go_forward) {
  CEF_REQUIRE_UI_THREAD();
  // Loading also ends when it fails or is cancelled, so a broken first page lifts the
  // "no-activate" refusal as well. The flag is cleared before the notification so that a focus
  // request the window makes in response is no longer refused.
  if (!is_loading && initial_navigation_)
    initial_navigation_ = false;
  NotifyLoadingState(is_loading, can_go_back, can_go_forward);
}

void ClientHandler::OnLoadError(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                ErrorCode /*error_code*/, const CefString& /*error_text*/,
                                const CefString& /*failed_url*/) {
  CEF_REQUIRE_UI_THREAD();
  // The client shows no page of its own for a failed load.
}

bool ClientHandler::GetAuthCredentials(CefRefPtr<CefBrowser> /*browser*/, const CefString& /*origin_url*/,
                                       bool is_proxy, const CefString& host, int /*port*/, const CefString& /*realm*/,
                                       const CefString& /*scheme*/, CefRefPtr<CefAuthCallback> callback) {
  CEF_REQUIRE_IO_THREAD();
  // The answer comes from the policy alone; the delegate belongs to the main thread and is not
  // consulted on this one.
  return AnswerAuthChallenge(is_proxy, host, callback);
}

bool ClientHandler::OnQuotaRequest(CefRefPtr<CefBrowser> /*browser*/, const CefString& /*origin_url*/, int64_t new_size,
                                   CefRefPtr<CefRequestCallback> callback) {
  CEF_REQUIRE_IO_THREAD();
  // The callback is answered before this returns, so nothing has to be kept for later.
  return AnswerQuotaRequest(new_size, callback);
}

bool ClientHandler::OnCertificateError(CefRefPtr<CefBrowser> /*browser*/, cef_errorcode_t cert_error,
                                       const CefString& request_url, CefRefPtr<CefSSLInfo> /*ssl_info*/,
                                       CefRefPtr<CefRequestCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  return AnswerCertificateError(cert_error, request_url, callback);
}

bool ClientHandler::OnSelectClientCertificate(CefRefPtr<CefBrowser> /*browser*/, bool /*is_proxy*/,
                                              const CefString& /*host*/, int /*port*/,
                                              const X509CertificateList& certificates,
                                              CefRefPtr<CefSelectClientCertificateCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  // The switch is read from the process-wide command line, so one certificate name applies to
  // every browser and host, proxies included.
  return SelectClientCertificate(CefCommandLine::GetGlobalCommandLine(), certificates, callback);
}

void ClientHandler::OnDocumentAvailableInMainFrame(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // A new document starts online again: the emulation is applied to each.
  if (offline_)
    SetOfflineState(browser, true);
}

bool ClientHandler::OnRequestMediaAccessPermission(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                                   const CefString& requesting_origin, uint32_t requested_permissions,
                                                   CefRefPtr<CefMediaAccessCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  // The answer is all or nothing: a listed origin asking for camera and microphone gets both bits
  // back, any other gets none, which denies the request. Returning true obliges the handler to run
  // the callback, so a denial is sent through it too.
  callback->Continue(GrantedMediaAccess(requesting_origin.ToString(), requested_permissions, MediaAccessOrigins()));
  return true;
}

// Acts on the given browser only and leaves offline_ as it was, so the state passed here is not
// what OnDocumentAvailableInMainFrame reapplies to later documents.
void ClientHandler::SetOfflineState(CefRefPtr<CefBrowser> browser, bool offline) {
  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  params->SetBool("offline", offline);
  // The protocol method requires latency and both throughputs along with "offline", so they are
  // sent even though only the offline flag varies.
  params->SetDouble("latency", 0);
  params->SetDouble("downloadThroughput", 0);
  params->SetDouble("uploadThroughput", 0);
  // Message id 0 lets the runtime assign the next free number; the returned id is dropped because
  // no reply is matched to it.
  browser->GetHost()->ExecuteDevToolsMethod(0, "Network.emulateNetworkConditions", params);
}

}  // namespace client_zell
