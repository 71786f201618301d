// The client handler's decisions that need no browser state: the page console record, the space-bar rule, the
// focus refusal, storage quota, and the answers to authentication, certificate errors and client certificates.
// The handler's runtime callbacks call these and add their notifications.
#ifndef CEFCLIENT_BROWSER_CLIENT_HANDLER_POLICY_H_
#define CEFCLIENT_BROWSER_CLIENT_HANDLER_POLICY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "include/cef_auth_callback.h"
#include "include/cef_command_line.h"
#include "include/cef_request_callback.h"
#include "include/cef_request_handler.h"
#include "include/cef_x509_certificate.h"

namespace client_zell {

// Largest storage quota a page is granted, in bytes, inclusive.
constexpr int64_t kMaxStorageQuota = 20971520;

// Appends one record of a page console message to `path` (opened and closed per message, never truncated):
// "Level: <word>", "Message: ", "Source: ", "Line: " and 23 hyphens, one line each. A severity without a word
// leaves "Level: " without a line end, so the message follows on the same line. False when the file cannot be
// opened.
bool AppendConsoleRecord(const std::string& path, cef_log_severity_t level, const CefString& message,
                         const CefString& source, int line);

// A space outside an editable field would scroll or activate the page: consumed, whatever the key event type.
bool ConsumesSpaceOutsideEditable(const CefKeyEvent& event);

// Prints the focus trace line, then tells whether the browser refuses a focus request: only before its first
// finished load, and only with "no-activate" on `command_line`.
bool RefusesFocus(bool initial_navigation, CefRefPtr<CefCommandLine> command_line);

// Grants up to kMaxStorageQuota through `callback`; always true (handled).
bool AnswerQuotaRequest(int64_t new_size, CefRefPtr<CefRequestCallback> callback);

// No credentials are built in: every challenge, proxy or server, is declined (false, the callback untouched),
// so the runtime cancels the request.
bool AnswerAuthChallenge(bool is_proxy, const CefString& host, CefRefPtr<CefAuthCallback> callback);

// No certificate error is exempted: false, the request is cancelled.
bool AnswerCertificateError(cef_errorcode_t cert_error, const CefString& request_url,
                            CefRefPtr<CefRequestCallback> callback);

// Without "ssl-client-certificate" on `command_line`: false (the runtime's default). Otherwise selects the first
// certificate whose subject's display name equals the switch's value exactly, or none when the value is empty or
// matches nothing (the connection goes on without one rather than waiting); true.
bool SelectClientCertificate(CefRefPtr<CefCommandLine> command_line,
                             const CefRequestHandler::X509CertificateList& certificates,
                             CefRefPtr<CefSelectClientCertificateCallback> callback);

// The media kinds (cef_media_access_permission_types_t bits) granted to a page of `requesting_origin`: all it
// asked for when its origin (scheme, host and port, without case) is that of one of `allowed_urls`, else none.
uint32_t GrantedMediaAccess(const std::string& requesting_origin, uint32_t requested,
                            const std::vector<std::string>& allowed_urls);

}  // namespace client_zell

#endif  // CEFCLIENT_BROWSER_CLIENT_HANDLER_POLICY_H_
