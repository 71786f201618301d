/*
 * Carries a page's request to the browser process and its answer back to the page's callback. RPC
 * stores the callback with its context under a new id, then sends; OnNetAction picks the channel
 * for the answer's browser, and OnRPCResult looks the id up, removes the request and runs the
 * callback inside the stored context. Releasing a context drops whatever it still waits for. The
 * channel map and the pending requests are shared without a lock, which is why calls must stay on
 * the render thread.
 */
#include "cef_jsapi/render/rq_net.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "base/guid.h"
#include "include/cef_process_message.h"

namespace rqnet_addon {

const char kNetAction[] = "ClientRenderer.NetAction";

namespace {

const char kInvalidParameters[] = "Invalid function parameters";

// Unique ids when the GUID generator has nothing.
std::string FallbackId() {
  // Incremented before use, so two ids made within the same microsecond still differ.
  static int counter = 0;
  char buffer[64];
  snprintf(buffer, sizeof(buffer), "%lu%d%d", static_cast<unsigned long>(TickCount()), static_cast<int>(getpid()),
           ++counter);
  return buffer;
}

}  // namespace

int64_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened to 64 bits before multiplying; 2 s and 500000 ns give 2000500.
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::map<std::string, std::unique_ptr<RqNet>>& RqNet::netHandlers() {
  // Left at exit: channels hold script objects whose engines are gone by then.
  static auto* handlers = new std::map<std::string, std::unique_ptr<RqNet>>();
  return *handlers;
}

std::string RqNet::ChannelKey(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefFrame> main_frame = browser->GetMainFrame();
  char key[40];
  // An int, the underscore and a 64-bit long need at most 32 characters and the terminator, so 40
  // bytes hold any key. A browser without a main frame gets 0 as its second part.
  snprintf(key, sizeof(key), "%d_%ld", browser->GetIdentifier(),
           static_cast<long>(main_frame ? main_frame->GetIdentifier() : 0));
  return key;
}

RqNet* RqNet::Channel(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  // operator[] inserts an empty pointer for a new key, which the next step fills. The browser and
  // frame of the first call are kept; later calls with the same key get that channel and their own
  // frame is not used.
  std::unique_ptr<RqNet>& channel = netHandlers()[ChannelKey(browser)];
  if (!channel)
    channel.reset(new RqNet(browser, frame));
  return channel.get();
}

CefString RqNet::CreateUniqueUUID() {
  std::string id;
  // Only the separators and braces go, so the digits keep their order.
  for (char c : base::GenerateGUID())
    if (c != '-' && c != '{' && c != '}')
      id += c;
  return id.empty() ? FallbackId() : id;
}

void RqNet::RPC(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                CefString& exception) {
  // The count must be exactly four; a missing callback is refused like a wrong type, before
  // anything is stored or sent.
  if (arguments.size() != 4 || !arguments[0]->IsString() || !arguments[1]->IsObject() || !arguments[2]->IsString() ||
      !arguments[3]->IsFunction()) {
    exception = kInvalidParameters;
    return;
  }
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  // The context is kept with the function because the answer arrives outside any script call, and
  // the callback can run only after its context is entered.
  auto waiting = std::make_shared<NetHandlerFunc>();
  waiting->context_ = context;
  waiting->function_ = arguments[3];
  RqNet* channel = Channel(context->GetBrowser(), context->GetFrame());
  const CefString id = CreateUniqueUUID();
  // Stored before the message leaves, so that an answer always finds its request. The list under
  // an id holds this one entry.
  channel->pending_[id.ToString()] = {waiting};

  CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
  std::vector<CefString> keys;
  arguments[1]->GetKeys(keys);
  for (const CefString& key : keys) {
    CefRefPtr<CefV8Value> value = arguments[1]->GetValue(key);
    // Values that are not strings are left out without an error: {a: "x", b: 2} sends only a.
    if (value && value->IsString())
      params->SetString(key, value->GetStringValue());
  }
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0, id);
  list->SetString(1, arguments[0]->GetStringValue());
  list->SetDictionary(2, params);
  list->SetString(3, arguments[2]->GetStringValue());
  channel->SendNetAction("rpc", list);
}

void RqNet::SendNetAction(const CefString& action, CefRefPtr<CefListValue> list) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kNetAction);
  message->GetArgumentList()->SetString(0, action);
  message->GetArgumentList()->SetList(1, list);
  frame_->SendProcessMessage(PID_BROWSER, message);
}

void RqNet::OnNetAction(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefListValue> arguments) {
  if (!arguments || arguments->GetSize() < 2)
    return;
  RqNet* channel = Channel(browser, frame);
  // Other actions are ignored.
  if (arguments->GetString(0) == CefString("rpc_result"))
    channel->OnRPCResult(arguments->GetList(1));
}

void RqNet::OnRPCResult(CefRefPtr<CefListValue> list) {
  if (!list || list->GetSize() < 3)
    return;
  auto found = pending_.find(list->GetString(0).ToString());
  // An unknown id is an answer to a request already answered or dropped with its context.
  if (found == pending_.end() || found->second.empty())
    return;
  std::shared_ptr<NetHandlerFunc> waiting = found->second.front();
  // Removed before the callback runs, since the callback may call RPC again and change the map;
  // the shared pointer keeps the entry alive meanwhile. It also stays removed if the context can't
  // be entered below.
  pending_.erase(found);

  CefRefPtr<CefV8Context> context = waiting->context_;
  if (!waiting->function_ || !context || !context->Enter())
    return;
  CefV8ValueList results;
  // The type of the second item decides the outcome. (id, null, "ok") calls back with (null,
  // "ok"); anything else there becomes the code of a single error object.
  if (list->GetType(1) == VTYPE_NULL) {
    results = {CefV8Value::CreateNull(), CefV8Value::CreateString(list->GetString(2))};
  } else {
    CefRefPtr<CefV8Value> error = CefV8Value::CreateObject(nullptr, nullptr);
    error->SetValue("code", CefV8Value::CreateString(list->GetString(1)), V8_PROPERTY_ATTRIBUTE_READONLY);
    error->SetValue("message", CefV8Value::CreateString(list->GetString(2)), V8_PROPERTY_ATTRIBUTE_READONLY);
    error->SetValue("status", CefV8Value::CreateInt(list->GetInt(3)), V8_PROPERTY_ATTRIBUTE_READONLY);
    results = {error};
  }
  // A null object makes the global object the receiver.
  waiting->function_->ExecuteFunction(nullptr, results);
  context->Exit();
}

void RqNet::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context) {
  auto channel = netHandlers().find(ChannelKey(browser));
  if (channel == netHandlers().end())
    return;
  auto& pending = channel->second->pending_;
  for (auto it = pending.begin(); it != pending.end();) {
    // Looking at the front is enough, as RPC stores one entry per id. IsSame compares the
    // underlying contexts, because two references to one context may be different wrappers.
    const bool gone =
        !it->second.empty() && it->second.front()->context_ && it->second.front()->context_->IsSame(context);
    it = gone ? pending.erase(it) : std::next(it);
  }
}

size_t RqNet::PendingCount(CefRefPtr<CefBrowser> browser) {
  // Looked up with find, so that counting never creates a channel.
  auto channel = netHandlers().find(ChannelKey(browser));
  return channel == netHandlers().end() ? 0 : channel->second->pending_.size();
}

}  // namespace rqnet_addon
