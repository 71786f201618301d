/*
 * Turns two page calls into one host event, "show_prepare", whose show_mode tells starting a
 * meeting from joining one. Apis() ties the names pages use to the members; each member reads its
 * first argument, builds a fresh dictionary and hands it to PostPageHostEvent for the calling
 * browser. No state is kept between calls. Both members return true on every path, so unusable
 * join arguments are answered through the callback and not by refusing the query.
 */
#include "vonmir_jsapi_handlers/browser/pz_conference_handler.h"

#include "base/logging.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

// The preparation dialog's modes.
constexpr int kJoinMode = 1;
constexpr int kStartMode = 2;

}  // namespace

const std::string PzConferenceHandler::cef_declare_sdk_name_ = "pzConference";
bool PzConferenceHandler::registed_jsapi_sdk_item_description = false;

const PzConferenceHandler::Table& PzConferenceHandler::Apis() {
  typedef PzConferenceHandler F;
  // Built on the first call and shared by later ones, so the returned reference stays valid after
  // Apis() returns.
  static const Table apis = {
      {"createConference", Described::kAsync, "value", &F::OnCreateConference},
      {"joinConference", Described::kAsync, "value", &F::OnJoinConference},
  };
  return apis;
}

bool PzConferenceHandler::OnCreateConference(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                             CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  const size_t count = arguments ? arguments->GetSize() : 0;
  LOG(INFO) << "OnCreateConference " << count;
  // Video is the default only for a call without items: [] gives true, [{}] gives false and
  // [{"isVideoConference": true}] gives true.
  bool is_video_conference = true;
  if (count > 0) {
    // An item that is no dictionary holds no choice: as an empty dictionary, an audio meeting.
    CefRefPtr<CefDictionaryValue> options =
        arguments->GetType(0) == VTYPE_DICTIONARY ? arguments->GetDictionary(0) : nullptr;
    is_video_conference =
        options && options->GetType("isVideoConference") == VTYPE_BOOL && options->GetBool("isVideoConference");
  }
  CefRefPtr<CefDictionaryValue> payload = CefDictionaryValue::Create();
  payload->SetInt("show_mode", kStartMode);
  payload->SetBool("is_video_conference", is_video_conference);
  PostPageHostEvent(browser, "show_prepare", payload);
  CallbackSucessResult(callback);
  return true;
}

bool PzConferenceHandler::OnJoinConference(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                           CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!arguments || !arguments->IsValid() || arguments->GetSize() == 0) {
    LOG(ERROR) << "OnJoinConference invalid arg or current user module is not init.";
    CallbackErrorResult(callback, -1, "invalid arg or current user module is not init.");
    return true;
  }
  // An item that is no dictionary names no meeting: refused like a meeting without code.
  CefRefPtr<CefDictionaryValue> meeting =
      arguments->GetType(0) == VTYPE_DICTIONARY ? arguments->GetDictionary(0) : nullptr;
  // A missing key or a value that is no string reads as empty text, so both end in the refusal
  // below.
  const std::string meeting_code = meeting ? meeting->GetString("meetingCode").ToString() : std::string();
  // The type is tested first because a number beyond 32 bits, such as 3000000000, is not held as
  // VTYPE_INT. It becomes 0 here, which the next test takes as no inviter.
  const int inviter_id = meeting && meeting->GetType("inviterId") == VTYPE_INT ? meeting->GetInt("inviterId") : 0;
  if (meeting_code.empty() || inviter_id == 0) {
    CallbackInvalidArguments("JoinConference", callback);
    return true;
  }
  CallbackSucessResult(callback);
  CefRefPtr<CefDictionaryValue> payload = CefDictionaryValue::Create();
  payload->SetInt("show_mode", kJoinMode);
  payload->SetString("meetingCode", meeting_code);
  payload->SetInt("inviterId", inviter_id);
  PostPageHostEvent(browser, "show_prepare", payload);
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
