/*
 * Describes the external contact names to pages and refuses calls to them through macro-made
 * members. Apart from that, loading this code has a side effect: the file-level reference calls
 * biz::IMService::Instance() during static initialisation. No handler uses that reference; it is
 * there for the call, so removing it would change when the service is first built.
 */
#include "vonmir_jsapi_handlers/browser/external_contact_handler.h"

#include "biz/im/im_service.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

// The IM service is built while the library loads, before any page can reach it; it needs no engine yet.
[[maybe_unused]] biz::IMService& g_im_service = biz::IMService::Instance();

}  // namespace

const std::string ExternalContactHandler::cef_declare_sdk_name_ = "externalContact";
bool ExternalContactHandler::registed_jsapi_sdk_item_description = false;

const ExternalContactHandler::Table& ExternalContactHandler::Apis() {
  typedef ExternalContactHandler F;
  // A row needs a matching declaration in the header and a definition below, since it takes the
  // member's address.
  static const Table apis = {
      {"listContacts", Described::kAsync, kEmptyProperty, &F::OnListContacts},
      {"listVisibleScopes", Described::kAsync, kEmptyProperty, &F::OnListVisibleScopes},
      {"getLabelGroupModels", Described::kAsync, kEmptyProperty, &F::OnGetLabelGroupModels},
      {"listExtContactFields", Described::kAsync, kEmptyProperty, &F::OnListExtContactFields},
      {"addContacts", Described::kAsync, kEmptyProperty, &F::OnAddContacts},
  };
  return apis;
}

VONMIR_JSAPI_REFUSED(ExternalContactHandler, OnListContacts)
VONMIR_JSAPI_REFUSED(ExternalContactHandler, OnListVisibleScopes)
VONMIR_JSAPI_REFUSED(ExternalContactHandler, OnGetLabelGroupModels)
VONMIR_JSAPI_REFUSED(ExternalContactHandler, OnListExtContactFields)
VONMIR_JSAPI_REFUSED(ExternalContactHandler, OnAddContacts)

}  // namespace jsapi_handler
}  // namespace client_zell
