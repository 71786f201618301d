#include "vonmir_mvvm/ui_vm/conference_video_view_model.h"

#include <memory>
#include <utility>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/conference/conference_manager.h"
#include "biz/conference/orvo_conference.h"
#include "biz/contact/current_user.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/helper/helper.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_vm/conference_support.h"

namespace client_zell {

using namespace conference_support;
using namespace conference_video_view_mode;

namespace {

const char kUrl[] = "url";
const char kMeetingCode[] = "meeting_code";
const char kSelectContactsDialog[] = "SelectContactsDialog";
constexpr int kPickerMaxItems = 60;

bool LogUnimplemented(const VariantPtr& vt) {
  if (vt)
    LOG(INFO) << "UnImplemented Function " << vt->dump();
  else
    LOG(INFO) << "UnImplemented Function "
              << "pointer nullptr.";
  return true;
}

}  // namespace

ConferenceVideoViewModel::ConferenceVideoViewModel() = default;

ConferenceVideoViewModel::~ConferenceVideoViewModel() = default;

bool ConferenceVideoViewModel::actionImpl(int action, VariantPtr vt) {
  CEF_REQUIRE_UI_THREAD();
  switch (action) {
    case base_view_mode::kActionRegisterWebEvent:
      return registerWebEvent(vt);
    case kActionInviteMember:
      return onInviteMember(vt);
    case kActionSetInfo:
      return onSetInfo(vt);
    case kActionMeetingEnding:
      return onMeetingEnding(vt);
    default:
      return false;
  }
}

void ConferenceVideoViewModel::activate() {
  CEF_REQUIRE_UI_THREAD();
  ViewModel::activate();
}

void ConferenceVideoViewModel::inactivate() {
  CEF_REQUIRE_UI_THREAD();
  ViewModel::inactivate();
  biz::ConferenceManager::Instance().setInMeetingCode("");
}

bool ConferenceVideoViewModel::registerWebEvent(VariantPtr /*vt*/) {
  return true;
}

bool ConferenceVideoViewModel::onSetInfo(VariantPtr vt) {
  if (!vt || !vt->isMap())
    return false;
  const std::string url = page_args::Text(vt, kUrl);
  const std::string meeting_code = page_args::Text(vt, kMeetingCode);
  setProperty(kUrl, std::make_shared<Variant>(url), true);
  setProperty(kMeetingCode, std::make_shared<Variant>(meeting_code), true);
  return true;
}

bool ConferenceVideoViewModel::onInviteMember(VariantPtr /*vt*/) {
  CEF_REQUIRE_UI_THREAD();
  const std::weak_ptr<ConferenceVideoViewModel> self = WeakSelf(this);
  VariantPtr stored = getProperty(kMeetingCode);
  const std::string meeting_code = stored && stored->isString() ? stored->asConstString() : std::string();
  DialogView* picker = TakeDialog(kSelectContactsDialog);
  auto request = std::make_shared<Variant>(Variant::Map());
  (*request)["window_title"] = Variant(biz::I18NManager::Instance().GetLocalizedString("pc_video_conf_invite"));
  (*request)["url"] = Variant(MakeSelectedMemberUrl("", {Decimal(biz::CurrentUser::GetOpenId())}, kPickerMaxItems));
  View* view = getView();
  if (!view || !picker)
    return true;
  Variant::Function on_browser_id = [request, picker, self, meeting_code](VariantPtr browser_id) {
    const int64_t id = browser_id && browser_id->isInt64() ? browser_id->asInt64() : 0;
    (*request)["identifier"] = Variant(Decimal(id));
    picker->doModal(request, [self, meeting_code](VariantPtr result) {
      if (!self.lock() || !result)
        return;
      const std::string members = PickedUids(result);
      biz::OrvoConference::Instance().InviteMeeting(
          meeting_code, members, [] {},
          [self, meeting_code](const biz::ErrorResult& error) {
            LOG(ERROR) << "InviteMeeting failed." << error.debugString() << ",meeting_code=" << meeting_code;
            const biz::ErrorResult failure = error;
            PostToUi(self, [failure](ConferenceVideoViewModel& model) {
              LOG(ERROR) << "conference inivite failed " << failure.code() << " " << failure.reasonA();
              model.showMsg(biz::I18NManager::Instance().GetLocalizedString("pc_video_conf_invite_fail"));
            });
          });
    });
  };
  view->notify(conference_video_view::kViewActionGetBrowserID, std::make_shared<Variant>(on_browser_id));
  return true;
}

bool ConferenceVideoViewModel::onMeetingEnding(VariantPtr vt) {
  return LogUnimplemented(vt);
}

bool ConferenceVideoViewModel::onJoinMeetingError(VariantPtr vt) {
  return LogUnimplemented(vt);
}

bool ConferenceVideoViewModel::onMeetingJoinedSuccess(VariantPtr vt) {
  return LogUnimplemented(vt);
}

void ConferenceVideoViewModel::showMsg(const std::string& text) {
  CEF_REQUIRE_UI_THREAD();
  ShowErrorBox(text);
}

}  // namespace client_zell
