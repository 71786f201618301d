// The `pzConference` family: pages open the meeting preparation dialog of the view that hosts them, to start a
// meeting or to join one by code.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PZ_CONFERENCE_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PZ_CONFERENCE_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class PzConferenceHandler : public HandlerFamily<PzConferenceHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "pzConference"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // ([{"isVideoConference"}]): "show_prepare" in start mode to the host, then [null]. Without an item the
  // meeting is a video one; an item that is no dictionary reads as an empty one.
  ApiMember OnCreateConference;
  // ({"meetingCode", "inviterId"}): [null], then "show_prepare" in join mode. No item: code -1; an item that is
  // no dictionary, an empty code or no 32-bit inviter: 306 "JoinConference invalid arguments".
  ApiMember OnJoinConference;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PZ_CONFERENCE_HANDLER_H_
