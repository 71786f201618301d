// The client's one road to the organisation directory and a few neighbouring gateway services (announcements,
// contact requests, the workbench portal, web-application authorisation, log reports, and a pass-through to
// other gateway paths). Every call is a token task (biz/login/token_task.h): it waits while the access token is
// refreshed, is sent again after a 1207, and ends with code 2 when nobody is signed in or the refresh token was
// refused (1206).
//
// Generic operations hand the reply over raw: `onResult(0, body)` whenever the gateway answered, whatever it
// said; `onResult(2, body)` without a usable token (body empty, or the gateway's 1206 reply). Typed operations
// read the reply into the records of contact_define.h. Results run on the file-background thread; a transport
// failure reaches `onFailure` on the request's own thread, and the task leaves the queue. Empty callbacks are
// skipped. Operations return at once, from any thread, and cannot be cancelled.
//
// The parameter map is shared with the task and written on the file-background thread ("access_token" is put
// in, replacing the caller's): callers leave it alone once handed over.
#ifndef BIZ_CONTACT_KPW_CONTACT_CONTROLLER_H_
#define BIZ_CONTACT_KPW_CONTACT_CONTROLLER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "biz/contact/contact_define.h"
#include "biz/login/token_task.h"
#include "biz/pvnet/gateway_call.h"
#include "utility/singleton.h"

namespace biz {

// One workbench portal.
struct PortalCell {
  int id = 0;
  std::string name;
};

// The server's answer for one page API a web application asked for.
struct AuthConfigCell {
  std::string name;
  bool validateResult = false;
};

// A directory call: the caller's parameters and the endpoint that sends them.
class CContactTask : public CTokenTask {
 public:
  using ArgsPtr_t = std::shared_ptr<QueryParams>;
  using Sender = std::function<void(const QueryParams&, CallbackHttpResponse, CallbackFailure)>;

  // `with_token` false: the request carries no access token (the organisation list by codes).
  CContactTask(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure, Sender send,
               bool with_token = true);
  ~CContactTask() override;

 protected:
  void InterfaceCall(ResponseFunc_t onResponse, FailureFunc_t onFailure) override;

  ArgsPtr_t args_;

 private:
  const Sender send_;
  const bool with_token_;
};

class CKPWContactController : public utility::Singleton<CKPWContactController> {
 public:
  using ArgsPtr_t = CContactTask::ArgsPtr_t;
  using ResultFunc_t = CTokenTask::ResultFunc_t;
  using FailureFunc_t = CTokenTask::FailureFunc_t;

  // Generic operations: the caller's whole map, the raw reply.
  void GetMyInfo(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void GetUnit(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void GetDeparments(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void GetPersons(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void GetExternalUnit(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void ShowPerson(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void ListEmployeeAccountByIDs(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void SearchContact(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void SearchOrganization(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void GetDivisions(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void GetDivisionLine(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void GetBusinessStrips(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void GetBusinessStripLine(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  // The only call without an access token.
  void ListOrganizationsByCodes(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void CreateContactApply(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void AgreeContactApply(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void GetGovUserById(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void ListGovUserByIds(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void ListGovUserLightByIds(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void ListAnnouncement(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);
  void ReadAnnouncement(ArgsPtr_t args, const ResultFunc_t& onResult, const FailureFunc_t& onFailure);

  // The pass-through for pages and the open platform. The request is signed and carries the user's token, so
  // `path` must stay a path of the gateway host (IsGatewayPagePath): any other is refused unsent, through
  // `onFailure` (code -1) on the caller's thread.
  void StartRequest(const std::string& path, ArgsPtr_t args, const ResultFunc_t& onResult,
                    const FailureFunc_t& onFailure);
  // A single leading "/", and no "//", "@", ":", "..", "?", "#", backslash, space or control character.
  static bool IsGatewayPagePath(const std::string& path);
  // The reply of a pass-through request: -1 for text that is not JSON or without a "content" object; the
  // gateway's "errorCode"/"errorMsg" when "success" is not true; else the content's "responseCode" and
  // "responseMessage", and, only for code 0, the whole content object as compact JSON in `data`.
  static void ParseStartRequestResult(const std::string& json, int& errCode, std::string& errMsg, std::string& data);

  // Does nothing: sends nothing and calls neither callback.
  void GetWaterConfig(std::function<void(std::string&)> onSuccess, const FailureFunc_t& onFailure);

  // Typed lookups. Before login each reports one failure and no success.
  // The signed-in user's own account: as GetUserProfileByEmployeeCode with both texts empty.
  void GetCurrentUserProfile(std::function<void(GovEmployeeAccount&)> onSuccess, const FailureFunc_t& onFailure);
  // "employeeCode" and "tenantId" are sent only when not empty.
  void GetUserProfileByEmployeeCode(const std::string& employeeCode, const std::string& tenantId,
                                    std::function<void(GovEmployeeAccount&)> onSuccess, const FailureFunc_t& onFailure);
  void GetUserProfileByIds(const std::vector<std::string>& ids, const std::string& tenantId,
                           std::function<void(std::vector<GovEmployeeAccount>&)> onSuccess,
                           const FailureFunc_t& onFailure);
  void GetEmployeeAccountById(const std::string& accountId, const std::string& tenantId,
                              std::function<void(GovEmployeeAccount&)> onSuccess, const FailureFunc_t& onFailure);
  // The plain mobile and short numbers of an employee.
  void GetPropertyValuesPlainText(const std::string& employeeCode, const std::string& tenantId,
                                  std::function<void(std::vector<EmployeeAccountProperty>&)> onSuccess,
                                  const FailureFunc_t& onFailure);
  void GetPositionPropertyValuesPlainText(const std::string& employeeCode, const std::string& tenantId,
                                          const std::string& organizationCode,
                                          std::function<void(std::vector<EmployeeAccountProperty>&)> onSuccess,
                                          const FailureFunc_t& onFailure);
  // "vieweeTenantId" only when `tenantId` is not 0.
  void GetGovUserById(int64_t accountId, int64_t tenantId, std::function<void(GovUserData&)> onSuccess,
                      const FailureFunc_t& onFailure);
  void GetGovUserProfileByIds(const std::vector<std::string>& ids,
                              std::function<void(std::vector<GovUserData>&)> onSuccess, const FailureFunc_t& onFailure);
  void GetGovUserLightByIds(const std::vector<std::string>& ids,
                            std::function<void(std::vector<GovUserLightData>&)> onSuccess,
                            const FailureFunc_t& onFailure);
  // Success hands over a default result: the reply's data is not read.
  void AddFriend(const std::string& applyTenantId, const std::string& applyUserId, const std::string& appliedUserId,
                 const std::string& applyMsg, std::string& addSrcCode,
                 std::function<void(CreateContactApplyResult&)> onSuccess, const FailureFunc_t& onFailure);
  void UpdateUserAlias(const std::string& operateTenantId, const std::string& operateUserId,
                       const std::string& contactUserId, const std::string& memoName, std::function<void()> onSuccess,
                       const FailureFunc_t& onFailure);
  void AcceptFriend(const std::string& operateTenantId, const std::string& operateUserId,
                    const std::string& contactApplyId, std::function<void(ContactApplyViewModel&)> onSuccess,
                    const FailureFunc_t& onFailure);

  // The workbench portals of the signed-in user.
  void GetPortal(std::function<void(std::vector<PortalCell>&)> onSuccess, const FailureFunc_t& onFailure);
  // Which of `jsApiList` the web application of `ticket` may call on `host`.
  void GetAuthConfig(const std::string& ticket, const std::vector<std::string>& jsApiList, const std::string& host,
                     std::function<void(std::vector<AuthConfigCell>&)> onSuccess, const FailureFunc_t& onFailure);
  // Reports an uploaded log file; the outcome is only logged ("UploadLog success, " for a success envelope).
  void UploadLog(const std::string& deviceId, const std::string& mediaId);

 private:
  friend class utility::Singleton<CKPWContactController>;
  CKPWContactController();
  ~CKPWContactController();
};

}  // namespace biz

#endif  // BIZ_CONTACT_KPW_CONTACT_CONTROLLER_H_
