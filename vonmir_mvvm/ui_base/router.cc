/*
 * Ties view-model names to the functions that build them. A single table pairs each name with a
 * creator; constructing a ViewModeCreator walks it and hands every pair to the ViewModeFactory
 * singleton, while Names() walks the same table to list the names, so the list and the
 * registrations cannot drift apart. Registering passes functions only: no view-model is built by
 * it. The names are plain strings that the compiler does not check against the classes beside
 * them, so a misspelt one still compiles.
 */
#include "vonmir_mvvm/ui_base/router.h"

#include <memory>
#include <utility>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_vm/about_view_model.h"
#include "vonmir_mvvm/ui_vm/active_acount_view_model.h"
#include "vonmir_mvvm/ui_vm/address_book_view_model.h"
#include "vonmir_mvvm/ui_vm/chat_title_bar_view_model.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"
#include "vonmir_mvvm/ui_vm/conference_prepare_dialog_model.h"
#include "vonmir_mvvm/ui_vm/conference_video_view_model.h"
#include "vonmir_mvvm/ui_vm/conference_view_model.h"
#include "vonmir_mvvm/ui_vm/conv_setting_side_panel_view_model.h"
#include "vonmir_mvvm/ui_vm/find_password_view_model.h"
#include "vonmir_mvvm/ui_vm/history_message_dialog_view_model.h"
#include "vonmir_mvvm/ui_vm/im_list_view_mode.h"
#include "vonmir_mvvm/ui_vm/image_perview_view_model.h"
#include "vonmir_mvvm/ui_vm/im_view_mode.h"
#include "vonmir_mvvm/ui_vm/im_web_view_model.h"
#include "vonmir_mvvm/ui_vm/login_qrcode_view_model.h"
#include "vonmir_mvvm/ui_vm/login_sms_verify_view_model.h"
#include "vonmir_mvvm/ui_vm/login_view_mode.h"
#include "vonmir_mvvm/ui_vm/main_view_model.h"
#include "vonmir_mvvm/ui_vm/member_at_popup_view_model.h"
#include "vonmir_mvvm/ui_vm/modify_password_view_model.h"
#include "vonmir_mvvm/ui_vm/profile_popup_view_model.h"
#include "vonmir_mvvm/ui_vm/read_statust_popup_view_model.h"
#include "vonmir_mvvm/ui_vm/rich_text_view_model.h"
#include "vonmir_mvvm/ui_vm/schedule_side_panel_view_model.h"
#include "vonmir_mvvm/ui_vm/schedule_view_model.h"
#include "vonmir_mvvm/ui_vm/search_bar_view_model.h"
#include "vonmir_mvvm/ui_vm/search_popup_view_model.h"
#include "vonmir_mvvm/ui_vm/select_contacts_view_model.h"
#include "vonmir_mvvm/ui_vm/side_panel_view_model.h"
#include "vonmir_mvvm/ui_vm/system_config_view_model.h"
#include "vonmir_mvvm/ui_vm/tray_popup_dialog_model.h"
#include "vonmir_mvvm/ui_vm/tray_view_model.h"
#include "vonmir_mvvm/ui_vm/vertical_bar_view_model.h"
#include "vonmir_mvvm/ui_vm/video_perview_view_model.h"
#include "vonmir_mvvm/ui_vm/web_modal_model.h"
#include "vonmir_mvvm/ui_vm/workbench_view_model.h"
#include "vonmir_mvvm/ui_vm/zell_side_panel_view_model.h"

namespace client_zell {

namespace {

// Gives every class a creator of one shape, so that all fit the same table. T needs a constructor
// callable without arguments and a shared pointer that converts to ViewModelPtr. Each call builds
// a new object. It is owned by a shared pointer only once its constructor has finished, so a
// WeakSelf(this) taken inside that constructor is empty; work that needs one has to start later.
template <typename T>
ViewModelPtr Make() {
  return std::make_shared<T>();
}

// In the order of registration; three names end in "Model" without "View", as the views ask for them.
const std::vector<std::pair<const char*, ViewModeFactory::ObjectCreator>>& Creators() {
  // Built on the first call, which C++ makes safe even when several threads arrive together, and
  // constant from then on. A vector keeps the rows in their written order but, unlike a map,
  // accepts the same name twice without complaint, so uniqueness is up to whoever adds a row. A
  // new view-model needs its header included above and a row here. Most rows use Make;
  // ConferenceViewModel and ScheduleViewModel supply their own static Create, which is called in
  // place of make_shared.
  static const std::vector<std::pair<const char*, ViewModeFactory::ObjectCreator>> creators = {
      {"LoginViewModel", Make<LoginViewModel>},
      {"LoginQrcodeViewModel", Make<LoginQrcodeViewModel>},
      {"LoginSmsVerifyViewModel", Make<LoginSmsVerifyViewModel>},
      {"IMViewModel", Make<IMViewModel>},
      {"IMListViewModel", Make<IMListViewModel>},
      {"IMWebViewModel", Make<IMWebViewModel>},
      {"ChatViewModel", Make<ChatViewModel>},
      {"SearchBarViewModel", Make<SearchBarViewModel>},
      {"VerticalBarViewModel", Make<VerticalBarViewModel>},
      {"FindPasswordViewModel", Make<FindPasswordViewModel>},
      {"ActiveAccountViewModel", Make<ActiveAccountViewModel>},
      {"ModifyPasswordViewModel", Make<ModifyPasswordViewModel>},
      {"ProfilePopupViewModel", Make<ProfilePopupViewModel>},
      {"SearchPopupViewModel", Make<SearchPopupViewModel>},
      {"MemberAtPopupViewModel", Make<MemberAtPopupViewModel>},
      {"ReadStatusPopupViewModel", Make<ReadStatusPopupViewModel>},
      {"SelectContactsViewModel", Make<SelectContactsViewModel>},
      {"MainViewModel", Make<MainViewModel>},
      {"ChatTitleBarViewModel", Make<ChatTitleBarViewModel>},
      {"AddressBookViewModel", Make<AddressBookViewModel>},
      {"SidePanelViewModel", Make<SidePanelViewModel>},
      {"HistoryMessageDialogViewModel", Make<HistoryMessageDialogViewModel>},
      {"ConvSettingSidePanelViewModel", Make<ConvSettingSidePanelViewModel>},
      {"ZellSidePanelViewModel", Make<ZellSidePanelViewModel>},
      {"ScheduleSidePanelViewModel", Make<ScheduleSidePanelViewModel>},
      {"ImagePreviewViewModel", Make<ImagePreviewViewModel>},
      {"VideoPreviewViewModel", Make<VideoPreviewViewModel>},
      {"AboutViewModel", Make<AboutViewModel>},
      {"SystemConfigViewModel", Make<SystemConfigViewModel>},
      {"TrayPopupDialogModel", Make<TrayPopupDialogModel>},
      {"TrayViewModel", Make<TrayViewModel>},
      {"ConferenceViewModel", &ConferenceViewModel::Create},
      {"ConferencePrepareDialogModel", Make<ConferencePrepareDialogModel>},
      {"ConferenceVideoViewModel", Make<ConferenceVideoViewModel>},
      {"WorkbenchViewModel", Make<WorkbenchViewModel>},
      {"ScheduleViewModel", &ScheduleViewModel::Create},
      {"WebModalModel", Make<WebModalModel>},
      {"RichTextViewModel", Make<RichTextViewModel>},
  };
  return creators;
}

}  // namespace

// The rows are handed over again for every ViewModeCreator constructed, since nothing here
// remembers an earlier run. What a repeated name then does is decided by registerObjectCreator.
ViewModeCreator::ViewModeCreator() {
  // Bound as a reference so that the registrations land in the shared instance and not in a local
  // copy.
  ViewModeFactory& factory = ViewModeFactory::Instance();
  for (const auto& creator : Creators())
    factory.registerObjectCreator(creator.first, creator.second);
}

// static
std::vector<std::string> ViewModeCreator::Names() {
  // Read from the table and not from the factory: the result is the same before and after a
  // ViewModeCreator exists, and a name registered with the factory by other means does not appear.
  // The order is that of the rows, and each name is copied into a string the caller owns.
  std::vector<std::string> names;
  for (const auto& creator : Creators())
    names.push_back(creator.first);
  return names;
}

}  // namespace client_zell
