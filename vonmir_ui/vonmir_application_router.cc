// The view registry: every top-level window, popup and dialog of the client by name, and the views screens build
// inside themselves. A screen whose class has
// not landed yet is registered under its name as a pending entry; its row changes to the class when it lands.
#include <memory>
#include <string>

#include "base/logging.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_ui/ui/about_dialog.h"
#include "vonmir_ui/ui/address_book_view.h"
#include "vonmir_ui/ui/chat_view.h"
#include "vonmir_ui/ui/conference_prepare_dialog.h"
#include "vonmir_ui/ui/conference_video_view.h"
#include "vonmir_ui/ui/conference_view.h"
#include "vonmir_ui/ui/emoji_popup.h"
#include "vonmir_ui/ui/file_dialog.h"
#include "vonmir_ui/ui/history_message_dialog.h"
#include "vonmir_ui/ui/im_list.h"
#include "vonmir_ui/ui/im_view.h"
#include "vonmir_ui/ui/im_web_view.h"
#include "vonmir_ui/ui/image_perview_view.h"
#include "vonmir_ui/ui/login_view.h"
#include "vonmir_ui/ui/main_view.h"
#include "vonmir_ui/ui/member_at_popup.h"
#include "vonmir_ui/ui/modify_password_view.h"
#include "vonmir_ui/ui/msg_box_dialog.h"
#include "vonmir_ui/ui/profile_popup.h"
#include "vonmir_ui/ui/read_status_at_popup.h"
#include "vonmir_ui/ui/rich_text_view.h"
#include "vonmir_ui/ui/schedule_notify_dialog.h"
#include "vonmir_ui/ui/schedule_view.h"
#include "vonmir_ui/ui/search_bar.h"
#include "vonmir_ui/ui/search_popup.h"
#include "vonmir_ui/ui/select_contacts_dialog.h"
#include "vonmir_ui/ui/side_panel.h"
#include "vonmir_ui/ui/system_config_dialog.h"
#include "vonmir_ui/ui/title_bar.h"
#include "vonmir_ui/ui/tray_popup_dialog.h"
#include "vonmir_ui/ui/tray_view.h"
#include "vonmir_ui/ui/video_perview_view.h"
#include "vonmir_ui/ui/web_modal.h"
#include "vonmir_ui/ui/workbench_browser_view.h"
#include "vonmir_ui/ui/zell_notify_dialog.h"
#include "vonmir_ui/vonmir_application.h"

namespace client_zell {

namespace {

// The name parameter is unused; it is there so that the function's address fits the make field of
// a row. Unlike popups and dialogs, a controller is only constructed here, with no create call.
template <typename T>
std::shared_ptr<ViewController> MakeController(const std::string&) {
  return std::make_shared<T>();
}

// Popups and dialogs are built as soon as they are made, before the container keeps them.
template <typename T>
std::shared_ptr<DialogView> MakeDialog(const std::string&) {
  std::shared_ptr<T> dialog = std::make_shared<T>();
  dialog->create(nullptr);
  return dialog;
}

// Fits the class's own Make into the signature a row needs. The make_shared and create(nullptr)
// steps of MakeDialog are not run for this dialog, so Make has to return it ready for the
// container.
std::shared_ptr<DialogView> MakeModifyPasswordDialog(const std::string&) {
  return ModifyPasswordDialog::Make();
}

// T needs a default constructor and must derive from PopupView, because the row can only hold the
// base pointer type. The shared_ptr still destroys the object as a T.
template <typename T>
std::shared_ptr<PopupView> MakePopup(const std::string&) {
  std::shared_ptr<T> popup = std::make_shared<T>();
  popup->create(nullptr);
  return popup;
}

// T is the base type of one registry, so a maker for another registry's type does not compile in
// its table. With two plain pointers a row needs no constructor to run, and the tables are ready
// before any dynamic initialisation.
template <typename T>
struct Row {
  const char* name;
  std::shared_ptr<T> (*make)(const std::string& name);
};

// The names are lookup keys: callers such as View::getViewFromPath("LoginView") spell them out, so
// renaming a row breaks them without a compile error.
const Row<ViewController> kControllers[] = {
    {"TrayView", &MakeController<TrayViewController>},
    {"LoginView", &MakeController<LoginViewController>},
    {"MainView", &MakeController<MainViewController>},
    {"ImagePreview", &MakeController<ImagePreviewController>},
    {"VideoPreview", &MakeController<VideoPreviewController>},
};

const Row<PopupView> kPopups[] = {
    {"EmojiPopup", &MakePopup<EmojiPopup>},           {"MemberAtPopup", &MakePopup<MemberAtPopup>},
    {"ReadStatusPopup", &MakePopup<ReadStatusPopup>}, {"SearchPopup", &MakePopup<SearchPopup>},
    {"ProfilePopup", &MakePopup<ProfilePopup>},
};

// The table decides the registry, not the name: ConferenceVideoView is registered with the dialogs
// and so has to be asked for there.
const Row<DialogView> kDialogs[] = {
    {"SelectContactsDialog", &MakeDialog<SelectContactsDialog>},
    {"HistoryMessageDialog", &MakeDialog<HistoryMessageDialog>},
    {"AboutDialog", &MakeDialog<AboutDialog>},
    {"WebModal", &MakeDialog<WebModal>},
    {"SystemConfigDialog", &MakeDialog<SystemConfigDialog>},
    {"ModifyPasswordDialog", &MakeModifyPasswordDialog},
    {"TrayPopupDialog", &MakeDialog<TrayPopupDialog>},
    {"MsgBoxDialog", &MakeDialog<MsgBoxDialog>},
    {"ZellNotifyDialog", &MakeDialog<ZellNotifyDialog>},
    {"FileDialog", &MakeDialog<FileDialog>},
    {"ConferencePrepareDialog", &MakeDialog<ConferencePrepareDialog>},
    {"ConferenceVideoView", &MakeDialog<ConferenceVideoView>},
    {"ScheduleNotifyDialog", &MakeDialog<ScheduleNotifyDialog>},
};

// Constructs the view without calling create on it, unlike MakePopup and MakeDialog.
template <typename T>
std::shared_ptr<View> MakeView(const std::string&) {
  return std::make_shared<T>();
}

// Views other screens build inside themselves.
const Row<View> kViews[] = {
    {"ChatView", &MakeView<ChatView>},
    {"IMView", &MakeView<IMView>},
    {"ListView", &MakeView<IMListView>},
    {"WebView", &MakeView<IMWebView>},
    {"RichTextView", &MakeView<RichTextView>},
    {"WorkbenchView", &MakeView<WorkbenchView>},
    {"AddressBookView", &MakeView<AddressBookView>},
    {"SidePanel", &MakeView<SidePanel>},
    {"ConferenceView", &MakeView<ConferenceView>},
    {"ScheduleView", &MakeView<ScheduleView>},
    // The IM web view's row above its page.
    {"SearchBar", &MakeView<SearchBarView>},
    {"TitleBar", &MakeView<TitleBarView>},
};

// N is deduced from the table, so a new row is registered without any count to update. Registering
// builds no screen; it only stores a creator under each name.
template <typename T, size_t N>
void Register(ObjectFactory<T>& factory, const Row<T> (&rows)[N]) {
  for (const Row<T>& row : rows) {
    // The creator outlives this loop, so it holds its own copies of the name and the pointer. For
    // the AboutDialog row, the factory keeps the key "AboutDialog", and each run of its creator
    // calls MakeDialog<AboutDialog>("AboutDialog") and makes a new dialog.
    const std::string name = row.name;
    auto make = row.make;
    factory.registerObjectCreator(name, [name, make] { return make(name); });
  }
}

template <typename T, size_t N>
std::vector<std::string> Names(const Row<T> (&rows)[N]) {
  std::vector<std::string> names;
  for (const Row<T>& row : rows)
    names.push_back(row.name);
  return names;
}

}  // namespace

void VonmirApplication::InitRouter() {
  // Its construction registers every view-model creator; screens make their view-models by name.
  ViewModeCreator::Instance();
  // The tray view is handed a callback instead of calling the application itself. The lambda looks
  // the application up when it is invoked, so nothing is captured that could go stale.
  TrayView::SetShowClientWindow([] { VonmirApplication::Instance().ShowView(); });
  Register(ViewRouter::Instance().getObjectFactory(), kControllers);
  Register(PopupViewContainer::Instance().getObjectFactory(), kPopups);
  Register(DialogContainer::Instance().getObjectFactory(), kDialogs);
  Register(ChildViewFactory::Instance(), kViews);
}

// Reads the same tables that InitRouter registers, so the two cannot drift apart, and it works
// before InitRouter has run. The initialiser follows the field order of ViewRegistryNames; as the
// four fields share one type, reordering them there would swap the lists silently.
ViewRegistryNames GetViewRegistryNames() {
  return ViewRegistryNames{Names(kControllers), Names(kPopups), Names(kDialogs), Names(kViews)};
}

}  // namespace client_zell
