// Directory, contact, announcement, portal, ticket and message-box endpoints of the gateway; the caller
// builds the whole form, access token included. Stateless: make a local instance per call.
#ifndef BIZ_PVNET_ORVO_CONTACT_H_
#define BIZ_PVNET_ORVO_CONTACT_H_

#include <string>

#include "biz/pvnet/gateway_call.h"

namespace biz {

// Named front for PostToGateway. Methods return nothing: success and failure are heard through the
// callbacks alone, and there is no handle for cancelling a request. The class has no data members,
// so an instance may be destroyed as soon as the call returns, but whatever the callbacks refer to
// has to live until they have run. Form fields are not checked against the chosen method.
class OrvoContact {
 public:
  // Posts to any gateway path; a path that would leave the gateway host fails unsent.
  void StartRequest(const std::string& url, const QueryParams& query_params, CallbackHttpResponse onResponse,
                    CallbackFailure onFailure);
  // Some operations below are declared with CallbackFailure alone. Passing such an operation's
  // path to this overload gives the same request with a CallbackCodeFailure.
  void StartRequest(const std::string& url, const QueryParams& query_params, CallbackHttpResponse onResponse,
                    CallbackCodeFailure onFailure);
  // For several accounts at once; use the next method for a single one.
  void ListEmployeeAccountByAccountIDs(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                       CallbackFailure onFailure);
  void GetGovEmployeeAccountByAccountId(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                        CallbackFailure onFailure);
  // Looks up by employee code, not account id. Both kinds of key travel in the same QueryParams
  // type, so a form built for the wrong lookup still compiles.
  void GetEmployeeAccountByEmployeeCode(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                        CallbackFailure onFailure);
  void GetEmployeeAccountByEmployeeCode(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                        CallbackCodeFailure onFailure);
  void ListEmployeeAccountByEmployeeCode(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                         CallbackFailure onFailure);
  // Takes the same parameter types as the lookups around it, so nothing in the signature marks it
  // as the call that updates.
  void UpdateEmployeeAccount(const QueryParams& query_params, CallbackHttpResponse onResponse,
                             CallbackFailure onFailure);
  void GetBusinessStripLine(const QueryParams& query_params, CallbackHttpResponse onResponse,
                            CallbackFailure onFailure);
  void GetDivisionLine(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  // The Paged and Page methods ask for one page per call; to read a whole list, call again with
  // the next page in the form.
  void PagedSubOrganizations(const QueryParams& query_params, CallbackHttpResponse onResponse,
                             CallbackFailure onFailure);
  void PagedSubOrganizations(const QueryParams& query_params, CallbackHttpResponse onResponse,
                             CallbackCodeFailure onFailure);
  // Paged search over employee accounts; the search terms and the page both belong in
  // query_params.
  void PagedSearchEmployeeAccount(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                  CallbackFailure onFailure);
  void PagedSearchEmployeeAccount(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                  CallbackCodeFailure onFailure);
  void PageSubDivisions(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void PageSubDivisions(const QueryParams& query_params, CallbackHttpResponse onResponse,
                        CallbackCodeFailure onFailure);
  void PageSubBusinessStrips(const QueryParams& query_params, CallbackHttpResponse onResponse,
                             CallbackFailure onFailure);
  void PageSubBusinessStrips(const QueryParams& query_params, CallbackHttpResponse onResponse,
                             CallbackCodeFailure onFailure);
  // The plain-text variant of ListGovEmployeePropertyValues, with an endpoint of its own.
  void ListGovEmployeePropertyValuesPlainText(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                              CallbackFailure onFailure);
  void ListGovEmployeePositionPropertyValues(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                             CallbackFailure onFailure);
  void ListGovEmployeePropertyValues(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                     CallbackFailure onFailure);
  void PageComplexSearchGovOrganization(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                        CallbackFailure onFailure);
  void ListAnnouncement(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  // Separate from ListAnnouncement: listing does not trigger this call, so a caller that needs it
  // has to make it.
  void ReadAnnouncement(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  // The three Query methods are independent requests; a value from one answer that the next one
  // needs has to be copied into its form by the caller.
  void QueryPositionMessageBoxInfo(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                   CallbackFailure onFailure);
  void QueryMessageBoxApps(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void QueryAppMessages(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void ReadAllMessages4App(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  // This name and listGovUserByIds start with a small letter, unlike the other methods, and
  // callers must spell them so.
  void listOrganizationsByCodes(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                CallbackFailure onFailure);
  void GetGovUserById(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  // For callers that build the form themselves; OrvoWrapper::GetVonmirAuthCode offers the same
  // endpoint with typed arguments.
  void GetAuthCode(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void listGovUserByIds(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void CreateContactApply(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void UpdateUserAlias(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void AgreeContactApply(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  // Takes ids as listGovUserByIds does but posts to another endpoint, so the two answers need not
  // have the same fields.
  void ListGovUserLightByIds(const QueryParams& query_params, CallbackHttpResponse onResponse,
                             CallbackFailure onFailure);
  // Posts a ticket validation, whatever the name suggests.
  void GetAuthConfig(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
  void GetPortal(const QueryParams& query_params, CallbackHttpResponse onResponse, CallbackFailure onFailure);
};

}  // namespace biz

#endif  // BIZ_PVNET_ORVO_CONTACT_H_
