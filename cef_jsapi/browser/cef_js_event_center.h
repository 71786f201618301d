// Page events: pages register for event names through their host, and any code on any thread fires an event
// by name with an argument list; the centre hands it, on the UI thread, to every host registered for the
// name, in registration order.
#ifndef CEF_JSAPI_BROWSER_CEF_JS_EVENT_CENTER_H_
#define CEF_JSAPI_BROWSER_CEF_JS_EVENT_CENTER_H_

#include <list>
#include <string>
#include <unordered_map>

#include "include/cef_values.h"
#include "utility/singleton.h"

namespace client_zell {

// A page host as the centre sees it (the page widget derives from it): it sends one named event to its page,
// as an event message filled by CefJsEventCenter::MakeEventPackage. UI thread.
class JsEventReceiver {
 public:
  virtual void FireJsEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments) = 0;

 protected:
  virtual ~JsEventReceiver() = default;
};

// UI thread only, except FireEvent. The centre neither owns the hosts nor counts references on them: a host
// removes itself before it goes away.
class CefJsEventCenter : public utility::Singleton<CefJsEventCenter> {
 public:
  // No check for duplicates: a host registered twice receives each event twice.
  void RegistrEvent(const std::string& event_name, JsEventReceiver* widget);
  // Removes the first registration of the host for the name.
  void UnregistrEvent(const std::string& event_name, JsEventReceiver* widget);
  // Any thread; off the UI thread the call moves there with the same list, which the caller must leave alone
  // from then on.
  void FireEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments);

  // Fills an event message's argument list: item 0 the name, item 1 a copy of `arguments`.
  static void MakeEventPackage(CefRefPtr<CefListValue>& message_arguments, const CefString& event_name,
                               const CefRefPtr<CefListValue>& arguments);

 private:
  std::unordered_map<std::string, std::list<JsEventReceiver*>> map_event_widgets_;
};

}  // namespace client_zell

#endif  // CEF_JSAPI_BROWSER_CEF_JS_EVENT_CENTER_H_
