/*
 * Gives names to the gateway's directory, contact, announcement, portal and message-box endpoints.
 * A method pairs a fixed path with the caller's form and hands both, with the two callbacks, to
 * PostToGateway; StartRequest differs in taking its path from the caller. Nothing here reads or
 * completes the form, looks at the answer or keeps state between calls, so the methods need no
 * particular order. Where a name has two overloads, both post to the same path and differ in the
 * type of the failure callback.
 */
#include "biz/pvnet/orvo_contact.h"

namespace biz {

// The url argument is a path such as "/rpc/vds/getDivisionLine", with its leading slash, and not a
// full address. It is the way to reach an endpoint that has no named method here.
void OrvoContact::StartRequest(const std::string& url, const QueryParams& query_params, CallbackHttpResponse onResponse,
                               CallbackFailure onFailure) {
  // The callbacks were taken by value and are moved on, so onResponse and onFailure must not be
  // used after this line. The same holds for the forwarding calls below.
  PostToGateway(url, query_params, std::move(onResponse), std::move(onFailure));
}

// Same post as the overload above for a caller that holds a CallbackCodeFailure; the callback goes
// on to PostToGateway in that type, with no conversion here.
void OrvoContact::StartRequest(const std::string& url, const QueryParams& query_params, CallbackHttpResponse onResponse,
                               CallbackCodeFailure onFailure) {
  PostToGateway(url, query_params, std::move(onResponse), std::move(onFailure));
}

// Takes several accounts in one request. The ids travel inside query_params, and this method does
// not check that they are there.
void OrvoContact::ListEmployeeAccountByAccountIDs(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                                  CallbackFailure onFailure) {
  PostToGateway("/rpc/fusion/listGovEmployeeAccountByAccountIds", query_params, std::move(onResponse),
                std::move(onFailure));
}

// Single-account counterpart of the list call above. The two paths differ in get and list and in
// the final s, and since paths are plain strings the compiler cannot catch a mix-up.
void OrvoContact::GetGovEmployeeAccountByAccountId(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                                   CallbackFailure onFailure) {
  PostToGateway("/rpc/fusion/getGovEmployeeAccountByAccountId", query_params, std::move(onResponse),
                std::move(onFailure));
}

// The path says GovEmployee where the method name says Employee, so look for the path when
// matching this call with a server log.
void OrvoContact::GetEmployeeAccountByEmployeeCode(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                                   CallbackFailure onFailure) {
  PostToGateway("/rpc/fusion/getGovEmployeeAccountByEmployeeCode", query_params, std::move(onResponse),
                std::move(onFailure));
}

// The path literal is written out again here, so a change of endpoint has to be made in both
// overloads or they will reach different services.
void OrvoContact::GetEmployeeAccountByEmployeeCode(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                                   CallbackCodeFailure onFailure) {
  PostToGateway("/rpc/fusion/getGovEmployeeAccountByEmployeeCode", query_params, std::move(onResponse),
                std::move(onFailure));
}

// The path ends in a plural, EmployeeCodes, although the method name is singular: this is the list
// form of the lookup by code.
void OrvoContact::ListEmployeeAccountByEmployeeCode(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                                    CallbackFailure onFailure) {
  PostToGateway("/rpc/fusion/listGovEmployeeAccountByEmployeeCodes", query_params, std::move(onResponse),
                std::move(onFailure));
}

// The path names employee and account together, so one post covers both records; no second call is
// made for the account.
void OrvoContact::UpdateEmployeeAccount(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                        CallbackFailure onFailure) {
  PostToGateway("/rpc/fusion/updateGovEmployeeAndAccount", query_params, std::move(onResponse), std::move(onFailure));
}

// The line and sub-unit calls use the /rpc/vds prefix, while the employee calls around them use
// /rpc/fusion.
void OrvoContact::GetBusinessStripLine(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                       CallbackFailure onFailure) {
  PostToGateway("/rpc/vds/getBusinessStripLine", query_params, std::move(onResponse), std::move(onFailure));
}

void OrvoContact::GetDivisionLine(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                  CallbackFailure onFailure) {
  PostToGateway("/rpc/vds/getDivisionLine", query_params, std::move(onResponse), std::move(onFailure));
}

// One call fetches one page. The page position and size have to be in query_params, since no
// default is added and no following page is requested here.
void OrvoContact::PagedSubOrganizations(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                        CallbackFailure onFailure) {
  PostToGateway("/rpc/vds/pageSubOrganizations", query_params, std::move(onResponse), std::move(onFailure));
}

// Posts to the same path as the overload above, so both accept the same form.
void OrvoContact::PagedSubOrganizations(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                        CallbackCodeFailure onFailure) {
  PostToGateway("/rpc/vds/pageSubOrganizations", query_params, std::move(onResponse), std::move(onFailure));
}

// This search is under /rpc/fusion although the paging calls before and after it are under
// /rpc/vds; the prefix cannot be copied from a neighbour.
void OrvoContact::PagedSearchEmployeeAccount(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                             CallbackFailure onFailure) {
  PostToGateway("/rpc/fusion/pageSearchGovEmployeeAccount", query_params, std::move(onResponse), std::move(onFailure));
}

// Keep this path equal to the one in the overload above.
void OrvoContact::PagedSearchEmployeeAccount(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                             CallbackCodeFailure onFailure) {
  PostToGateway("/rpc/fusion/pageSearchGovEmployeeAccount", query_params, std::move(onResponse), std::move(onFailure));
}

// Like the other paging calls, this leaves the loop over pages to the caller, who sends a new form
// for each page.
void OrvoContact::PageSubDivisions(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                   CallbackFailure onFailure) {
  PostToGateway("/rpc/vds/pageSubDivisions", query_params, std::move(onResponse), std::move(onFailure));
}

// Division paging for callers with a CallbackCodeFailure; the request itself is unchanged.
void OrvoContact::PageSubDivisions(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                   CallbackCodeFailure onFailure) {
  PostToGateway("/rpc/vds/pageSubDivisions", query_params, std::move(onResponse), std::move(onFailure));
}

// Differs from PageSubDivisions in the last path segment alone, so check that segment first when
// the wrong kind of unit comes back.
void OrvoContact::PageSubBusinessStrips(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                        CallbackFailure onFailure) {
  PostToGateway("/rpc/vds/pageSubBusinessStrips", query_params, std::move(onResponse), std::move(onFailure));
}

void OrvoContact::PageSubBusinessStrips(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                        CallbackCodeFailure onFailure) {
  PostToGateway("/rpc/vds/pageSubBusinessStrips", query_params, std::move(onResponse), std::move(onFailure));
}

// The PlainText ending selects a separate endpoint from ListGovEmployeePropertyValues below; it is
// not a flag in the form.
void OrvoContact::ListGovEmployeePropertyValuesPlainText(const QueryParams& query_params,
                                                         CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  PostToGateway("/rpc/fusion/listGovEmployeePropertyValuesPlainText", query_params, std::move(onResponse),
                std::move(onFailure));
}

// Position values have their own endpoint. Its path differs from the two property-value calls
// around it by the word Position, and swapping them would still compile.
void OrvoContact::ListGovEmployeePositionPropertyValues(const QueryParams& query_params,
                                                        CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  PostToGateway("/rpc/fusion/listGovEmployeePositionPropertyValues", query_params, std::move(onResponse),
                std::move(onFailure));
}

void OrvoContact::ListGovEmployeePropertyValues(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                                CallbackFailure onFailure) {
  PostToGateway("/rpc/fusion/listGovEmployeePropertyValues", query_params, std::move(onResponse), std::move(onFailure));
}

// The path drops the word Complex and has an extra organization segment that the other /rpc/fusion
// paths here lack.
void OrvoContact::PageComplexSearchGovOrganization(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                                   CallbackFailure onFailure) {
  PostToGateway("/rpc/fusion/organization/pageSearchGovOrganization", query_params, std::move(onResponse),
                std::move(onFailure));
}

// The announcement paths sit outside /rpc and end in .json, which is part of the path and must
// stay.
void OrvoContact::ListAnnouncement(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                   CallbackFailure onFailure) {
  PostToGateway("/announcement/list.json", query_params, std::move(onResponse), std::move(onFailure));
}

void OrvoContact::ReadAnnouncement(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                   CallbackFailure onFailure) {
  PostToGateway("/announcement/read.json", query_params, std::move(onResponse), std::move(onFailure));
}

// This and the next two calls share the prefix /notification/message/MessageQueryService and the
// ending /query; the segment between them selects what is queried.
void OrvoContact::QueryPositionMessageBoxInfo(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                              CallbackFailure onFailure) {
  PostToGateway("/notification/message/MessageQueryService/positionMessageBox/query", query_params,
                std::move(onResponse), std::move(onFailure));
}

void OrvoContact::QueryMessageBoxApps(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                      CallbackFailure onFailure) {
  PostToGateway("/notification/message/MessageQueryService/messageBoxApp/query", query_params, std::move(onResponse),
                std::move(onFailure));
}

void OrvoContact::QueryAppMessages(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                   CallbackFailure onFailure) {
  PostToGateway("/notification/message/MessageQueryService/appMessages/query", query_params, std::move(onResponse),
                std::move(onFailure));
}

// Uses the /MsgBoxDependService prefix, not that of the three message queries above, so moving
// those to another service would leave this call behind.
void OrvoContact::ReadAllMessages4App(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                      CallbackFailure onFailure) {
  PostToGateway("/MsgBoxDependService/readAllMessages4App", query_params, std::move(onResponse), std::move(onFailure));
}

// The only path in this file under /orvo.
void OrvoContact::listOrganizationsByCodes(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                           CallbackFailure onFailure) {
  PostToGateway("/orvo/organization/listOrganizationsByCodes", query_params, std::move(onResponse),
                std::move(onFailure));
}

// Carries an extra client segment after /rpc/fusion, shared with the two user list calls further
// down.
void OrvoContact::GetGovUserById(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                 CallbackFailure onFailure) {
  PostToGateway("/rpc/fusion/client/getGovUserById", query_params, std::move(onResponse), std::move(onFailure));
}

// Reaches the endpoint that OrvoWrapper::GetVonmirAuthCode also uses. That method fills in
// access_token and corpid itself; here the caller has to put them into query_params.
void OrvoContact::GetAuthCode(const QueryParams& query_params, CallbackHttpResponse onResponse,
                              CallbackFailure onFailure) {
  PostToGateway("/rpc/oauth2/vonmir_auth_code.json", query_params, std::move(onResponse), std::move(onFailure));
}

void OrvoContact::listGovUserByIds(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                   CallbackFailure onFailure) {
  PostToGateway("/rpc/fusion/client/listGovUserByIds", query_params, std::move(onResponse), std::move(onFailure));
}

void OrvoContact::CreateContactApply(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                     CallbackFailure onFailure) {
  PostToGateway("/rpc/contact/createContactApply", query_params, std::move(onResponse), std::move(onFailure));
}

// What the method calls an alias is a memo in the path, contactMemo.
void OrvoContact::UpdateUserAlias(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                  CallbackFailure onFailure) {
  PostToGateway("/rpc/contact/contactMemo", query_params, std::move(onResponse), std::move(onFailure));
}

void OrvoContact::AgreeContactApply(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                    CallbackFailure onFailure) {
  PostToGateway("/rpc/contact/agreeContactApply", query_params, std::move(onResponse), std::move(onFailure));
}

// The path says Simple where the method says Light; it is a different endpoint from
// listGovUserByIds.
void OrvoContact::ListGovUserLightByIds(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                        CallbackFailure onFailure) {
  PostToGateway("/rpc/fusion/client/listGovSimpleUserByIds", query_params, std::move(onResponse), std::move(onFailure));
}

// Despite the name, the path asks the server to validate a ticket, so the form has to suit
// validate_ticket.json.
void OrvoContact::GetAuthConfig(const QueryParams& query_params, CallbackHttpResponse onResponse,
                                CallbackFailure onFailure) {
  PostToGateway("/openplatform/application/validate_ticket.json", query_params, std::move(onResponse),
                std::move(onFailure));
}

// The path names the PC portal list, so the answer should be read as a list.
void OrvoContact::GetPortal(const QueryParams& query_params, CallbackHttpResponse onResponse,
                            CallbackFailure onFailure) {
  PostToGateway("/govWork/portal/getPcPortalList", query_params, std::move(onResponse), std::move(onFailure));
}

}  // namespace biz
