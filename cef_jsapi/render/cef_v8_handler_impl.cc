/*
 * Turns a JSON description into a tree of handler nodes, then hangs matching functions and objects
 * on a V8 object for the page to call. Loading must come before exposing, because ExposeSdk walks
 * the name sets and children that LoadSdkDescriptor fills. A later call from the page lands in
 * Execute on the node that owns the function, which looks the name up in its own part of the
 * description to choose between the local SDK and a router query. The static functions at the end
 * share two process-wide maps of page functions, keyed by browser and context, and do not touch
 * the tree.
 */
#include "cef_jsapi/render/cef_v8_handler_impl.h"

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "cef_jsapi/render/cef_message_router_renderer_side_impl.h"
#include "cef_jsapi/render/jsapi_sdk_description.h"
#include "cef_jsapi/render/vonmir_cef_v8_sync_sdk.h"
#include "utility/json_parse.h"

namespace client_zell {

namespace {

const char kUtf8Bom[] = "\xEF\xBB\xBF";

// Invalid UTF-8 comes back with U+FFFD in its place.
std::string RepairUtf8(const std::string& text) {
  std::wstring wide;
  base::UTF8ToWide(text.data(), text.size(), &wide);
  return base::WideToUTF8(wide);
}

}  // namespace

// Returning false leaves any property other than "name" unhandled by this accessor.
bool VonmirCefV8Accessor::Get(const CefString& name, const CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
                              CefString& exception) {
  if (name != CefString("name"))
    return false;
  retval = CefV8Value::CreateString(name_);
  return true;
}

// Only a string can replace the stored name; a null or non-string value leaves the old one in
// place.
bool VonmirCefV8Accessor::Set(const CefString& name, const CefRefPtr<CefV8Value> object,
                              const CefRefPtr<CefV8Value> value, CefString& exception) {
  if (name != CefString("name") || !value || !value->IsString())
    return false;
  name_ = value->GetStringValue();
  return true;
}

VonmirV8HandlerImpl::VonmirV8HandlerImpl(CefRefPtr<CefMessageRouterRendererSideImpl> router,
                                         const CefMessageRouterConfig& config)
    : router_(router), config_(config), is_root_(true), sdk_path_("vonmir") {
  sdk_doc_.SetObject();
  sync_sdk_ = new VonmirCefV8SyncSdk(this);
}

VonmirV8HandlerImpl::VonmirV8HandlerImpl(CefRefPtr<CefMessageRouterRendererSideImpl> router,
                                         const CefMessageRouterConfig& config, const std::string& name,
                                         VonmirV8HandlerImpl* parent)
    : router_(router), config_(config), is_root_(false), sdk_name_(name) {
  sdk_doc_.SetObject();
  sync_sdk_ = new VonmirCefV8SyncSdk(this);
  // The parent's path is already complete here, so nesting adds one segment per level: child "a"
  // of the root gets "vonmir.a", and its child "b" gets "vonmir.a.b".
  sdk_path_ = (parent ? parent->GetSdkJsonPath() : std::string()) + "." + sdk_name_;
}

VonmirV8HandlerImpl::~VonmirV8HandlerImpl() = default;

void VonmirV8HandlerImpl::LoadSdkDescriptor(CefRefPtr<CefBrowser> browser) {
  sdk_name_ = "vonmir";
  LoadSdkDescriptor(browser, __GetJsapiSdkDescriptionString());
}

void VonmirV8HandlerImpl::LoadSdkDescriptor(CefRefPtr<CefBrowser> browser, const std::string& text) {
  sdk_json_ = text;
  std::string json = text;
  if (json.compare(0, 3, kUtf8Bom) == 0)
    json.erase(0, 3);
  json = RepairUtf8(json);

  // The document must stay an object even when parsing fails, since Execute calls FindMember on
  // it. Parsing therefore goes into a local document that is swapped in only on success.
  sdk_doc_.SetObject();
  rapidjson::Document parsed;
  if (utility::ParseJson(json, parsed) != utility::JsonParseResult::kOk || !parsed.IsObject())
    return;
  sdk_doc_.Swap(parsed);

  for (auto member = sdk_doc_.MemberBegin(); member != sdk_doc_.MemberEnd(); ++member) {
    const std::string name(member->name.GetString(), member->name.GetStringLength());
    // An object value means a child SDK; any other value, whatever its type, means a function. For
    // {"open":"1","win":{"close":"0"}} this node gets function "open" and child "win", and the
    // child's own load then finds "close".
    if (!member->value.IsObject()) {
      api_names_.insert(name);
      continue;
    }
    child_names_.insert(name);
    CefRefPtr<VonmirV8HandlerImpl> child = new VonmirV8HandlerImpl(router_, config_, name, this);
    // The child gets its subtree as text and parses it again, so it owns its document and does not
    // point into this node's allocator.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    member->value.Accept(writer);
    child->LoadSdkDescriptor(browser, std::string(buffer.GetString(), buffer.GetSize()));
    children_[name] = child;
  }
}

void VonmirV8HandlerImpl::ExposeSdk(CefRefPtr<CefV8Value> object) {
  // All functions of a node share this one handler; Execute tells them apart by the name V8 passes
  // back.
  for (const std::string& name : api_names_)
    object->SetValue(name, CefV8Value::CreateFunction(name, this), V8_PROPERTY_ATTRIBUTE_NONE);
  for (const std::string& name : child_names_) {
    auto child = children_.find(name);
    if (child == children_.end())
      continue;
    CefRefPtr<VonmirCefV8Accessor> accessor = new VonmirCefV8Accessor();
    CefString exception;
    // The name is stored before the object reaches the page, so the first read already finds it.
    accessor->Set("name", object, CefV8Value::CreateString(name), exception);
    CefRefPtr<CefV8Value> child_object = CefV8Value::CreateObject(accessor.get(), nullptr);
    // This overload binds "name" to the accessor; passing the accessor to CreateObject alone does
    // not define the property.
    child_object->SetValue("name", V8_ACCESS_CONTROL_DEFAULT, V8_PROPERTY_ATTRIBUTE_NONE);
    object->SetValue(name, child_object, V8_PROPERTY_ATTRIBUTE_NONE);
    child->second->ExposeSdk(child_object);
  }
}

bool VonmirV8HandlerImpl::Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                                  CefRefPtr<CefV8Value>& retval, CefString& exception) {
  const std::string api_name = name.ToString();
  const std::string full_name = sdk_path_ + "." + api_name;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  const int32_t context_id = GetIDForContext(context);

  // The key value only refers to the characters of api_name without copying them, so api_name has
  // to outlive the lookup.
  auto member = sdk_doc_.FindMember(rapidjson::Value(api_name.c_str(), api_name.size()));
  // Only the string "1" selects the local path. A number 1, any other string or an absent member
  // falls through to the browser query.
  const bool sync = member != sdk_doc_.MemberEnd() && member->value.IsString() &&
                    std::string(member->value.GetString(), member->value.GetStringLength()) == "1";
  if (sync) {
    LOG(INFO) << "[jsapi][info] render: \"" << full_name << "\" sync impl\r\n";
    return sync_sdk_->Execute(context_id, full_name, name, object, arguments, retval, exception);
  }

  CefRefPtr<CefV8Value> callback;
  // Only the last argument can be the callback; a function in an earlier position stays an
  // ordinary argument. Without one, the query is sent with a null callback.
  if (!arguments.empty() && arguments.back() && arguments.back()->IsFunction())
    callback = arguments.back();
  LOG(INFO) << "[jsapi][info] render: \"" << full_name << "\" async impl [send query to browser]\r\n";
  const int32_t request_id = router_->SendQuery(context->GetBrowser(), context->GetFrame(), context_id, sdk_path_,
                                                sdk_name_, api_name, arguments, callback);
  retval = CefV8Value::CreateInt(request_id);
  return true;
}

int32_t VonmirV8HandlerImpl::GetIDForContext(CefRefPtr<CefV8Context> context) {
  // The cache ignores `context` once filled, so a node must serve a single context. Zero is the
  // router's reserved id and marks the cache as empty.
  if (context_id_ != 0)
    return context_id_;
  // Each node caches separately, but asking the router before creating makes nodes of the same
  // context agree on one id. Passing false keeps the registration in place.
  int32_t id = router_->GetIDForContext(context, false);
  if (id == 0)
    id = router_->CreateIDForContext(context);
  context_id_ = id;
  return context_id_;
}

std::map<BrowserContextID, std::list<CefRefPtr<WebEventCallback>>>& VonmirV8HandlerImpl::browser_web_event_map() {
  // Allocated once and never freed, so no V8 references are released by static destructors at
  // process exit.
  static auto* map = new std::map<BrowserContextID, std::list<CefRefPtr<WebEventCallback>>>();
  return *map;
}

VonmirV8HandlerImpl::CallbackMap& VonmirV8HandlerImpl::browser_callback_map() {
  static auto* map = new CallbackMap();
  return *map;
}

void VonmirV8HandlerImpl::RegisterEvent(int32_t browser_id, int32_t context_id, CefRefPtr<WebEventCallback> callback) {
  browser_web_event_map()[BrowserContextID{browser_id, context_id}].push_back(callback);
}

void VonmirV8HandlerImpl::RegisterCallback(int32_t browser_id, int32_t context_id, const CefString& name,
                                           CefRefPtr<WebEventCallback> callback) {
  const auto key = std::make_pair(context_id, name);
  // Find returns a null reference when the key is absent, so the first registration wins and a
  // repeat is ignored.
  if (browser_callback_map().Find(browser_id, key))
    return;
  browser_callback_map().Add(browser_id, key, callback);
}

void VonmirV8HandlerImpl::EraseEvent(int32_t browser_id, int32_t context_id) {
  browser_web_event_map().erase(BrowserContextID{browser_id, context_id});
}

void VonmirV8HandlerImpl::EraseCallback(int32_t browser_id, int32_t context_id) {
  class Eraser : public CallbackMap::Visitor {
   public:
    explicit Eraser(int32_t context_id) : context_id_(context_id) {}
    // Marks entries of the wanted context for removal and returns true so that the walk goes on to
    // the rest. With keys (3, "a"), (4, "a") and (3, "b"), erasing context 3 leaves only (4, "a").
    bool OnNextInfo(int, std::pair<int32_t, CefString> id, CefRefPtr<WebEventCallback>, bool* remove) override {
      *remove = id.first == context_id_;
      return true;
    }

   private:
    const int32_t context_id_;
  } eraser(context_id);
  browser_callback_map().FindAll(browser_id, &eraser);
}

size_t VonmirV8HandlerImpl::CallbackCount(int32_t browser_id) {
  // Counts across all contexts of the browser, not just one.
  return browser_callback_map().size(browser_id);
}

void VonmirV8HandlerImpl::ExecuteEventCallback(int32_t browser_id, int32_t context_id, CefRefPtr<CefV8Context> context,
                                               const CefString& event_name, const CefV8ValueList& arguments) {
  auto found = browser_web_event_map().find(BrowserContextID{browser_id, context_id});
  if (found == browser_web_event_map().end()) {
    LOG(ERROR) << "[jsapi][error] not find event callback \"" << event_name.ToString() << "\"\r\n";
    return;
  }
  // A listener may register or erase while it runs; call the ones there were.
  const std::list<CefRefPtr<WebEventCallback>> listeners = found->second;
  for (const auto& listener : listeners) {
    if (!listener->function())
      continue;
    LOG(INFO) << "[jsapi][info] render: received event callback\"" << event_name.ToString() << "\" [successed]";
    // A null object makes the context's global object the receiver. The result is not examined, so
    // a listener that throws does not keep the later ones from running.
    listener->function()->ExecuteFunctionWithContext(context, nullptr, arguments);
  }
}

}  // namespace client_zell
