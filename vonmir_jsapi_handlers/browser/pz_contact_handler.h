// The `pzContact` family: directory pages read the organisation directory through the directory controller
// (ten pass-throughs: the page's JSON parameters out, the gateway's raw reply back), open a person's card in
// the view that hosts them, and hide a one-to-one conversation. Every member runs on the UI thread and claims
// its query; the pass-throughs answer from the controller's threads.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PZ_CONTACT_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PZ_CONTACT_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class PzContactHandler : public HandlerFamily<PzContactHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "pzContact"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // Pass-throughs ('{json parameters}'): [null, reply body] whatever the gateway said ([null, ""] without a
  // usable token), [{code, message}] when the request failed. A malformed argument sends no parameters.
  ApiMember OnGetMyInfo;
  ApiMember OnGetUnit;
  ApiMember OnGetDeparments;
  ApiMember OnGetPersons;
  ApiMember OnGetExternalUnit;
  ApiMember OnGetDivisions;
  ApiMember OnGetDivisionLine;
  ApiMember OnGetBusinessStrips;
  ApiMember OnGetBusinessStripLine;
  // Sent without the access token.
  ApiMember OnGetOrganizations;

  // ('{"accountId", "tenantId", "applyId", "isFromNewContact"}'): "show_profile" to the host in a later task;
  // never answered.
  ApiMember OnShowPerson;
  // (): [null, text of the resources' "groupIcon.json"], "" when it cannot be read.
  ApiMember OnGetConvMediaIdList;
  // (): [null].
  ApiMember OnGetMyGroupConv;
  // (): the message boxes ask for their unread counts, which reach pages through the count observers; never
  // answered.
  ApiMember OnRequestCalendarUnreadCount;
  // ('uid'): hides the one-to-one conversation with that user, for this user only; [null] at once. Anything
  // but one signed 64-bit decimal text is never answered.
  ApiMember OnRemoveFriend;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PZ_CONTACT_HANDLER_H_
