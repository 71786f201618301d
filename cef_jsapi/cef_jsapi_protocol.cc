/*
 * Writes the items of the bridge's messages on one side and reads them on the other. The add
 * functions for a query's names and arguments append at the current size, so their call order
 * decides where items land, while those for replies and events use fixed positions. The get
 * functions check types before reading and replace a malformed inner item with a default, so one
 * bad item does not make the rest unreadable.
 */
#include "cef_jsapi/cef_jsapi_protocol.h"

#include "cef_jsapi/render/v8value_to_cefvalue.h"

namespace client_zell {

void add_cef_protocol_values(CefRefPtr<CefListValue> list, int context_id, int request_id) {
  CefRefPtr<CefListValue> ids = CefListValue::Create();
  ids->SetInt(0, context_id);
  ids->SetInt(1, request_id);
  list->SetList(0, ids);
}

void add_render_vonmir_protocol_values(CefRefPtr<CefListValue> list, const CefString& sdk_name,
                                       const CefString& api_name) {
  CefRefPtr<CefListValue> names = CefListValue::Create();
  names->SetString(0, sdk_name);
  names->SetString(1, api_name);
  list->SetList(list->GetSize(), names);
}

void add_render_argument_values(CefRefPtr<CefListValue> list, const CefV8ValueList& arguments, bool has_callback) {
  size_t count = arguments.size();
  // The callback is the last argument, so three arguments with a callback send two. The check on
  // zero keeps the unsigned count from wrapping.
  if (has_callback && count > 0)
    --count;
  list->SetList(list->GetSize(), CefV8ValuesToCefListValue(arguments, count));
}

void add_browser_vonmir_protocol_values(CefRefPtr<CefListValue> list, bool success, CefRefPtr<CefListValue> result) {
  list->SetBool(1, success);
  // A null result is sent as an empty list because the render side drops a reply whose item 2 is
  // not a list.
  list->SetList(2, result ? result : CefListValue::Create());
}

void add_browser_event_protocol_values(CefRefPtr<CefListValue> list, const CefString& event_name,
                                       CefRefPtr<CefListValue> arguments) {
  list->SetString(0, event_name);
  list->SetList(1, arguments ? arguments : CefListValue::Create());
}

bool get_cef_protocol_values(CefRefPtr<CefListValue> list, int& context_id, int& request_id) {
  if (!list || list->GetSize() == 0 || list->GetType(0) != VTYPE_LIST)
    return false;
  CefRefPtr<CefListValue> ids = list->GetList(0);
  context_id = ids->GetType(0) == VTYPE_INT ? ids->GetInt(0) : 0;
  // A missing request id reads 0, which in a cancel stands for the whole context.
  request_id = ids->GetType(1) == VTYPE_INT ? ids->GetInt(1) : 0;
  return true;
}

bool get_render_vonmir_protocol_values(CefRefPtr<CefListValue> list, CefString& sdk_name, CefString& api_name) {
  if (!list || list->GetSize() < 2 || list->GetType(1) != VTYPE_LIST)
    return false;
  CefRefPtr<CefListValue> names = list->GetList(1);
  sdk_name = names->GetType(0) == VTYPE_STRING ? names->GetString(0) : CefString();
  api_name = names->GetType(1) == VTYPE_STRING ? names->GetString(1) : CefString();
  return true;
}

CefRefPtr<CefListValue> get_render_argument_values(CefRefPtr<CefListValue> list) {
  if (list && list->GetSize() >= 3 && list->GetType(2) == VTYPE_LIST)
    return list->GetList(2);
  return CefListValue::Create();
}

bool get_browser_vonmir_protocol_values(CefRefPtr<CefListValue> list, bool& success, CefRefPtr<CefListValue>& result) {
  success = false;
  if (!list || list->GetSize() < 3)
    return false;
  // An item 1 of the wrong type counts as a failure, not as an unreadable reply.
  success = list->GetType(1) == VTYPE_BOOL && list->GetBool(1);
  result = list->GetType(2) == VTYPE_LIST ? list->GetList(2) : nullptr;
  return true;
}

bool get_browser_event_protocol_values(CefRefPtr<CefListValue> list, CefString& event_name,
                                       CefRefPtr<CefListValue>& arguments) {
  if (!list || list->GetSize() < 2)
    return false;
  event_name = list->GetType(0) == VTYPE_STRING ? list->GetString(0) : CefString();
  arguments = list->GetType(1) == VTYPE_LIST ? list->GetList(1) : nullptr;
  return true;
}

}  // namespace client_zell
