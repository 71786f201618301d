// authConfig: a web application's ticket and wanted API names go to the directory service, and the names it
// validates become the grants of the page's instance on that page's host.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/logging.h"
#include "biz/contact/kpw_contact_controller.h"
#include "biz/scheme/open_service/open_service_answer.h"
#include "biz/scheme/open_service/vx_open_service.h"

namespace biz {

namespace {

// Never more than the first four characters of a ticket reach the log, and never half of a short one.
std::string TicketForLog(const std::string& ticket) {
  const size_t shown = std::min<size_t>(4, ticket.size() / 2);
  return ticket.substr(0, shown) + "...(" + std::to_string(ticket.size()) + ")";
}

std::string TimeStampText(CefRefPtr<CefDictionaryValue> dictionary) {
  const std::string text = dictionary->GetString("timeStamp").ToString();
  if (!text.empty())
    return text;
  if (dictionary->GetType("timeStamp") == VTYPE_INT) {
    const int value = dictionary->GetInt("timeStamp");
    return value != 0 ? std::to_string(value) : std::string();
  }
  const double value = dictionary->GetDouble("timeStamp");
  if (value == 0.0 || std::isnan(value))
    return std::string();
  // Truncated towards zero; values beyond the 64-bit range stop at its ends.
  if (value >= 9223372036854775807.0)
    return std::to_string(std::numeric_limits<int64_t>::max());
  if (value <= -9223372036854775808.0)
    return std::to_string(std::numeric_limits<int64_t>::min());
  return std::to_string(static_cast<int64_t>(value));
}

}  // namespace

void OpenConfigParam::FromDictionaryValue(CefRefPtr<CefDictionaryValue> dictionary) {
  if (!dictionary)
    return;
  ticket_ = dictionary->GetString("ticket").ToString();
  agent_id_ = dictionary->GetString("agentId").ToString();
  corp_id_ = dictionary->GetString("corpId").ToString();
  nonce_str_ = dictionary->GetString("nonceStr").ToString();
  signature_ = dictionary->GetString("signature").ToString();
  instance_id_ = dictionary->GetString("instanceId").ToString();
  origin_ = dictionary->GetString("origin").ToString();
  time_stamp_ = TimeStampText(dictionary);
  if (dictionary->GetType("jsApiList") == VTYPE_LIST) {
    CefRefPtr<CefListValue> list = dictionary->GetList("jsApiList");
    for (size_t i = 0; i < list->GetSize(); ++i)
      js_api_list_.push_back(list->GetString(i).ToString());
  }
}

void VXOpenService::AuthConfig(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                               OpenSuccessFunc success, const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  OpenConfigParam param;
  param.FromDictionaryValue(params);
  LOG(INFO) << "taicket " << TicketForLog(param.ticket()) << "taicket " << param.js_api_list().size() << "taicket "
            << param.origin();
  for (const std::string& name : param.js_api_list())
    LOG(INFO) << name;

  // The grants belong to the host that the directory service is asked about: the page's own main frame.
  const std::string host = OpenServiceUrlHost(param.origin());
  CKPWContactController::Instance().GetAuthConfig(
      param.ticket(), param.js_api_list(), param.origin(),
      [param, host, frame](std::vector<AuthConfigCell>& cells) {
        LOG(INFO) << "success count " << cells.size();
        CefRefPtr<CefListValue> list = CefListValue::Create();
        std::vector<std::string> granted;
        for (size_t i = 0; i < cells.size(); ++i) {
          if (cells[i].validateResult)
            granted.push_back(cells[i].name);
          CefRefPtr<CefDictionaryValue> cell = CefDictionaryValue::Create();
          cell->SetString("name", cells[i].name);
          cell->SetBool("validateResult", cells[i].validateResult);
          list->SetDictionary(i, cell);
        }
        AgentService agent;
        agent.agentId_ = param.agent_id();
        agent.corpId_ = param.corp_id();
        agent.instanceId_ = MD5String(param.agent_id() + param.corp_id());
        agent.authorizedAPIList_ = granted;
        VXOpenService::Instance().AddAgentService(host, param.instance_id(), agent);
        CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
        answer->SetList("body", list);
        PrivateFireJsEvent(frame.browser_id, frame.msg_id, answer, true, true);
      },
      [frame](const ErrorResult& error) {
        LOG(ERROR) << "onCheckFail failed " << error.reasonA() << 9;
        ErrorResult failed;
        failed.setResult(9, error.reasonA());
        PrivateFireJsEvent(frame.browser_id, frame.msg_id, MakeJsEventError(failed), false, true);
      });
}

}  // namespace biz
