/*
 * Keeps a list of host pointers for each event name and delivers an event by calling the hosts on
 * that list one after another. The map has no lock: it relies on being touched on the UI thread
 * alone, which registration checks and FireEvent arranges by posting itself there.
 */
#include "cef_jsapi/browser/cef_js_event_center.h"

#include <algorithm>
#include <vector>

#include "base/logging.h"
#include "cef_jsapi/cef_jsapi_protocol.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/thread_post.h"

namespace client_zell {

void CefJsEventCenter::RegistrEvent(const std::string& event_name, JsEventReceiver* widget) {
  CEF_REQUIRE_UI_THREAD();
  map_event_widgets_[event_name].push_back(widget);
}

void CefJsEventCenter::UnregistrEvent(const std::string& event_name, JsEventReceiver* widget) {
  CEF_REQUIRE_UI_THREAD();
  auto entry = map_event_widgets_.find(event_name);
  if (entry == map_event_widgets_.end()) {
    LOG(WARNING) << "not find event: \"" << event_name << "\" in map_event_widgets_";
    return;
  }
  auto it = std::find(entry->second.begin(), entry->second.end(), widget);
  if (it == entry->second.end()) {
    LOG(WARNING) << "not find event: \"" << event_name << "\" in widgets";
    return;
  }
  // Erases one entry; an emptied list stays in the map, and firing its event then reaches no host.
  entry->second.erase(it);
}

void CefJsEventCenter::FireEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments) {
  // A true result means the call was posted, and FireEvent runs again from the top on the UI
  // thread.
  if (utility::PostUnlessOn(TID_UI, &CefJsEventCenter::FireEvent, &utility::Singleton<CefJsEventCenter>::Instance(),
                            event_name, arguments))
    return;
  auto entry = map_event_widgets_.find(event_name);
  if (entry == map_event_widgets_.end())
    return;
  // A host may unregister while it handles the event; deliver to those registered when it was fired.
  const std::vector<JsEventReceiver*> widgets(entry->second.begin(), entry->second.end());
  // The copy still reaches a host that unregistered during this loop, so a host must not be
  // destroyed from within another's handler.
  for (JsEventReceiver* widget : widgets)
    widget->FireJsEvent(event_name, arguments);
}

void CefJsEventCenter::MakeEventPackage(CefRefPtr<CefListValue>& message_arguments, const CefString& event_name,
                                        const CefRefPtr<CefListValue>& arguments) {
  add_browser_event_protocol_values(message_arguments, event_name, arguments);
}

}  // namespace client_zell
