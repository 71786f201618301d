/*
 * Turns a page's search call into one directory request and passes the reply on through the page's
 * callback. Both searches parse the argument into a shared parameter map on the UI thread, add the
 * tenant where the map has none, then give the contact controller one callback for success and one
 * for failure. Contact search does the last two steps in a file-thread task, organisation search
 * does them in place. Parameters that do not parse return false before anything starts, with the
 * callback unused.
 */
#include "vonmir_jsapi_handlers/browser/pz_search_handler.h"

#include <memory>
#include <vector>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/current_user.h"
#include "biz/contact/kpw_contact_controller.h"
#include "biz/login/kpw_auth_manager.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_jsapi_handlers/browser/pz_parse_helper.h"

namespace client_zell {
namespace jsapi_handler {

const std::string PzSearchHandler::cef_declare_sdk_name_ = "pzSearch";
bool PzSearchHandler::registed_jsapi_sdk_item_description = false;

namespace {

using biz::CKPWContactController;
using Parameters = pvxv::CPZParseHelper::ArgsPtr_t;

// The services this family calls exist before the first query.
const bool kServicesMade = [] {
  CKPWContactController::Instance();
  biz::CurrentUser::Instance();
  biz::KPWAuthManager::Instance();
  return true;
}();

// The page's own "tenantId" stays.
void AddTenant(const Parameters& parameters, int64_t tenant_id) {
  // Null or [] as the page's "tenantId" puts no entry in the map, so the user's tenant still goes
  // in; [null] leaves an empty list under the key, and emplace then changes nothing.
  parameters->emplace("tenantId", std::vector<std::string>{std::to_string(tenant_id)});
}

void AnswerFailure(const CefRefPtr<BaseHandler::Callback>& callback, const biz::ErrorResult& error) {
  BaseHandler::CallbackErrorResult(callback, error.code(), error.reason());
}

}  // namespace

const PzSearchHandler::Table& PzSearchHandler::Apis() {
  typedef PzSearchHandler F;
  static const Table apis = {
      {"searchContact", Described::kAsync, "value", &F::OnSearchContact},
      {"searchGroup", Described::kAsync, "value", &F::OnSearchGroup},
      {"searchOrganization", Described::kAsync, "value", &F::OnSearchOrganization},
  };
  return apis;
}

bool PzSearchHandler::OnSearchContact(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                      CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  Parameters parameters = std::make_shared<Parameters::element_type>();
  // Refused as the organisation search is, so that the page gets its one answer.
  if (!pvxv::CPZParseHelper::ParseParam(arguments, parameters))
    return false;
  // The task shares the map through the captured pointer. It needs no lock, because this function
  // does not touch the map again once the task is posted.
  CefPostTask(TID_FILE_BACKGROUND, [parameters, callback] {
    AddTenant(parameters, biz::KPWAuthManager::Instance().GetTenantId());
    CKPWContactController::Instance().SearchContact(
        parameters,
        [callback](int, const std::string& body) {
          // Replies name people with their phone numbers: the log holds their size only.
          LOG(INFO) << "[KPW - Contact] SearchContact Input: " << body.size() << " bytes";
          CallbackSucessResult(callback, body);
        },
        [callback](const biz::ErrorResult& error) { AnswerFailure(callback, error); });
  });
  return true;
}

VONMIR_JSAPI_REFUSED(PzSearchHandler, OnSearchGroup)

bool PzSearchHandler::OnSearchOrganization(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                           CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  Parameters parameters = std::make_shared<Parameters::element_type>();
  if (!pvxv::CPZParseHelper::ParseParam(arguments, parameters))
    return false;
  AddTenant(parameters, biz::CurrentUser::GetTenantId());
  CKPWContactController::Instance().SearchOrganization(
      parameters, [callback](int, const std::string& body) { CallbackSucessResult(callback, body); },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "SearchOrganization failed.";
        AnswerFailure(callback, error);
      });
  // True says the call was taken; the page's answer comes from whichever of the two callbacks the
  // controller runs.
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
