/*
 * Carries a page call from script to the browser process and its answers back. SendQuery stores a
 * RenderRequestInfo under the browser, context id and request id, then sends the query; a reply is
 * matched by the same ids. A success leaves the record in place for more answers, while a failure
 * or a cancel takes it out and frees it. contexts_ maps ids to script contexts until their
 * release, so a late reply finds nothing to call. NextBridgeId does not give out kReservedId,
 * which is left to mean no id or, in searches and cancels, all of them.
 */
#include "cef_jsapi/render/cef_message_router_renderer_side_impl.h"

#include "base/logging.h"
#include "cef_jsapi/cef_jsapi_protocol.h"
#include "cef_jsapi/render/cef_v8_handler_impl.h"
#include "cef_jsapi/render/cefvalue_to_v8value.h"
#include "cef_jsapi/render/rq_net.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace client_zell {

namespace {

// The browser side answers a query it cancels with these.
const int kCanceledCode = -1;
const char kCanceledMessage[] = "The query has been canceled";

// Finds entries of one context; with `remove` it takes them out and frees them.
class ContextVisitor : public CefBrowserInfoMap<std::pair<int32_t, int32_t>, RenderRequestInfo*>::Visitor {
 public:
  ContextVisitor(int32_t context_id, bool remove) : context_id_(context_id), remove_(remove) {}
  bool OnNextInfo(int browser_id, std::pair<int32_t, int32_t> id, RenderRequestInfo* info, bool* remove) override {
    // kReservedId as the wanted context matches every entry, so a caller that got it from a failed
    // context lookup must not pass it on.
    if (context_id_ != kReservedId && id.first != context_id_)
      return true;
    ++count;
    if (remove_) {
      *remove = true;
      // The record is freed here and the map drops its entry because of the remove flag, so the
      // pointer must not be read afterwards.
      delete info;
    }
    return true;
  }
  int count = 0;

 private:
  const int32_t context_id_;
  const bool remove_;
};

// Takes the entry out of the map without freeing it: the record passes to the caller of
// GetRenderRequestInfo, which must delete it.
class RemoveVisitor : public CefBrowserInfoMap<std::pair<int32_t, int32_t>, RenderRequestInfo*>::Visitor {
 public:
  bool OnNextInfo(int browser_id, std::pair<int32_t, int32_t> id, RenderRequestInfo* info, bool* remove) override {
    *remove = true;
    return true;
  }
};

}  // namespace

// Adds in unsigned arithmetic, where overflow is defined: 5 gives 6, 2147483647 gives -2147483648,
// and -1 would reach the reserved 0 and gives 1 instead.
int32_t NextBridgeId(int32_t last) {
  const int32_t next = static_cast<int32_t>(static_cast<uint32_t>(last) + 1u);
  return next == kReservedId ? 1 : next;
}

CefRefPtr<CefMessageRouterRendererSide> CefMessageRouterRendererSide::Create(const CefMessageRouterConfig& config) {
  if (config.jsapi_rpc_message_id.empty())
    return nullptr;
  return new CefMessageRouterRendererSideImpl(config);
}

CefMessageRouterRendererSideImpl::CefMessageRouterRendererSideImpl(const CefMessageRouterConfig& config)
    : config_(config) {}

CefMessageRouterRendererSideImpl::~CefMessageRouterRendererSideImpl() {
  pending_requests_.clear();
  contexts_.clear();
}

// An unknown context returns 0 early, because its lookup yields kReservedId, which the visitor
// would take as all contexts. With a null context that same value is wanted and counts everything
// for the browser, or for all browsers.
int CefMessageRouterRendererSideImpl::GetPendingCount(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context) {
  if (pending_requests_.empty())
    return 0;
  int32_t context_id = kReservedId;
  if (context) {
    context_id = GetIDForContext(context, false);
    if (context_id == kReservedId)
      return 0;
  }
  ContextVisitor visitor(context_id, false);
  if (browser)
    pending_requests_.FindAll(browser->GetIdentifier(), &visitor);
  else
    pending_requests_.FindAll(&visitor);
  return visitor.count;
}

// Builds the root object in the entered context, publishes it on the global object and lets the
// handler fill it, and only then runs the injected script, so the object is already there for it.
// A context that cannot be entered is left without either.
void CefMessageRouterRendererSideImpl::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                        CefRefPtr<CefV8Context> context) {
  if (!frame || !frame->IsMain())
    return;
  // Values are made in the entered context.
  if (!context->Enter())
    return;
  CefRefPtr<CefV8Value> global = context->GetGlobal();
  CefRefPtr<VonmirCefV8Accessor> accessor = new VonmirCefV8Accessor();
  CefString exception;
  accessor->Set("name", global, CefV8Value::CreateString("vonmir"), exception);
  CefRefPtr<CefV8Value> root = CefV8Value::CreateObject(accessor.get(), nullptr);
  // The accessor answers only for members declared as its own.
  root->SetValue("name", V8_ACCESS_CONTROL_DEFAULT, V8_PROPERTY_ATTRIBUTE_NONE);
  global->SetValue("vonmir", root, V8_PROPERTY_ATTRIBUTE_NONE);

  CefRefPtr<VonmirV8HandlerImpl> handler = new VonmirV8HandlerImpl(this, config_);
  handler->LoadSdkDescriptor(browser);
  handler->ExposeSdk(root);
  context->Exit();

  frame->ExecuteJavaScript(CEF_V8_OPENAPI_INJECTION_CODE, frame->GetURL(), 0);
}

void CefMessageRouterRendererSideImpl::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                         CefRefPtr<CefV8Context> context) {
  const int32_t context_id = GetIDForContext(context, true);
  // Without this check a context that never got an id would pass kReservedId to SendCancel and
  // drop the calls of every context in the browser.
  if (context_id != kReservedId)
    SendCancel(browser, frame, context_id, kReservedId);
  VonmirV8HandlerImpl::EraseEvent(browser->GetIdentifier(), context_id);
  VonmirV8HandlerImpl::EraseCallback(browser->GetIdentifier(), context_id);
  rqnet_addon::RqNet::OnContextReleased(browser, context);
}

bool CefMessageRouterRendererSideImpl::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                                CefRefPtr<CefFrame> frame, CefProcessId source_process,
                                                                CefRefPtr<CefProcessMessage> message) {
  const CefString name = message->GetName();
  if (name == config_.jsapi_rpc_message_id)
    return OnProcessRpcMessageReceived(browser, frame, source_process, message->GetArgumentList());
  if (name == config_.jsapi_event_message_id)
    return OnProcessEventMessageReceived(browser, frame, source_process, message->GetArgumentList());
  return false;
}

// Compares with IsSame, because two references can stand for the same script context without being
// the same pointer. Returns kReservedId when none matches.
int32_t CefMessageRouterRendererSideImpl::GetIDForContext(CefRefPtr<CefV8Context> context, bool remove) {
  for (auto it = contexts_.begin(); it != contexts_.end(); ++it) {
    if (it->second->IsSame(context)) {
      const int32_t id = it->first;
      if (remove)
        contexts_.erase(it);
      return id;
    }
  }
  return kReservedId;
}

// Gives a new id on every call without looking for an existing one, so a caller has to try
// GetIDForContext first.
int32_t CefMessageRouterRendererSideImpl::CreateIDForContext(CefRefPtr<CefV8Context> context) {
  next_context_id_ = NextBridgeId(next_context_id_);
  contexts_.insert(std::make_pair(next_context_id_, context));
  return next_context_id_;
}

CefRefPtr<CefV8Context> CefMessageRouterRendererSideImpl::GetContextByID(int32_t context_id) {
  auto it = contexts_.find(context_id);
  return it == contexts_.end() ? nullptr : it->second;
}

int32_t CefMessageRouterRendererSideImpl::SendQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                    int32_t context_id, const std::string& sdk_path,
                                                    const std::string& sdk_name, const std::string& api_name,
                                                    const CefV8ValueList& arguments, CefRefPtr<CefV8Value> callback) {
  next_request_id_ = NextBridgeId(next_request_id_);
  const int32_t request_id = next_request_id_;
  RenderRequestInfo* info = new RenderRequestInfo();
  info->request_id = request_id;
  info->sdk_path = sdk_path;
  info->sdk_name = sdk_name;
  info->api_name = api_name;
  info->callback = callback;
  // Recorded before the message goes out, so that the reply finds its record waiting.
  pending_requests_.Add(browser->GetIdentifier(), std::make_pair(context_id, request_id), info);

  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(config_.jsapi_rpc_message_id);
  CefRefPtr<CefListValue> items = message->GetArgumentList();
  add_cef_protocol_values(items, context_id, request_id);
  add_render_vonmir_protocol_values(items, sdk_name, api_name);
  // When there is a callback it is also the last entry of the arguments; it is left out of the
  // message and stays in the record on this side.
  add_render_argument_values(items, arguments, callback != nullptr);
  frame->SendProcessMessage(PID_BROWSER, message);
  return request_id;
}

// Drops the records first and tells the browser process second, without calling the page's
// callbacks. With kReservedId as the request id it takes all calls of the context. When nothing
// was pending, as after a failure already ended the call, it returns false and sends nothing.
bool CefMessageRouterRendererSideImpl::SendCancel(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                  int32_t context_id, int32_t request_id) {
  const int browser_id = browser->GetIdentifier();
  if (request_id != kReservedId) {
    bool removed = false;
    RenderRequestInfo* info = GetRenderRequestInfo(browser_id, context_id, request_id, true, &removed);
    if (!info)
      return false;
    delete info;
  } else {
    ContextVisitor visitor(context_id, true);
    pending_requests_.FindAll(browser_id, &visitor);
    if (visitor.count == 0)
      return false;
  }
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(config_.jsapi_rpc_message_cancel_id);
  add_cef_protocol_values(message->GetArgumentList(), context_id, request_id);
  frame->SendProcessMessage(PID_BROWSER, message);
  return true;
}

// With always_remove set the entry leaves the map and the caller owns the record; otherwise the
// map keeps it and the pointer is only borrowed. For unknown ids it returns null and leaves
// removed untouched.
RenderRequestInfo* CefMessageRouterRendererSideImpl::GetRenderRequestInfo(int browser_id, int32_t context_id,
                                                                          int32_t request_id, bool always_remove,
                                                                          bool* removed) {
  RemoveVisitor visitor;
  RenderRequestInfo* info =
      pending_requests_.Find(browser_id, std::make_pair(context_id, request_id), always_remove ? &visitor : nullptr);
  if (info)
    *removed = always_remove;
  return info;
}

void CefMessageRouterRendererSideImpl::ExecuteSuccessCallback(int browser_id, int32_t context_id, int32_t request_id,
                                                              CefRefPtr<CefListValue> result_list) {
  bool removed = false;
  // Looked up without removal, since a query may succeed many times; the record goes with the
  // failure or a cancel.
  RenderRequestInfo* info = GetRenderRequestInfo(browser_id, context_id, request_id, false, &removed);
  if (!info)
    return;
  LOG(INFO) << "[jsapi][info] render: \"" << info->sdk_path.ToString() << "." << info->api_name.ToString()
            << "\" received callback [successed]";
  CefRefPtr<CefV8Context> context = GetContextByID(context_id);
  if (!context || !info->callback)
    return;
  // The callback may release the context; keep what the call needs.
  CefRefPtr<CefV8Value> callback = info->callback;
  if (!context->Enter())
    return;
  CefV8ValueList arguments;
  const size_t size = result_list ? result_list->GetSize() : 0;
  // Conversion creates script values, so it happens between Enter and Exit. Each result item
  // becomes one argument: the list a, b calls the function with two.
  for (size_t i = 0; i < size; ++i)
    arguments.push_back(CefValueToCefV8Value(result_list->GetValue(i)));
  callback->ExecuteFunction(nullptr, arguments);
  context->Exit();
}

// Ends the query. The record is removed before the page hears of it, so a second failure finds
// nothing, and the unique_ptr frees it on every return, also when there is no callback or no
// context.
void CefMessageRouterRendererSideImpl::ExecuteFailureCallback(int browser_id, int32_t context_id, int32_t request_id,
                                                              int error_code, const CefString& error_message) {
  bool removed = false;
  std::unique_ptr<RenderRequestInfo> info(GetRenderRequestInfo(browser_id, context_id, request_id, true, &removed));
  if (!info)
    return;
  const std::string line = " ExecuteFailureCallback [jsapi][error] render: " + info->sdk_path.ToString() + "." +
                           info->api_name.ToString() + " received callback [failure]\r\n";
  // A query the browser side cancels (its page closing, the client stopping) ends as expected: no error.
  if (error_code == kCanceledCode && error_message.ToString() == kCanceledMessage)
    LOG(INFO) << line;
  else
    LOG(ERROR) << line;
  CefRefPtr<CefV8Context> context = GetContextByID(context_id);
  if (!context || !info->callback || !context->Enter())
    return;
  // The page function gets an error object first and an empty object second: a failure with 7 and
  // "bad" arrives as code 7 and msg "bad".
  CefRefPtr<CefV8Value> error = CefV8Value::CreateObject(nullptr, nullptr);
  error->SetValue("code", CefV8Value::CreateInt(error_code), V8_PROPERTY_ATTRIBUTE_READONLY);
  error->SetValue("msg", CefV8Value::CreateString(error_message), V8_PROPERTY_ATTRIBUTE_READONLY);
  CefV8ValueList arguments{error, CefV8Value::CreateObject(nullptr, nullptr)};
  info->callback->ExecuteFunction(nullptr, arguments);
  context->Exit();
}

// Returns true even for a reply it cannot read, because the name already showed it to be the
// bridge's; such a reply is dropped and calls nothing.
bool CefMessageRouterRendererSideImpl::OnProcessRpcMessageReceived(CefRefPtr<CefBrowser> browser,
                                                                   CefRefPtr<CefFrame> frame,
                                                                   CefProcessId source_process,
                                                                   CefRefPtr<CefListValue> arguments) {
  int context_id = kReservedId;
  int request_id = kReservedId;
  if (!get_cef_protocol_values(arguments, context_id, request_id))
    return true;
  bool success = false;
  CefRefPtr<CefListValue> result;
  if (!get_browser_vonmir_protocol_values(arguments, success, result) || !result)
    return true;
  const int browser_id = browser->GetIdentifier();
  if (success) {
    ExecuteSuccessCallback(browser_id, context_id, request_id, result);
    return true;
  }
  // Code and message are read now and copied into the task, which runs after this handler has
  // returned; the reference in self keeps the router alive until then. Successes run at once, so
  // one that arrived before the failure is still delivered before it.
  const int code = result->GetInt(0);
  const CefString message = result->GetString(1);
  CefRefPtr<CefMessageRouterRendererSideImpl> self(this);
  CefPostTask(TID_RENDERER, cef_base::Closure([self, browser_id, context_id, request_id, code, message] {
                self->ExecuteFailureCallback(browser_id, context_id, request_id, code, message);
              }));
  return true;
}

bool CefMessageRouterRendererSideImpl::OnProcessEventMessageReceived(CefRefPtr<CefBrowser> browser,
                                                                     CefRefPtr<CefFrame> frame,
                                                                     CefProcessId source_process,
                                                                     CefRefPtr<CefListValue> arguments) {
  CefString event_name;
  CefRefPtr<CefListValue> values;
  if (!get_browser_event_protocol_values(arguments, event_name, values))
    return false;
  // The event goes to the page of the main frame, whichever frame it came for.
  CefRefPtr<CefFrame> main_frame = browser->GetMainFrame();
  CefRefPtr<CefV8Context> context = main_frame ? main_frame->GetV8Context() : nullptr;
  if (!context || !context->Enter())
    return false;
  // The event name is the first argument and the values follow, so an event with the values 1 and
  // 2 is passed on with three arguments.
  CefV8ValueList event_arguments{CefV8Value::CreateString(event_name)};
  const size_t size = values ? values->GetSize() : 0;
  for (size_t i = 0; i < size; ++i)
    event_arguments.push_back(CefValueToCefV8Value(values->GetValue(i)));
  // The context is needed only to create the values; it is left again before ExecuteEventCallback,
  // which is handed the context itself.
  context->Exit();
  const int32_t context_id = GetIDForContext(context, false);
  VonmirV8HandlerImpl::ExecuteEventCallback(browser->GetIdentifier(), context_id, context, event_name, event_arguments);
  return true;
}

}  // namespace client_zell
