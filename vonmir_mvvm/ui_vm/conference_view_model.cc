#include "vonmir_mvvm/ui_vm/conference_view_model.h"

#include <utility>

#include "biz/biz_others/i18n_manager.h"
#include "biz/conference/conference_manager.h"
#include "biz/im/message_box/message_box_manager.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_vm/conference_support.h"
#include "vonmir_mvvm/ui_base/page_args.h"

namespace client_zell {

namespace {

const char kPrepareDialog[] = "ConferencePrepareDialog";
const char kMsgBoxDialog[] = "MsgBoxDialog";
const char kTypeVoipCalling[] = "voip_calling";
const char kConferenceBox[] = "communicationBox";
const char kMainView[] = "MainView";
const char kVerticalBar[] = "MainView.VerticalBar";
const char kConferenceButton[] = "button_conference";
// The prepare dialog's notify mode.
constexpr long kShowModeNotify = 4;
constexpr long kMsgBoxWidth = 430;
constexpr long kMsgBoxHeight = 180;

using conference_support::TakeDialog;

}  // namespace

// static
std::shared_ptr<ConferenceViewModel> ConferenceViewModel::Create() {
  auto model = std::make_shared<ConferenceViewModel>();
  model->listen();
  return model;
}

ConferenceViewModel::ConferenceViewModel() = default;

ConferenceViewModel::~ConferenceViewModel() {
  biz::MessageBoxManager::Instance().registerObserver(this, nullptr);
}

void ConferenceViewModel::listen() {
  const std::weak_ptr<ConferenceViewModel> weak = WeakSelf(this);
  biz::ConferenceManager& conferences = biz::ConferenceManager::Instance();
  // The callbacks copy their arguments into the task and touch nothing of the view-model where they run.
  conferences.registerNotifyCallBack([weak](const std::string& type, const std::string& subtype,
                                            const std::string& meeting_code, int64_t inviter_id,
                                            const std::string& remind_msg) {
    PostToUi(weak, [type, subtype, meeting_code, inviter_id, remind_msg](ConferenceViewModel& model) {
      model.onNotifyVideoConference(type, subtype, meeting_code, inviter_id, remind_msg);
    });
  });
  conferences.registerCancelCallBack(
      [weak](const std::string& type, const std::string& subtype, const std::string& meeting_code) {
        PostToUi(weak, [type, subtype, meeting_code](ConferenceViewModel& model) {
          model.onCancelVideoConference(type, subtype, meeting_code);
        });
      });
  biz::MessageBoxManager::Instance().registerObserver(this, [weak](std::string name, int count) {
    if (name == kConferenceBox)
      PostToUi(weak, [name, count](ConferenceViewModel& model) { model.onConfUnreadChanged(name, count); });
  });
}

bool ConferenceViewModel::actionImpl(int action, VariantPtr vt) {
  CEF_REQUIRE_UI_THREAD();
  switch (action) {
    case base_view_mode::kActionRegisterWebEvent:
      return registerWebEvent(vt);
    case conference_view_mode::kActionShowPrepareView:
      return showPrepareView(vt);
    default:
      return false;
  }
}

void ConferenceViewModel::activate() {
  CEF_REQUIRE_UI_THREAD();
  ViewModel::activate();
  biz::MessageBoxManager::Instance().ReadAllConferenceMessages();
  notifyUpdateUnread(0);
}

void ConferenceViewModel::inactivate() {
  CEF_REQUIRE_UI_THREAD();
  ViewModel::inactivate();
}

bool ConferenceViewModel::registerWebEvent(VariantPtr vt) {
  browser_id_ = page_args::Int(vt, "browser_id");
  return true;
}

bool ConferenceViewModel::showPrepareView(VariantPtr vt) {
  CEF_REQUIRE_UI_THREAD();
  const std::string code = page_args::Text(vt, "meetingCode");
  biz::ConferenceManager& conferences = biz::ConferenceManager::Instance();
  if (page_args::Text(vt, "type") == kTypeVoipCalling) {
    // The client neither prepares nor joins calls: the box only shows the push's text.
    if (DialogView* box = TakeDialog(kMsgBoxDialog)) {
      Variant::Map input;
      input["window_title"] = Variant(biz::I18NManager::Instance().GetLocalizedString("pc_error_not_impl"));
      input["content"] = page_args::Has(vt, "remindMsg") ? vt->at("remindMsg") : Variant();
      input["left_btn_txt"] = Variant(biz::I18NManager::Instance().GetLocalizedString("pc_common_ok"));
      input["right_btn_txt"] = Variant(biz::I18NManager::Instance().GetLocalizedString("pc_common_close"));
      input["style"] = Variant("normal");
      input["width"] = Variant(kMsgBoxWidth);
      input["height"] = Variant(kMsgBoxHeight);
      box->doModal(std::make_shared<Variant>(input), [](VariantPtr) {});
    }
    return true;
  }
  if (!conferences.getInMeetingCode().empty()) {
    if (View* main = View::getViewFromPath(kMainView)) {
      Variant::Map toast;
      toast["messageType"] = Variant(0L);
      toast["message"] = Variant(biz::I18NManager::Instance().GetLocalizedString("pc_video_conf_already_in_meeting"));
      main->notify(base_event::kViewEventShowToast, std::make_shared<Variant>(toast));
    }
    return true;
  }
  if (conferences.isPrepareMeeting())
    return true;  // a prepare dialog is already up
  conferences.setPrepareMeetingCode(code, true);
  if (DialogView* dialog = TakeDialog(kPrepareDialog))
    dialog->doModal(vt, [](VariantPtr) {});
  return true;
}

void ConferenceViewModel::onNotifyVideoConference(const std::string& type, const std::string& /*subtype*/,
                                                  const std::string& meeting_code, int64_t inviter_id,
                                                  const std::string& remind_msg) {
  CEF_REQUIRE_UI_THREAD();
  Variant::Map request;
  request["type"] = Variant(type);
  request["remindMsg"] = Variant(remind_msg);
  request["meetingCode"] = Variant(meeting_code);
  request["inviterId"] = Variant(static_cast<long>(inviter_id));
  request["show_mode"] = Variant(kShowModeNotify);
  showPrepareView(std::make_shared<Variant>(request));
}

void ConferenceViewModel::onCancelVideoConference(const std::string& type, const std::string& subtype,
                                                  const std::string& meeting_code) {
  CEF_REQUIRE_UI_THREAD();
  if (DialogView* dialog = TakeDialog(kPrepareDialog))
    dialog->hide();
  // The shared box is hidden whatever it shows at that moment.
  if (type == kTypeVoipCalling) {
    if (DialogView* box = TakeDialog(kMsgBoxDialog))
      box->hide();
  }
}

void ConferenceViewModel::onConfUnreadChanged(const std::string& name, int count) {
  CEF_REQUIRE_UI_THREAD();
  if (name == kConferenceBox)
    notifyUpdateUnread(count);
}

void ConferenceViewModel::notifyUpdateUnread(int count) {
  CEF_REQUIRE_UI_THREAD();
  // Without a live view the page counts as hidden: the badge shows the count.
  View* view = getView();
  if (count > 0 && view && view->info().is_visible) {
    biz::MessageBoxManager::Instance().ReadAllConferenceMessages();
    return;
  }
  if (View* bar = View::getViewFromPath(kVerticalBar)) {
    Variant::Map badge;
    badge["button_name"] = Variant(kConferenceButton);
    // The navigation bar parses the count from text.
    badge["count"] = Variant(std::to_string(count));
    bar->notify(vertical_bar_view::kViewEventUpdateRedPoint, std::make_shared<Variant>(badge));
  }
}

}  // namespace client_zell
