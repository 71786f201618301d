// The `conference` family: the web meeting page tells the meeting window that hosts it that the user wants to
// invite members, and that the meeting is ending. Both are one-way: the page is never answered.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_CONFERENCE_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_CONFERENCE_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class ConferenceHandler : public HandlerFamily<ConferenceHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "conference"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // (anything): the host event "invite_member" {}.
  ApiMember onInviteClick;
  // (code, ...): the host event "meeting_ending" {"code"}; nothing without an item.
  ApiMember onMeetingEnding;
  // Logged, then refused.
  ApiMember onMemberRightClick;
  ApiMember onMeetingJoinedSuccess;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_CONFERENCE_HANDLER_H_
