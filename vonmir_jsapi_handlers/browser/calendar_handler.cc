#include "vonmir_jsapi_handlers/browser/calendar_handler.h"

namespace client_zell {
namespace jsapi_handler {

const std::string CalendarHandler::cef_declare_sdk_name_ = "calendar";
bool CalendarHandler::registed_jsapi_sdk_item_description = false;

const CalendarHandler::Table& CalendarHandler::Apis() {
  typedef CalendarHandler F;
  static const Table apis = {
      {"listCalendar", Described::kAsync, kEmptyProperty, &F::OnListCalendar},
      {"listHolidayArrangements", Described::kAsync, kEmptyProperty, &F::OnListHolidayArrangements},
      {"createCalendar", Described::kAsync, kEmptyProperty, &F::OnCreateCalendar},
      {"updateCalendar", Described::kAsync, kEmptyProperty, &F::OnUpdateCalendar},
      {"deleteCalendar", Described::kAsync, kEmptyProperty, &F::OnDeleteCalendar},
      {"updateExceptionDate", Described::kAsync, kEmptyProperty, &F::OnUpdateExceptionDate},
      {"updateAlert", Described::kAsync, kEmptyProperty, &F::OnUpdateAlert},
      {"getCalendarDetail", Described::kAsync, kEmptyProperty, &F::OnGetCalendarDetail},
      {"getRepeatCalendarByUniqueId", Described::kAsync, kEmptyProperty, &F::OnGetRepeatCalendarByUniqueId},
      {"listFolders", Described::kAsync, kEmptyProperty, &F::OnListFolders},
      {"setFolderChecked", Described::kAsync, kEmptyProperty, &F::OnSetFolderChecked},
      {"setFolderGroupIsCollapsed", Described::kAsync, kEmptyProperty, &F::OnSetFolderGroupIsCollapsed},
      {"getRecurRuleLocalizedDesc", Described::kAsync, kEmptyProperty, &F::OnGetRecurRuleLocalizedDesc},
  };
  return apis;
}

VONMIR_JSAPI_REFUSED(CalendarHandler, OnListCalendar)
VONMIR_JSAPI_REFUSED(CalendarHandler, OnListHolidayArrangements)
VONMIR_JSAPI_REFUSED(CalendarHandler, OnCreateCalendar)
VONMIR_JSAPI_REFUSED(CalendarHandler, OnUpdateCalendar)
VONMIR_JSAPI_REFUSED(CalendarHandler, OnDeleteCalendar)
VONMIR_JSAPI_REFUSED(CalendarHandler, OnUpdateExceptionDate)
VONMIR_JSAPI_REFUSED(CalendarHandler, OnUpdateAlert)
VONMIR_JSAPI_REFUSED(CalendarHandler, OnGetCalendarDetail)
VONMIR_JSAPI_REFUSED(CalendarHandler, OnGetRepeatCalendarByUniqueId)
VONMIR_JSAPI_REFUSED(CalendarHandler, OnListFolders)
VONMIR_JSAPI_REFUSED(CalendarHandler, OnSetFolderChecked)
VONMIR_JSAPI_REFUSED(CalendarHandler, OnSetFolderGroupIsCollapsed)
VONMIR_JSAPI_REFUSED(CalendarHandler, OnGetRecurRuleLocalizedDesc)

}  // namespace jsapi_handler
}  // namespace client_zell
