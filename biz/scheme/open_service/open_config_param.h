// The records of web-application authorisation: the parameters of one authConfig call, and the grants of one
// web-application instance.
#ifndef BIZ_SCHEME_OPEN_SERVICE_OPEN_CONFIG_PARAM_H_
#define BIZ_SCHEME_OPEN_SERVICE_OPEN_CONFIG_PARAM_H_

#include <string>
#include <vector>

#include "include/cef_values.h"

namespace biz {

class OpenConfigParam {
 public:
  OpenConfigParam() = default;
  OpenConfigParam(const OpenConfigParam&) = default;
  OpenConfigParam& operator=(const OpenConfigParam&) = default;
  virtual ~OpenConfigParam() = default;

  // Missing or mistyped keys give empty text. "timeStamp" may come as text, integer or number (its integer
  // part); 0 gives empty text. "jsApiList" is appended to the names already held.
  void FromDictionaryValue(CefRefPtr<CefDictionaryValue> dictionary);

  void SetTicketId(const std::string& ticket) { ticket_ = ticket; }
  void SetAgentId(const std::string& agent_id) { agent_id_ = agent_id; }
  void SetCorpId(const std::string& corp_id) { corp_id_ = corp_id; }
  void SetTimeStamp(const std::string& time_stamp) { time_stamp_ = time_stamp; }
  void SetNonceStr(const std::string& nonce_str) { nonce_str_ = nonce_str; }
  void SetSignature(const std::string& signature) { signature_ = signature; }
  void SetJsAPIList(const std::vector<std::string>& names) { js_api_list_ = names; }

  const std::string& ticket() const { return ticket_; }
  const std::string& agent_id() const { return agent_id_; }
  const std::string& corp_id() const { return corp_id_; }
  const std::string& time_stamp() const { return time_stamp_; }
  const std::string& nonce_str() const { return nonce_str_; }
  const std::string& signature() const { return signature_; }
  const std::string& origin() const { return origin_; }
  const std::string& instance_id() const { return instance_id_; }
  const std::vector<std::string>& js_api_list() const { return js_api_list_; }

 private:
  std::string ticket_;
  std::string agent_id_;
  std::string corp_id_;
  std::string time_stamp_;
  std::string nonce_str_;
  std::string signature_;
  std::string origin_;
  std::string instance_id_;
  std::vector<std::string> js_api_list_;
};

// The grants of one web-application instance. Only the granted list is read.
struct AgentService {
  std::string instanceId_;  // MD5String(agent id + corp id): raw bytes
  std::string agentId_;
  std::string corpId_;
  std::vector<std::string> authorizedAPIList_;
  std::vector<std::string> unauthorizedAPIList_;
};

}  // namespace biz

#endif  // BIZ_SCHEME_OPEN_SERVICE_OPEN_CONFIG_PARAM_H_
