/*
 * Runs the dialog shown before a video meeting: it creates a meeting, or joins or refuses one by
 * its code, and opens the meeting page in a separate window. Page actions enter at actionImpl, and
 * the handlers take the meeting code, the conversation and the device choices from the
 * view-model's properties. Creating a meeting and joining one meet in openVideoConferenceWeb,
 * which fetches an auth code before the window opens. Service answers are posted to the UI thread
 * before they touch properties or dialogs. Creation and inviter lookups also carry a ticket from
 * requests_, which a later request or the dialog's inactivation makes stale.
 */
#include "vonmir_mvvm/ui_vm/conference_prepare_dialog_model.h"

#include <utility>
#include <vector>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/error_result.h"
#include "biz/conference/conference_manager.h"
#include "biz/conference/orvo_conference.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/user_profile.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/url_for_log.h"
#include "vonmir_mvvm/helper/helper.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/conference_support.h"

namespace client_zell {

using namespace conference_prepare_dialog_mode;
using namespace conference_support;

namespace {

const char kSelectContactsDialog[] = "SelectContactsDialog";
const char kVideoView[] = "ConferenceVideoView";
const char kMeetingPage[] = "/conference/start.html";
const char kAuthCodeKey[] = "AUTH_CODE";
constexpr int kPickerMaxItems = 60;

VariantPtr NewValue(Variant value) {
  return std::make_shared<Variant>(std::move(value));
}

// Every byte but the unreserved ones escaped: a meeting code from a push, a page or a link stays one value and
// can neither add keys nor end the address.
std::string Escaped(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a byte from 0x80 up held in a signed char would be negative, and
  // the shift below would index before the start of kHex.
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first, then low: '&' is 0x26, so it becomes "%26", and the byte 0xC3 becomes
      // "%C3".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string MeetingPageUrl(const std::string& meeting_code, const std::string& auth_code, bool video_muted,
                           bool audio_muted) {
  const std::string host = biz::AppContext::Instance().server_information().GetWebMeetingHost();
  // The host is joined without a separator, since kMeetingPage brings its own leading slash. Only
  // the two codes need escaping: the other values are fixed words chosen here.
  return host + kMeetingPage + "?m_code=" + Escaped(meeting_code) + "&" + kAuthCodeKey + "=" + Escaped(auth_code) +
         "&videoMute=" + (video_muted ? "true" : "false") + "&audioMute=" + (audio_muted ? "true" : "false") +
         "&deviceTest=false";
}

void ShowFailure(const char* content_key) {
  ShowErrorBox(biz::I18NManager::Instance().GetLocalizedString(content_key));
}

void LogCreateFailure(const biz::ErrorResult& error) {
  LOG(ERROR) << "CKPWVideoConferenceServer::CreateVideoConference_IO create meeting failed. errCode:" << error.code()
             << ", " << error.debugString();
}

void LogAuthCodeFailure(const biz::ErrorResult& error, const std::string& meeting_code) {
  LOG(ERROR) << "GetAuthCode failed." << error.debugString() << ", meeting_code=" << meeting_code;
}

// On the UI thread: records the meeting and opens the meeting window on its page.
void OpenMeetingWindow(const std::string& meeting_code, const std::string& url) {
  CEF_REQUIRE_UI_THREAD();
  DialogView* window = TakeDialog(kVideoView);
  biz::ConferenceManager::Instance().setInMeetingCode(meeting_code);
  if (!window)
    return;
  Variant::Map request;
  request["meeting_code"] = Variant(meeting_code);
  request["url"] = Variant(url);
  // The callback only logs the window's result and captures nothing, so the window may stay open
  // after the view-model that led to it is gone.
  window->showDialog(NewValue(Variant(request)), [](VariantPtr result) {
    if (result)
      LOG(INFO) << "ConferenceVideoView result=" << result->dump();
    else
      LOG(INFO) << "ConferenceVideoView result="
                << "pointer nullptr.";
  });
}

// A new generation of results, shown in "request_id": every result of an earlier one is stale.
LatestRequest::Ticket NextRequest(LatestRequest& requests, ViewModel& model) {
  LatestRequest::Ticket ticket = requests.Next();
  model.setProperty(kRequestID, NewValue(Variant(static_cast<long>(ticket.number()))), true);
  return ticket;
}

}  // namespace

// requests_ has to exist before any handler runs, because NextRequest dereferences it unchecked.
// The shown id starts at 0, before any ticket has been taken.
ConferencePrepareDialogModel::ConferencePrepareDialogModel() : requests_(std::make_unique<LatestRequest>()) {
  setProperty(kRequestID, NewValue(Variant(0L)), true);
}

ConferencePrepareDialogModel::~ConferencePrepareDialogModel() = default;

// False means an unknown action. Each handler returns true even when its work fails later, so true
// says the action was taken up, not that it succeeded; failures of the asynchronous steps are
// logged, shown in an error box or ignored.
bool ConferencePrepareDialogModel::actionImpl(int action, VariantPtr vt) {
  CEF_REQUIRE_UI_THREAD();
  switch (action) {
    case kActionInviteMember:
      return onInviteMember(vt);
    case kActionJoin:
      return onJoin(vt);
    case kActionCancel:
      return onCancel(vt);
    case kActionStart:
      return onStart(vt);
    case kActionMicphone:
      return onMicphone(vt);
    case kActionCamera:
      return onCamera(vt);
    case kActionRequestInviterInfo:
      return onRequestInviterInfo(vt);
    case kActionAccept:
      return onAccept(vt);
    case kActionReject:
      return onReject(vt);
    default:
      return false;
  }
}

// The reset happens on activation, so each showing starts with both devices enabled and no inviter
// name or meeting code from the last one.
void ConferencePrepareDialogModel::activate() {
  CEF_REQUIRE_UI_THREAD();
  ViewModel::activate();
  propertyReset();
}

void ConferencePrepareDialogModel::inactivate() {
  CEF_REQUIRE_UI_THREAD();
  ViewModel::inactivate();
  // Taking a ticket nobody uses makes the pending ones stale: a meeting status or profile that
  // arrives late can't write into a dialog already closed.
  NextRequest(*requests_, *this);
  biz::ConferenceManager::Instance().setPrepareMeetingCode("", false);
}

// kRequestID is left out on purpose of the reset: its number follows requests_, which lives on
// across activations, and setting it back would make the two disagree.
void ConferencePrepareDialogModel::propertyReset() {
  setProperty(kMicphoneEnable, NewValue(Variant(true)), true);
  setProperty(kCameraEnable, NewValue(Variant(true)), true);
  setProperty(kInviterNickName, NewValue(Variant("")), true);
  setProperty(kMeetingCode, NewValue(Variant("")), true);
  setProperty(kInviterAvatar, NewValue(Variant("")), true);
  setProperty(kShowMode, NewValue(Variant(static_cast<long>(ShowModeIdle))), true);
  setProperty(kConversationID, NewValue(Variant("")), true);
  setProperty(kSelfID, NewValue(Variant(Decimal(biz::CurrentUser::GetOpenId()))), true);
  setProperty(kHostNickName, NewValue(Variant(biz::CurrentUser::GetNick())), true);
}

void ConferencePrepareDialogModel::hideDialog() {
  if (View* view = getView())
    view->hide();
}

std::string ConferencePrepareDialogModel::stringProperty(const char* name) {
  VariantPtr value = getProperty(name);
  return value && value->isString() ? value->asConstString() : std::string();
}

// The fallback covers a property that is unset or not a bool. The device handlers store whatever
// value the page sent, so the type is checked here, on reading, and not there.
bool ConferencePrepareDialogModel::boolProperty(const char* name, bool fallback) {
  VariantPtr value = getProperty(name);
  return value && value->isBool() ? value->asBool() : fallback;
}

bool ConferencePrepareDialogModel::onMicphone(VariantPtr vt) {
  setProperty(kMicphoneEnable, vt, false);
  return true;
}

bool ConferencePrepareDialogModel::onCamera(VariantPtr vt) {
  setProperty(kCameraEnable, vt, false);
  return true;
}

bool ConferencePrepareDialogModel::onCancel(VariantPtr /*vt*/) {
  hideDialog();
  return true;
}

bool ConferencePrepareDialogModel::onJoin(VariantPtr /*vt*/) {
  // Hiding comes before the code is read. That works because inactivate in this class leaves the
  // properties alone; clearing kMeetingCode there could leave nothing to join with.
  hideDialog();
  openVideoConferenceWeb(stringProperty(kMeetingCode));
  return true;
}

bool ConferencePrepareDialogModel::onAccept(VariantPtr vt) {
  return onJoin(vt);
}

// The refusal is sent and forgotten: the dialog is already hidden, so neither outcome is reported
// to the user.
bool ConferencePrepareDialogModel::onReject(VariantPtr /*vt*/) {
  hideDialog();
  biz::OrvoConference::Instance().RefuseMeeting(
      stringProperty(kMeetingCode), [] {}, [](const biz::ErrorResult&) {});
  return true;
}

bool ConferencePrepareDialogModel::onStart(VariantPtr /*vt*/) {
  // The order matters if hiding inactivates the view-model: the ticket taken in inactivate must
  // come before the one createConference takes, or the new meeting's result would be stale at
  // once.
  hideDialog();
  std::string members;
  const std::string cid = stringProperty(kConversationID);
  int64_t self = 0;
  int64_t other = 0;
  // A cid that converts to a pair of user ids gives the other person as the only member. With no
  // conversation, or a cid that does not convert, members stays empty and the meeting is created
  // without naming anyone.
  if (!cid.empty() && convertCid2Uid(cid, self, other)) {
    members = Decimal(other);
  }
  createConference(members);
  return true;
}

bool ConferencePrepareDialogModel::onInviteMember(VariantPtr /*vt*/) {
  CEF_REQUIRE_UI_THREAD();
  hideDialog();
  DialogView* picker = TakeDialog(kSelectContactsDialog);
  if (!picker)
    return true;
  Variant::Map request;
  request["window_title"] = Variant(biz::I18NManager::Instance().GetLocalizedString("pc_video_conf_invite"));
  request["url"] =
      Variant(MakeSelectedMemberUrl(stringProperty(kConversationID), {stringProperty(kSelfID)}, kPickerMaxItems));
  // The picker can stay open longer than this view-model lives, so its callback holds a weak
  // pointer and does nothing once the model is gone.
  const std::weak_ptr<ConferencePrepareDialogModel> self = WeakSelf(this);
  picker->doModal(NewValue(Variant(request)), [self](VariantPtr result) {
    auto model = self.lock();
    if (!model || !result)
      return;
    // The meeting is created only now, after the choice. A null result returns above, so no
    // meeting is left behind by a picker that gave no answer.
    model->createConference(PickedUids(result));
  });
  return true;
}

bool ConferencePrepareDialogModel::onRequestInviterInfo(VariantPtr /*vt*/) {
  const std::string meeting_code = stringProperty(kMeetingCode);
  VariantPtr inviter = getProperty(kInviterID);
  // An inviter id that is missing or of another type is looked up as 0; the meeting status is
  // requested all the same.
  const int64_t inviter_id = inviter && inviter->isInt64() ? inviter->asInt64() : 0;
  // Both lookups below share this one ticket, so they are valid together and go stale together. A
  // ticket for each would make the first lookup's answer stale as soon as the second was taken.
  const LatestRequest::Ticket ticket = NextRequest(*requests_, *this);
  const std::weak_ptr<ConferencePrepareDialogModel> self = WeakSelf(this);
  biz::OrvoConference::Instance().MeetingInfo(
      meeting_code,
      [self, ticket](const biz::OrvoConference::VideoConfMeetingInfo& info) {
        const std::string status = info.meeting_status;
        PostToUi(self, ticket, [status](ConferencePrepareDialogModel& model) {
          // Only the exact status "end" shows the meeting as over. Any other text, the empty one
          // included, offers joining.
          const long mode = status == "end" ? ShowModeEnd : ShowModeJoin;
          model.setProperty(kShowMode, NewValue(Variant(mode)), true);
        });
      },
      [self, ticket](const biz::ErrorResult& error) {
        LOG(ERROR) << "CKPWVideoConferenceServer::JoinVideoConference MeetingInfo failed. errCode:" << error.code();
        PostToUi(self, ticket, [](ConferencePrepareDialogModel&) { ShowFailure("pc_video_conf_get_info_fail"); });
      });
  biz::ContactManager::Instance().GetUserProfileById(
      inviter_id,
      [self, ticket](const biz::ContactManager::UserProfilePtr& profile) {
        // Without a profile the inviter's name and picture keep their present values. As with a
        // failed lookup, no error box appears, since the meeting can be joined without them.
        if (!profile)
          return;
        PostToUi(self, ticket, [profile](ConferencePrepareDialogModel& model) {
          model.setProperty(kInviterNickName, NewValue(Variant(profile->nick())), true);
          model.setProperty(kInviterAvatar, NewValue(Variant(profile->avatar_media_id())), true);
        });
      },
      [inviter_id](const biz::ErrorResult& error) {
        LOG(ERROR) << "GetUserProfileById Failed. " << error.debugString() << ", inviter_id=" << inviter_id;
      });
  return true;
}

// Creates the meeting, invites the members and then enters it, each step starting from the answer
// to the one before. Taking the ticket first means that a second call makes the first one's window
// and error box stale.
void ConferencePrepareDialogModel::createConference(const std::string& members) {
  const LatestRequest::Ticket ticket = NextRequest(*requests_, *this);
  const std::string name =
      biz::CurrentUser::GetNick() + biz::I18NManager::Instance().GetLocalizedString("pc_video_conf_start_conf_title");
  const std::weak_ptr<ConferencePrepareDialogModel> self = WeakSelf(this);
  // Shared by the two ways creation can fail, an error answer and an answer without a meeting
  // code, so that both show the same message under the same ticket.
  auto failed = [self, ticket] {
    PostToUi(self, ticket, [](ConferencePrepareDialogModel&) { ShowFailure("pc_video_conf_create_conference_fail"); });
  };
  biz::OrvoConference::Instance().CreateMeeting(
      name, members,
      [self, ticket, members, failed](biz::OrvoConference::KELUSDKGuiConfig& gui,
                                      biz::OrvoConference::KELUSDKMeetingConfig&) {
        const std::string meeting_code = gui.meeting_code;
        // A reply without its data object reads as success with no code: there is no meeting to enter.
        if (meeting_code.empty()) {
          LogCreateFailure(biz::ErrorResult());
          failed();
          return;
        }
        // The invitation's outcome is ignored, so a failure there doesn't keep the creator out of
        // the meeting. It is sent before the ticket is checked: a stale ticket stops the window
        // from opening, not the invitation.
        biz::OrvoConference::Instance().InviteMeeting(
            meeting_code, members, [] {}, [](const biz::ErrorResult&) {});
        PostToUi(self, ticket,
                 [meeting_code](ConferencePrepareDialogModel& model) { model.openVideoConferenceWeb(meeting_code); });
      },
      [failed](const biz::ErrorResult& error) {
        LogCreateFailure(error);
        failed();
      });
}

void ConferencePrepareDialogModel::openVideoConferenceWeb(const std::string& meeting_code) {
  CEF_REQUIRE_UI_THREAD();
  // The properties say enabled while the address says muted, hence the negation: a microphone set
  // to false gives "&audioMute=true", and an unset one counts as enabled. Both are read now, on
  // the UI thread, and copied, so later changes in the dialog don't alter this meeting.
  const bool audio_muted = !boolProperty(kMicphoneEnable, true);
  const bool video_muted = !boolProperty(kCameraEnable, true);
  // The code's answer goes on whatever the dialog does meanwhile: it holds no reference to this view-model.
  biz::OrvoConference::Instance().GetAuthCode(
      meeting_code,
      [meeting_code, video_muted, audio_muted](const std::string& auth_code, int) {
        // An empty code counts as a failure even though the success callback delivered it. The
        // default ErrorResult is there only to fill the log line.
        if (auth_code.empty()) {
          LogAuthCodeFailure(biz::ErrorResult(), meeting_code);
          CefPostTask(TID_UI, [] { ShowFailure("pc_video_conf_get_auth_code_fail"); });
          return;
        }
        const std::string url = MeetingPageUrl(meeting_code, auth_code, video_muted, audio_muted);
        // The address contains the auth code, so it goes through UrlForLog and is not logged
        // directly.
        LOG(INFO) << "haha video ---- " << utility::UrlForLog(url);
        // OpenMeetingWindow requires the UI thread, and this callback may run on another one. The
        // strings are copied into the task because the callback's own arguments may be gone by the
        // time it runs.
        CefPostTask(TID_UI, [meeting_code, url] { OpenMeetingWindow(meeting_code, url); });
      },
      [meeting_code](const biz::ErrorResult& error) {
        LogAuthCodeFailure(error, meeting_code);
        CefPostTask(TID_UI, [] { ShowFailure("pc_video_conf_get_auth_code_fail"); });
      });
}

}  // namespace client_zell
