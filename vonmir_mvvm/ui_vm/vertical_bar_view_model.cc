/*
 * Turns the navigation bar's action codes into calls on the contact manager, the login service, a
 * shell hook or the dialog container. A true result says that the request was accepted, not that
 * it succeeded. The profile request has an answer that comes back later: it travels from the
 * contact manager's callback through PostToUi to the UI thread, where it updates the current user
 * first and then the property the bar shows.
 */
#include "vonmir_mvvm/ui_vm/vertical_bar_view_model.h"

#include <memory>
#include <string>

#include "base/logging.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/user_profile.h"
#include "biz/login/login_service.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/path_helper.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"

namespace client_zell {

namespace {

// The dialog opens application-modal and answers nobody.
void OpenDialog(const char* name, VariantPtr value) {
  // Null is handled here, not by the callers: it is logged and the call ends, so the methods that
  // open dialogs return true even when none came up.
  DialogView* dialog = DialogContainer::Instance().getObject(name, true);
  if (!dialog) {
    LOG(ERROR) << "VerticalBarViewModel: no dialog " << name;
    return;
  }
  dialog->doModal(value, AlertCallback());
}

}  // namespace

bool VerticalBarViewModel::actionImpl(int action, VariantPtr value) {
  CEF_REQUIRE_UI_THREAD();
  switch (action) {
    case vertical_bar_view_mode::kActionUpdateUserInfo:
      return updateUserInfo(value);
    case vertical_bar_view_mode::kActionLogout:
      return logout(value);
    case vertical_bar_view_mode::kActionShowProfile:
      return showProfile(value);
    case vertical_bar_view_mode::kActionModifyPassword:
      return showModifyPassword(value);
    case vertical_bar_view_mode::kActionManageBackend:
      return showBackend(value);
    case vertical_bar_view_mode::kActionShowAbout:
      return showAbout(value);
    case vertical_bar_view_mode::kActionShowSystemConfig:
      return showSystemConfig(value);
    default:
      return false;
  }
}

bool VerticalBarViewModel::updateUserInfo(VariantPtr value) {
  // The answer may come after the bar let this view-model go.
  const std::weak_ptr<VerticalBarViewModel> weak = WeakSelf(this);
  // A null profile is dropped and the failure callback is empty, so in both cases "user_info" and
  // the stored avatar id keep their earlier values and the bar hears of no error.
  biz::ContactManager::Instance().GetUserProfileById(
      biz::CurrentUser::GetOpenId(),
      [weak](const biz::ContactManager::UserProfilePtr& profile) {
        if (!profile)
          return;
        // Copied here: the profile is shared with the contact cache, which other threads change.
        const std::string nick = profile->nick();
        const std::string media_id = profile->avatar_media_id();
        // The task carries two strings and the weak pointer, so it keeps neither the profile nor
        // this view-model alive while it waits for the UI thread.
        PostToUi(weak, [nick, media_id](VerticalBarViewModel& model) {
          biz::CurrentUser::Instance().setAvatarMediaId(media_id);
          auto info = std::make_shared<Variant>(Variant::Map());
          (*info)["title_text"] = Variant(nick);
          (*info)["title_media_id"] = Variant(media_id);
          model.setProperty("user_info", info, true);
        });
      },
      [](const biz::ErrorResult&) {});
  return true;
}

// The draft event must go out before Logout, because the restart that follows ends the open chat
// with the client. Without a chat view that step is skipped and the log-out still runs.
bool VerticalBarViewModel::logout(VariantPtr value) {
  // What is typed in the open chat stays as its draft, as on leaving it for another chat: the next sign-in finds it.
  if (View* chat = View::getViewFromPath("MainView.IMView.ChatView"))
    chat->notify(chat_view::kViewEventKeepDraft, nullptr);
  // The login service restarts the client at the login screen by itself; its failure it only logs.
  biz::LoginService::Logout(nullptr, nullptr);
  return true;
}

bool VerticalBarViewModel::showProfile(VariantPtr value) {
  int64_t px = 0;
  int64_t py = 0;
  // Both coordinates are needed: {"px": 40} alone passes the first read, fails the second and
  // returns false before the popup is asked for. An unset hook, by contrast, still ends in true.
  if (!page_args::ReadInt(value, "px", &px, page_args::kIntegers) ||
      !page_args::ReadInt(value, "py", &py, page_args::kIntegers))
    return false;
  if (auto show = GetShellViewModelHooks().show_profile_popup)
    show(px, py, biz::CurrentUser::GetOpenId(), biz::CurrentUser::GetTenantId(), 0, false);
  return true;
}

bool VerticalBarViewModel::showModifyPassword(VariantPtr value) {
  OpenDialog("ModifyPasswordDialog", value);
  return true;
}

bool VerticalBarViewModel::showBackend(VariantPtr value) {
  return true;
}

bool VerticalBarViewModel::showAbout(VariantPtr value) {
  // Built afresh on each call with `value` ignored, so the version shown does not depend on what
  // the page sent.
  auto input = std::make_shared<Variant>(Variant::Map());
  (*input)["version"] = Variant(utility::PathHelper::GetCurrentVersion());
  OpenDialog("AboutDialog", input);
  return true;
}

bool VerticalBarViewModel::showSystemConfig(VariantPtr value) {
  OpenDialog("SystemConfigDialog", nullptr);
  return true;
}

}  // namespace client_zell
