/*
 * Answers the client handler's policy questions from the arguments alone, keeping no state between
 * calls. A console message is built into one text record and appended to a log file. A request
 * that carries a callback is either answered through it before the function returns true, or left
 * untouched with false. Media access reduces both sides to the same origin text before matching
 * them.
 */
#include "cefclient/browser/client_handler_policy.h"

#include <cstdio>

#include "include/cef_permission_handler.h"
#include "utility/url_for_log.h"
#include "utility/url_host.h"

namespace client_zell {

namespace {

const char* LevelWord(cef_log_severity_t level) {
  switch (level) {
    case LOGSEVERITY_DEBUG:
      return "Debug";
    case LOGSEVERITY_INFO:
      return "Info";
    case LOGSEVERITY_WARNING:
      return "Warn";
    case LOGSEVERITY_ERROR:
      return "Error";
    default:
      return nullptr;
  }
}

// "scheme://host[:port]" as every trust decision reads it, the scheme's default port left out; empty for a URL
// that names no host.
std::string OriginOf(const std::string& url) {
  utility::UrlOrigin origin;
  if (!utility::ParseUrlOrigin(url, &origin))
    return std::string();
  const bool default_port =
      (origin.scheme == "https" && origin.port == 443) || (origin.scheme == "http" && origin.port == 80);
  std::string text = origin.scheme + "://" + origin.host;
  if (origin.port >= 0 && !default_port)
    text += ":" + std::to_string(origin.port);
  return text;
}

// A NUL cut a record short and ran it into the next one: it is written as the text "\u0000".
std::string WithoutNul(std::string text) {
  // Each pass removes one NUL, and the search resumes at the inserted text, which holds none, so
  // the loop ends.
  for (size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at))
    text.replace(at, 1, "\\u0000");
  return text;
}

}  // namespace

bool AppendConsoleRecord(const std::string& path, cef_log_severity_t level, const CefString& message,
                         const CefString& source, int line) {
  // "a" creates a missing file and writes at its end; "e" keeps the descriptor from leaking into
  // child processes started meanwhile.
  FILE* file = std::fopen(path.c_str(), "ae");
  if (!file) {
    return false;
  }
  // A severity without a word (default, fatal, disable) leaves "Level: " on the message's line.
  const char* word = LevelWord(level);
  std::string record = "Level: ";
  if (word) {
    record += word;
    record += "\n";
  }
  record += "Message: " + WithoutNul(message.ToString()) + "\n";
  record += "Source: " + utility::UrlForLog(source.ToString()) + "\n";
  record += "Line: " + std::to_string(line) + "\n";
  record += "-----------------------\n";
  std::fwrite(record.data(), 1, record.size(), file);
  std::fclose(file);
  return true;
}

bool ConsumesSpaceOutsideEditable(const CefKeyEvent& event) {
  // 0x20 is the virtual-key code of the space bar.
  return !event.focus_on_editable_field && event.windows_key_code == 0x20;
}

bool RefusesFocus(bool initial_navigation, CefRefPtr<CefCommandLine> command_line) {
  std::fputs("set focus ------------------------ \n", stdout);
  std::fflush(stdout);
  return initial_navigation && command_line && command_line->HasSwitch("no-activate");
}

bool AnswerQuotaRequest(int64_t new_size, CefRefPtr<CefRequestCallback> callback) {
  // The limit itself passes: 20971520 is granted, 20971521 refused.
  callback->Continue(new_size <= kMaxStorageQuota);
  return true;
}

bool AnswerAuthChallenge(bool /*is_proxy*/, const CefString& /*host*/, CefRefPtr<CefAuthCallback> /*callback*/) {
  return false;
}

bool AnswerCertificateError(cef_errorcode_t /*cert_error*/, const CefString& /*request_url*/,
                            CefRefPtr<CefRequestCallback> /*callback*/) {
  return false;
}

bool SelectClientCertificate(CefRefPtr<CefCommandLine> command_line,
                             const CefRequestHandler::X509CertificateList& certificates,
                             CefRefPtr<CefSelectClientCertificateCallback> callback) {
  if (!command_line || !command_line->HasSwitch("ssl-client-certificate")) {
    return false;
  }
  const CefString wanted = command_line->GetSwitchValue("ssl-client-certificate");
  CefRefPtr<CefX509Certificate> chosen;
  // An empty value skips the search; otherwise it would match a certificate whose display name is
  // empty.
  if (!wanted.empty()) {
    for (const auto& certificate : certificates) {
      CefRefPtr<CefX509CertPrincipal> subject = certificate ? certificate->GetSubject() : nullptr;
      if (subject && subject->GetDisplayName() == wanted) {
        chosen = certificate;
        break;
      }
    }
  }
  // Returning true promises the runtime this call, so it is made even when nothing was chosen.
  callback->Select(chosen);
  return true;
}

uint32_t GrantedMediaAccess(const std::string& requesting_origin, uint32_t requested,
                            const std::vector<std::string>& allowed_urls) {
  const std::string origin = OriginOf(requesting_origin);
  // Without this exit, a requester with no host would equal any allowed entry that also has none,
  // since both reduce to the empty text.
  if (origin.empty())
    return CEF_MEDIA_PERMISSION_NONE;
  for (const std::string& allowed : allowed_urls) {
    if (OriginOf(allowed) == origin)
      return requested;
  }
  return CEF_MEDIA_PERMISSION_NONE;
}

}  // namespace client_zell
