/*
 * Turns the configuration record into the addresses, keys and flags the client asks for.
 * InitByConfigFile loads the record first, then copies its fields and derives the rest: file
 * server URLs, the CA bundle path and the list of hosts media may come from. IsMediaUrlAllowed
 * checks against that list, so before a successful load it refuses every address.
 */
#include "biz/application/server_information.h"

#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "base/strings/string_split.h"
#include "utility/url_host.h"

namespace biz {

namespace {

bool IsPlainHttp(const std::string& address) {
  // compare() stops at the end of a shorter string, so an address under seven characters is simply
  // not equal.
  return address.compare(0, 7, "http://") == 0;
}

// The host of a configured address, which may carry a scheme, a port and a path.
std::string HostOf(const std::string& address) {
  return utility::UrlHostForTrust(address.find("://") == std::string::npos ? "https://" + address : address);
}

}  // namespace

bool ServerInformation::InitByConfigFile(const std::string& file_path, EnvType env_type) {
  GeneralConfig& config = GeneralConfig::Instance();
  if (!config.LoadLocalConfig(file_path, env_type))
    return false;

  web_meeting_url_ = config.webmeeting_;
  help_center_url_ = config.helpcenter_;
  // An address without "http" in it counts as no help center at all.
  if (help_center_url_.find("http") == std::string::npos)
    help_center_url_.clear();

  orvo_login_url_ = config.orvo_;
  gateway_url_ = config.gateway_;
  im_sdk_svr_ = config.imgo_;
  file_svr_ = config.filesvr_;

  const std::string scheme = config.fileport_ == 80 ? "http://" : "https://";
  file_upload_svr_ = scheme + file_svr_ + "/file/upload";
  file_download_svr_ = scheme + file_svr_ + "/xvmedia/";

  file_svr_vkp_ = config.filesvrvkp_;
  // Host and port without a scheme, by default "file-daily.vonmirgov.example:5672".
  file_upload_vkp_url_ = file_svr_vkp_ + ":" + std::to_string(config.filesvrvkpport_);
  file_download_vkp_url_ = file_upload_vkp_url_;

  yq_host_ = config.yq_host_;
  yq_appkey_ = config.yq_appkey_;
  im_domain_ = config.imdomain_;
  im_passkey_ = config.impasskey_;
  gateway_apikey_ = config.gatewayak_;
  gateway_seckey_ = config.gatewaysk_;
  zvguard_server_ = config.zvgardsvr_;
  zvcrypto_server_ = config.zvcrypsvr_;
  zvcryp_port_ = config.zvcrypport_;
  orvo_use_https_ = config.orvoprot_ != 0;

  ca_bundle_path_ = config.cabundle_;
  // A relative bundle is looked up beside the configuration file: "certs/ca.pem" for
  // /opt/client/general.ini becomes /opt/client/certs/ca.pem.
  if (!ca_bundle_path_.empty() && ca_bundle_path_[0] != '/')
    ca_bundle_path_ = base::FilePath(file_path).DirName().Append(ca_bundle_path_).value();
  // Emptied first, since a second load would otherwise keep the hosts of the previous environment
  // allowed.
  media_hosts_.clear();
  for (const std::string& address : {orvo_login_url_, gateway_url_, im_sdk_svr_, file_svr_, file_svr_vkp_,
                                     web_meeting_url_, zvguard_server_, zvcrypto_server_}) {
    if (!HostOf(address).empty())
      media_hosts_.push_back(HostOf(address));
  }
  for (const std::string& host :
       base::SplitString(config.mediahosts_, ",", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
    media_hosts_.push_back(HostOf(host));
  }

  // Passwords, tokens and keys travel to these servers; plain http stays possible for old
  // deployments but should be seen, once per configuration: start-up reads the file twice.
  std::vector<std::string> plain_http;
  if (!orvo_use_https_)
    plain_http.push_back("login server " + orvo_login_url_);
  if (IsPlainHttp(gateway_url_))
    plain_http.push_back("gateway " + gateway_url_);
  if (IsPlainHttp(zvcrypto_server_))
    plain_http.push_back("key server " + zvcrypto_server_);
  // The comparison is with the last list, not with a flag: a reload with the same servers stays
  // silent, while a changed list is reported in full. A load with https throughout stores the
  // empty list, so plain http coming back later is warned about again.
  if (plain_http != plain_http_reported_) {
    for (const std::string& server : plain_http)
      LOG(WARNING) << "InitByConfigFile: " << server << " uses plain http";
    plain_http_reported_ = plain_http;
  }
  return true;
}

bool ServerInformation::IsMediaUrlAllowed(const std::string& url) const {
  utility::UrlOrigin origin;
  if (!utility::ParseUrlOrigin(url, &origin) || origin.scheme != "https")
    return false;
  for (const std::string& allowed : media_hosts_) {
    if (utility::HostMatchesEntry(origin.host, allowed, utility::HostEntryReach::kHostOnly))
      return true;
  }
  return false;
}

}  // namespace biz
