#include "cefclient/browser/client_handler_policy.h"

#include <cctype>
#include <cstdio>

#include "include/cef_permission_handler.h"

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

// "scheme://host[:port]" in lower case, the scheme's default port left out; empty for a URL without "://" or
// without a host.
std::string OriginOf(const std::string& url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos || scheme_end == 0)
    return std::string();
  const size_t authority_begin = scheme_end + 3;
  size_t authority_end = url.find_first_of("/?#", authority_begin);
  if (authority_end == std::string::npos)
    authority_end = url.size();
  std::string authority = url.substr(authority_begin, authority_end - authority_begin);
  // A user part would let "https://meeting.example@elsewhere" pass for the meeting site.
  if (authority.empty() || authority.find('@') != std::string::npos)
    return std::string();
  std::string origin = url.substr(0, authority_begin) + authority;
  for (char& c : origin)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const struct {
    const char* scheme;
    const char* port;
  } kDefaultPorts[] = {{"https://", ":443"}, {"http://", ":80"}};
  for (const auto& entry : kDefaultPorts) {
    const std::string scheme = entry.scheme, port = entry.port;
    if (origin.compare(0, scheme.size(), scheme) == 0 && origin.size() > scheme.size() + port.size() &&
        origin.compare(origin.size() - port.size(), port.size(), port) == 0) {
      origin.erase(origin.size() - port.size());
    }
  }
  return origin;
}

}  // namespace

bool AppendConsoleRecord(const std::string& path, cef_log_severity_t level, const CefString& message,
                         const CefString& source, int line) {
  FILE* file = std::fopen(path.c_str(), "a");
  if (!file) {
    return false;
  }
  const char* word = LevelWord(level);
  std::string record = "Level: ";
  record += word ? word : std::to_string(static_cast<int>(level));
  record += "\n";
  record += "Message: " + message.ToString() + "\n";
  record += "Source: " + source.ToString() + "\n";
  record += "Line: " + std::to_string(line) + "\n";
  record += "-----------------------\n";
  std::fputs(record.c_str(), file);
  std::fclose(file);
  return true;
}

bool ConsumesSpaceOutsideEditable(const CefKeyEvent& event) {
  return !event.focus_on_editable_field && event.windows_key_code == 0x20;
}

bool RefusesFocus(bool initial_navigation, CefRefPtr<CefCommandLine> command_line) {
  std::fputs("set focus ------------------------ \n", stdout);
  std::fflush(stdout);
  return initial_navigation && command_line && command_line->HasSwitch("no-activate");
}

bool AnswerQuotaRequest(int64_t new_size, CefRefPtr<CefRequestCallback> callback) {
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
  if (!wanted.empty()) {
    for (const auto& certificate : certificates) {
      CefRefPtr<CefX509CertPrincipal> subject = certificate ? certificate->GetSubject() : nullptr;
      if (subject && subject->GetDisplayName() == wanted) {
        chosen = certificate;
        break;
      }
    }
  }
  callback->Select(chosen);
  return true;
}

uint32_t GrantedMediaAccess(const std::string& requesting_origin, uint32_t requested,
                            const std::vector<std::string>& allowed_urls) {
  const std::string origin = OriginOf(requesting_origin);
  if (origin.empty())
    return CEF_MEDIA_PERMISSION_NONE;
  for (const std::string& allowed : allowed_urls) {
    if (OriginOf(allowed) == origin)
      return requested;
  }
  return CEF_MEDIA_PERMISSION_NONE;
}

}  // namespace client_zell
