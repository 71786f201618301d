// The server addresses and keys the client uses, taken from general.ini for one environment.
#ifndef BIZ_APPLICATION_SERVER_INFORMATION_H_
#define BIZ_APPLICATION_SERVER_INFORMATION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "biz/application/general_config.h"

namespace biz {

class ServerInformation {
 public:
  ServerInformation() = default;

  // Loads the configuration record and fills every field from it; on false nothing changes.
  bool InitByConfigFile(const std::string& file_path, EnvType env_type);

  const std::string& GetOrvoLoginUrl() const { return orvo_login_url_; }
  bool IsOrvoUseHttps() const { return orvo_use_https_; }
  const std::string& GetGatewayUrl() const { return gateway_url_; }
  const std::string& GetGatewayApikey() const { return gateway_apikey_; }
  const std::string& GetGatewaySeckey() const { return gateway_seckey_; }
  const std::string& GetImDomain() const { return im_domain_; }
  const std::string& GetImPassKey() const { return im_passkey_; }
  const std::string& GetImSdkServerAddress() const { return im_sdk_svr_; }
  const std::string& GetFileUploadServerAddr() const { return file_upload_svr_; }
  const std::string& GetMediaServer() const { return file_download_svr_; }
  const std::string& GetMediaHost() const { return file_svr_; }
  const std::string& GetFileUploadVkpUrl() const { return file_upload_vkp_url_; }
  const std::string& GetMediaHostVkp() const { return file_download_vkp_url_; }
  const std::string& GetWebMeetingHost() const { return web_meeting_url_; }
  const std::string& GetYqHost() const { return yq_host_; }
  const std::string& GetYqAppkey() const { return yq_appkey_; }
  const std::string& GetHelpCenterUrl() const { return help_center_url_; }
  const std::string& GetVxGuardServer() const { return zvguard_server_; }
  // The key server's port: no field holds `zvgardport`, and both default to 443.
  int32_t GetVxGuardPort() const { return zvcryp_port_; }
  const std::string& GetZVCryptoServer() const { return zvcrypto_server_; }
  int32_t GetZVCryptoPort() const { return zvcryp_port_; }

  // The authorities every client request, download and update trusts: a PEM file ("cabundle", relative
  // to general.ini's folder), or empty for the system store. Verification itself is never turned off.
  const std::string& GetCaBundlePath() const { return ca_bundle_path_; }
  // Whether a media id that is itself an address may be fetched: only over https, to one of the configured
  // servers' hosts or of the section's "mediahosts", as utility::HostMatchesEntry names them whole.
  bool IsMediaUrlAllowed(const std::string& url) const;

 private:
  std::string orvo_login_url_;
  bool orvo_use_https_ = false;
  std::string gateway_url_;
  std::string im_domain_;
  std::string im_passkey_;
  std::string gateway_apikey_;
  std::string gateway_seckey_;
  std::string im_sdk_svr_;
  std::string file_svr_;
  std::string file_upload_svr_;
  std::string file_download_svr_;
  std::string file_svr_vkp_;
  std::string file_upload_vkp_url_;
  std::string file_download_vkp_url_;
  std::string web_meeting_url_;
  std::string yq_host_;
  std::string yq_appkey_;
  std::string help_center_url_;
  std::string zvguard_server_;
  std::string zvcrypto_server_;
  int32_t zvcryp_port_ = -1;
  // The plain-http servers last warned about.
  std::vector<std::string> plain_http_reported_;
  std::string ca_bundle_path_;
  std::vector<std::string> media_hosts_;  // lower case, servers' hosts included
};

}  // namespace biz

#endif  // BIZ_APPLICATION_SERVER_INFORMATION_H_
