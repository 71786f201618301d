/*
 * Declares two calls to pages and refuses both. Apis() builds its table once, on first use, and
 * the macro lines at the end define the members it points to, so a new row needs a definition as
 * well.
 */
#include "vonmir_jsapi_handlers/browser/pz_announcement_handler.h"

namespace client_zell {
namespace jsapi_handler {

const std::string PzAnnouncementHandler::cef_declare_sdk_name_ = "pzAnnouncement";
bool PzAnnouncementHandler::registed_jsapi_sdk_item_description = false;

const PzAnnouncementHandler::Table& PzAnnouncementHandler::Apis() {
  typedef PzAnnouncementHandler F;
  static const Table apis = {
      {"list", Described::kAsync, "value", &F::OnList},
      {"read", Described::kAsync, "value", &F::OnRead},
  };
  return apis;
}

VONMIR_JSAPI_REFUSED(PzAnnouncementHandler, OnList)
VONMIR_JSAPI_REFUSED(PzAnnouncementHandler, OnRead)

}  // namespace jsapi_handler
}  // namespace client_zell
