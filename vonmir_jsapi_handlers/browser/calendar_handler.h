// The `calendar` family: described so that every page finds the calendar functions in its SDK; the client
// keeps no calendar, so every call is refused.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_CALENDAR_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_CALENDAR_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class CalendarHandler : public HandlerFamily<CalendarHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "calendar"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // Refused.
  ApiMember OnListCalendar;
  ApiMember OnListHolidayArrangements;
  ApiMember OnCreateCalendar;
  ApiMember OnUpdateCalendar;
  ApiMember OnDeleteCalendar;
  ApiMember OnUpdateExceptionDate;
  ApiMember OnUpdateAlert;
  ApiMember OnGetCalendarDetail;
  ApiMember OnGetRepeatCalendarByUniqueId;
  ApiMember OnListFolders;
  ApiMember OnSetFolderChecked;
  ApiMember OnSetFolderGroupIsCollapsed;
  ApiMember OnGetRecurRuleLocalizedDesc;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_CALENDAR_HANDLER_H_
