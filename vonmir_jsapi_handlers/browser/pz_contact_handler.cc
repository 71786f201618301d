/*
 * Serves directory pages by handing their parsed parameters to the contact controller and passing
 * the reply body back as it came. A pass-through member first makes its pair of answers with
 * Answering, then parses the arguments with PageParameters and starts the controller's operation;
 * the page is answered when one of the two functions runs. The remaining members work without that
 * pair: they post a host event, read a resource file, ask for unread counts or hide a
 * conversation. The handler keeps no state of its own, so what must outlive a call is captured by
 * value in the answers.
 */
#include "vonmir_jsapi_handlers/browser/pz_contact_handler.h"

#include <memory>
#include <utility>

#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/current_user.h"
#include "biz/contact/kpw_contact_controller.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_conversation_util.h"
#include "biz/im/message_box/message_box_manager.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"
#include "vonmir_jsapi_handlers/browser/pz_parse_helper.h"

namespace client_zell {
namespace jsapi_handler {

const std::string PzContactHandler::cef_declare_sdk_name_ = "pzContact";
bool PzContactHandler::registed_jsapi_sdk_item_description = false;

namespace {

using biz::CKPWContactController;
using Parameters = pvxv::CPZParseHelper::ArgsPtr_t;

// The services this family calls exist before the first query.
const bool kServicesMade = [] {
  // These calls run while the file's namespace-scope variables are initialised. Nothing they do
  // may lean on globals of other source files, because the order of initialisation between files
  // is not fixed.
  CKPWContactController::Instance();
  biz::CurrentUser::Instance();
  biz::IMConversation::Instance();
  biz::MessageBoxManager::Instance();
  return true;
}();

// The page's parameters as far as they parse: a malformed argument leaves the map empty, and the call goes on.
Parameters PageParameters(CefRefPtr<CefListValue> arguments) {
  // The map is made before parsing so that it exists even when nothing parses: FirstValue and
  // OnShowPerson dereference the pointer without testing it.
  Parameters parameters = std::make_shared<Parameters::element_type>();
  pvxv::CPZParseHelper::ParseParam(arguments, parameters);
  return parameters;
}

// A key maps to a list of values, and only the first is used: a list of "7" and "8" gives "7". A
// missing key and an empty list both give empty text, so callers cannot tell them apart from a
// value that is itself empty. The empty() test must come before front(), which is undefined on an
// empty list.
std::string FirstValue(const Parameters& parameters, const char* key) {
  auto entry = parameters->find(key);
  return entry == parameters->end() || entry->second.empty() ? std::string() : entry->second.front();
}

// The page's answer when the controller ends the call `name`. Reply bodies carry phone numbers: the log holds
// their size only.
struct Completion {
  // Runs when a reply came back, whatever its status number says.
  CKPWContactController::ResultFunc_t on_result;
  // Runs when the request itself failed; the page then gets the error's code and reason.
  CKPWContactController::FailureFunc_t on_failure;
};
// Logs the call at once, then returns two functions that may run long after the member has
// returned. Both therefore capture the name and the callback by value; the callback's reference
// keeps it alive until the functions are gone. A reference capture would dangle.
Completion Answering(const std::string& name, CefRefPtr<BaseHandler::Callback> callback) {
  LOG(INFO) << "[KPW - Contact] Call " << name;
  // The unnamed status number is dropped, so a reply that reports an error in its body still
  // reaches the page as a success carrying that body.
  return {[callback, name](int, const std::string& body) {
            LOG(INFO) << "[KPW - Contact] " << name << " reply: " << body.size() << " bytes";
            BaseHandler::CallbackSucessResult(callback, body);
          },
          [callback, name](const biz::ErrorResult& error) {
            LOG(ERROR) << "[KPW - Contact] " << name << " failed: " << error.debugString();
            BaseHandler::CallbackErrorResult(callback, error.code(), error.reason());
          }};
}

}  // namespace

const PzContactHandler::Table& PzContactHandler::Apis() {
  typedef PzContactHandler F;
  // The names are what pages call and must keep their spelling, "getDeparments" included. "test"
  // is listed with no member behind it. A new entry needs an ApiMember in the header and a
  // definition here.
  static const Table apis = {
      {"test", Described::kAsync, "value", nullptr},
      {"getMyInfo", Described::kAsync, "value", &F::OnGetMyInfo},
      {"getUnit", Described::kAsync, "value", &F::OnGetUnit},
      {"getDeparments", Described::kAsync, "value", &F::OnGetDeparments},
      {"getPersons", Described::kAsync, "value", &F::OnGetPersons},
      {"getExternalUnit", Described::kAsync, "value", &F::OnGetExternalUnit},
      {"showPerson", Described::kAsync, "value", &F::OnShowPerson},
      {"getConvMediaIdList", Described::kAsync, "value", &F::OnGetConvMediaIdList},
      {"getMyGroupConv", Described::kAsync, "value", &F::OnGetMyGroupConv},
      {"getDivisions", Described::kAsync, "value", &F::OnGetDivisions},
      {"getDivisionLine", Described::kAsync, "value", &F::OnGetDivisionLine},
      {"getBusinessStrips", Described::kAsync, "value", &F::OnGetBusinessStrips},
      {"getBusinessStripLine", Described::kAsync, "value", &F::OnGetBusinessStripLine},
      {"getOrganizations", Described::kAsync, "value", &F::OnGetOrganizations},
      {"requestCalendarUnreadCount", Described::kAsync, "value", &F::OnRequestCalendarUnreadCount},
      {"removeFriend", Described::kAsync, "value", &F::OnRemoveFriend},
  };
  return apis;
}

// The parse result is not looked at: the server judges what the page sent.
#define VONMIR_PZ_CONTACT_PASS_THROUGH(Member, Operation)                                                        \
  bool PzContactHandler::Member(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,                             \
                                CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {               \
    CEF_REQUIRE_UI_THREAD();                                                                                     \
    const Completion answer = Answering(#Operation, callback);                                                   \
    CKPWContactController::Instance().Operation(PageParameters(arguments), answer.on_result, answer.on_failure); \
    return true;                                                                                                 \
  }

// The first name is the member, the second the controller's operation, which also serves as the
// name in the log. The two agree apart from "On" except in the last line: a getOrganizations call
// is logged as ListOrganizationsByCodes.
VONMIR_PZ_CONTACT_PASS_THROUGH(OnGetMyInfo, GetMyInfo)
VONMIR_PZ_CONTACT_PASS_THROUGH(OnGetUnit, GetUnit)
VONMIR_PZ_CONTACT_PASS_THROUGH(OnGetDeparments, GetDeparments)
VONMIR_PZ_CONTACT_PASS_THROUGH(OnGetPersons, GetPersons)
VONMIR_PZ_CONTACT_PASS_THROUGH(OnGetExternalUnit, GetExternalUnit)
VONMIR_PZ_CONTACT_PASS_THROUGH(OnGetDivisions, GetDivisions)
VONMIR_PZ_CONTACT_PASS_THROUGH(OnGetDivisionLine, GetDivisionLine)
VONMIR_PZ_CONTACT_PASS_THROUGH(OnGetBusinessStrips, GetBusinessStrips)
VONMIR_PZ_CONTACT_PASS_THROUGH(OnGetBusinessStripLine, GetBusinessStripLine)
VONMIR_PZ_CONTACT_PASS_THROUGH(OnGetOrganizations, ListOrganizationsByCodes)

#undef VONMIR_PZ_CONTACT_PASS_THROUGH

bool PzContactHandler::OnShowPerson(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                    CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  CEF_REQUIRE_UI_THREAD();
  const Parameters parameters = PageParameters(arguments);
  CefRefPtr<CefDictionaryValue> person = CefDictionaryValue::Create();
  // The host's event uses other key names than the page: accountId becomes uid, for example. A
  // parameter the page left out is still sent, as empty text, so the host finds these three keys
  // in every event.
  person->SetString("uid", FirstValue(parameters, "accountId"));
  person->SetString("tenant_id", FirstValue(parameters, "tenantId"));
  person->SetString("apply_id", FirstValue(parameters, "applyId"));
  // Any value counts, "false" too: only a member that left nothing in the map does not.
  auto from_contact = parameters->find("isFromNewContact");
  person->SetBool("is_from_contact", from_contact != parameters->end() && !from_contact->second.empty());
  PostPageHostEvent(browser, "show_profile", person);
  return true;
}

bool PzContactHandler::OnGetConvMediaIdList(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                            CefRefPtr<CefListValue>, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  LOG(INFO) << "[KPW - Contact] Call GetConvMediaIdList";
  // Nothing is cached: the file is read again at each call. A read that fails midway can leave
  // part of the file in the text, which is why failure clears it before the answer.
  std::string text;
  // The page reads the file itself; one it cannot read is an empty text.
  if (!base::ReadFileToString(biz::AppContext::Instance().app_resources_path().Append("groupIcon.json"), &text))
    text.clear();
  CallbackSucessResult(callback, text);
  return true;
}

bool PzContactHandler::OnGetMyGroupConv(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
                                        CefRefPtr<Callback> callback) {
  // Answers at once with no value; the arguments are not read and no service is asked.
  CallbackSucessResult(callback);
  return true;
}

bool PzContactHandler::OnRequestCalendarUnreadCount(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                                    CefRefPtr<CefListValue>, CefRefPtr<Callback>) {
  CEF_REQUIRE_UI_THREAD();
  // Only starts the query for the counts. The callback is left unnamed because nothing is sent
  // back through it.
  biz::MessageBoxManager::Instance().GetUnreadCounts();
  return true;
}

bool PzContactHandler::OnRemoveFriend(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                      CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  LOG(INFO) << "Call RemoveFriend";
  if (!arguments || !arguments->IsValid() || arguments->GetSize() != 1)
    return true;
  // The id must come as text, since a JavaScript number cannot hold every 64-bit integer exactly.
  // Any other type becomes empty text, which the conversion below rejects.
  const std::string text = arguments->GetType(0) == VTYPE_STRING ? arguments->GetString(0).ToString() : "";
  int64_t uid = 0;
  // The conversion takes the whole text or fails: "42" gives 42, while "42x", " 42" and
  // "9223372036854775808", one past the largest value, are rejected. The uid must not be used
  // after a failure, as it may have been written to.
  if (!base::StringToInt64(text, &uid)) {
    LOG(INFO) << "get uid int64 error: " << text;
    return true;
  }
  // Hidden for this user only, later on the file thread; the contact relation itself stays.
  biz::IMConversation::Instance().RemoveConversation(biz::makeCid(biz::CurrentUser::GetOpenId(), uid), nullptr,
                                                     nullptr);
  // The removal is carried out later, so this success tells the page that the request was taken,
  // not that the conversation is already gone.
  CallbackSucessResult(callback);
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
