/*
 * Serves the image viewer: looks up the sender's card, saves the image and forwards its message.
 * Saving and forwarding each open a modal dialog and go on in its answer, which holds the
 * view-model weakly because the viewer may close first. A save then copies a local file at once or
 * downloads the media first, and both ways end in CopyAndReport on the UI thread. A forward turns
 * the picked contacts into conversation ids and hands them to the message service.
 */
#include "vonmir_mvvm/ui_vm/image_perview_view_model.h"

#include <memory>
#include <utility>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/kpw_contact_controller.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_message.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/os_shell.h"
#include "vonmir_mvvm/helper/helper.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"

namespace client_zell {

namespace {

using ViewModelWeak = std::weak_ptr<ViewModel>;

// The services the view-model calls exist before the first one does, and so outlive it.
[[maybe_unused]] const bool kServicesMade = [] {
  biz::I18NManager::Instance();
  biz::CKPWContactController::Instance();
  DialogContainer::Instance();
  biz::MediaIdManager::Instance();
  biz::CurrentUser::Instance();
  biz::IMMessage::Instance();
  return true;
}();

const char kOrigin[] = "origin";
const char kSaveSuccess[] = "pc_image_download_success";
const char kSaveFailed[] = "pc_image_download_failed";

// The strings of selection[key]["ids"]; nothing when any step is of another shape.
std::vector<std::string> IdsAt(const Variant& selection, const char* key) {
  std::vector<std::string> ids;
  // The order of the checks matters: each at() is reached only once has() and isMap() have
  // confirmed the level above it.
  if (!selection.has(key) || !selection.at(key).isMap() || !selection.at(key).has("ids") ||
      !selection.at(key).at("ids").isArray())
    return ids;
  for (const Variant& id : selection.at(key).at("ids").asConstArray()) {
    // An entry that is not a string is skipped, and the others are still returned.
    if (id.isString())
      ids.push_back(id.asConstString());
  }
  return ids;
}

// True for the two media id forms, which have to be downloaded; whatever else comes in is treated
// as a local path.
bool IsRemote(const std::string& file_real_path) {
  return biz::MediaIdManager::IsMediaIdUrl(file_real_path) || biz::MediaIdManager::IsAuthMediaIdUrl(file_real_path);
}

// Shown inside the viewer: success or failure with the localised text of `key`.
void ToastResult(ViewModel& model, bool success, const char* key) {
  auto value = std::make_shared<Variant>(Variant::Map());
  (*value)["toast_rout_path"] = Variant("");
  (*value)["messageType"] = Variant(static_cast<long>(success ? 0 : 1));
  (*value)["message"] = Variant(biz::I18NManager::Instance().GetLocalizedString(key));
  model.toast(value);
}

// On the UI thread. The copy is the user's, so it is made even when the view-model has gone; only the toast is
// then dropped. A source that does not open leaves the chosen file as it was.
void CopyAndReport(const ViewModelWeak& weak, const std::string& source, const std::string& save_path) {
  // Copies before the model is locked, so that the file is written whether or not there is still a
  // viewer to tell.
  const bool copied = utility::OsShell::ShellCopyFile(source, save_path);
  if (!copied)
    LOG(ERROR) << "saveImage: the copy to the chosen file failed";
  // The locked pointer keeps the model alive while the toast is shown.
  if (ViewModelPtr model = weak.lock())
    ToastResult(*model, copied, copied ? kSaveSuccess : kSaveFailed);
}

}  // namespace

// With own_id 5, "cids" holding "c1" and "uids" holding "8" and "x", the result is "c1" followed
// by the single chat id of 5 and 8; "x" is dropped. Duplicates are kept, so a peer picked both as
// a chat and as a contact appears twice.
std::vector<std::string> ForwardTargets(const VariantPtr& selection, int64_t own_id) {
  std::vector<std::string> targets;
  if (!selection || !selection->isMap())
    return targets;
  targets = IdsAt(*selection, "cids");
  for (const std::string& uid : IdsAt(*selection, "uids")) {
    int64_t peer = 0;
    if (page_args::IntFromText(uid, &peer))
      targets.push_back(biz::IMConversation::MakeSingleCid(own_id, peer));
  }
  return targets;
}

std::string SaveNameFor(const std::string& file_real_path) {
  if (IsRemote(file_real_path)) {
    const std::string url = biz::MediaIdManager::MediaIdToUrl(file_real_path, kOrigin);
    const size_t slash = url.rfind('/');
    // For "media/a/pic.png" the last slash is at 7 and the name is "pic.png". A URL without a
    // slash, or ending in one, gives an empty name. A query after the last slash would stay in the
    // name.
    return slash == std::string::npos ? std::string() : url.substr(slash + 1);
  }
  return base::FilePath(file_real_path).BaseName().value();
}

ImagePreviewViewModel::~ImagePreviewViewModel() = default;

bool ImagePreviewViewModel::actionImpl(int action, VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  switch (action) {
    case image_preview_view_model::kActionGetUserProfile:
      return getUserProfile(args);
    case image_preview_view_model::kActionForwardImage:
      return forwardMessage(args);
    case image_preview_view_model::kActionSaveImage:
      return saveImage(args);
    default:
      return false;
  }
}

bool ImagePreviewViewModel::getUserProfile(VariantPtr args) {
  sender_card_.Ask(*this, args);
  return true;
}

bool ImagePreviewViewModel::saveImage(VariantPtr args) {
  // The value must be a map, because the proposed name is written into it and it then serves as
  // the dialog's input.
  if (!args || !args->isMap())
    return true;
  const std::string file_real_path = page_args::Text(args, "file_real_path");
  std::string file_name = page_args::Text(args, "file_name");
  // A name from the caller wins. The final name goes back into the caller's own map, which is
  // therefore changed by this call.
  if (file_name.empty())
    file_name = SaveNameFor(file_real_path);
  (*args)["file_name"] = Variant(file_name);

  DialogView* dialog = DialogContainer::Instance().getObject("FileDialog", true);
  if (!dialog)
    return true;
  // The callbacks capture this weak pointer and copies of the strings, never `this`, as a download
  // can outlast the viewer.
  const ViewModelWeak weak = weak_from_this();
  const bool remote = IsRemote(file_real_path);
  dialog->doModal(args, [weak, remote, file_real_path](VariantPtr answer) {
    const std::string save_path = page_args::Text(answer, "save_path");
    // No path means that no file was chosen: nothing is copied and no toast appears.
    if (save_path.empty())
      return;
    if (!remote) {
      CopyAndReport(weak, file_real_path, save_path);
      return;
    }
    biz::MediaIdManager::Instance().DownloadMedia(
        file_real_path, kOrigin,
        [weak, save_path](const std::string& downloaded) {
          // Posted with CefPostTask and not tied to the model, since the copy has to be made even
          // after the viewer has closed. CopyAndReport locks the pointer itself when it comes to
          // the toast.
          CefPostTask(TID_UI, [weak, downloaded, save_path] { CopyAndReport(weak, downloaded, save_path); });
        },
        [weak](const biz::ErrorResult&) {
          // A failed download leaves only a toast to show, which needs the model, so this post
          // goes through the weak pointer.
          PostToUi(weak, [](ViewModel& model) { ToastResult(model, false, kSaveFailed); });
        });
  });
  return true;
}

bool ImagePreviewViewModel::forwardMessage(VariantPtr args) {
  DialogView* dialog = DialogContainer::Instance().getObject("SelectContactsDialog", true);
  if (!dialog)
    return true;
  auto input = std::make_shared<Variant>(Variant::Map());
  (*input)["window_title"] = Variant(biz::I18NManager::Instance().GetLocalizedString("pc_conv_forward_message"));
  // One target per forward.
  (*input)["url"] = Variant(MakeForwordMessageSelectUserUrl(1, true));
  // Both ids are read before the task is posted, so the forward concerns the message shown at the
  // time of the request, even if the viewer has moved on when the user picks a target.
  const std::string cid = page_args::Text(args, "cid");
  const std::string mid = page_args::Text(args, "mid");
  const ViewModelWeak weak = weak_from_this();
  // The container keeps the dialog until the process ends.
  CefPostTask(TID_UI, [dialog, input, weak, cid, mid] {
    dialog->doModal(input, [weak, cid, mid](VariantPtr selection) {
      // The downcast holds because the weak pointer was taken from this very object; a model that
      // has gone gives null, and the selection is then ignored.
      auto model = std::static_pointer_cast<ImagePreviewViewModel>(weak.lock());
      if (model && selection)
        model->ForwardMessage(cid, mid, selection);
    });
  });
  return true;
}

void ImagePreviewViewModel::ForwardMessage(const std::string& from_cid, const std::string& mid,
                                           const VariantPtr& selection) {
  CEF_REQUIRE_UI_THREAD();
  if (!selection || !selection->isMap())
    return;
  // The current user's id is read when the selection arrives, not when the picker opens. The
  // callbacks capture nothing of the model, so the viewer may close while the message is being
  // forwarded.
  biz::IMMessage::Instance().ForwardMessage(
      from_cid, mid, ForwardTargets(selection, biz::CurrentUser::GetOpenId()),
      [](const std::string&, const ostrel::yorb::OVXMessage&) {},
      [](const std::string& cid, const biz::ErrorResult& error) {
        LOG(ERROR) << "ForwardMessage failed. " << error.debugString() << ", cid=" << cid;
      });
}

}  // namespace client_zell
