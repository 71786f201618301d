/*
 * Carries out the video viewer's four actions, each reading what it needs from the argument map
 * and passing it to another part of the client. Looking up the sender goes to a helper member,
 * rotation leaves as a page event, and locating goes to the main window's view. Saving takes two
 * steps: the file dialog's answer starts the download, whose outcome is written to the log and not
 * returned to the page.
 */
#include "vonmir_mvvm/ui_vm/video_perview_view_model.h"

#include <memory>
#include <utility>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/contact/kpw_contact_controller.h"
#include "biz/im/im_message.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "include/cef_values.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/url_parser.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"

namespace client_zell {

namespace {

// The services the view-model calls exist before the first one does, and so outlive it.
[[maybe_unused]] const bool kServicesMade = [] {
  biz::CKPWContactController::Instance();
  DialogContainer::Instance();
  biz::IMMessage::Instance();
  CefJsEventCenter::Instance();
  return true;
}();

const char kRotationEvent[] = "videoViewer.clockwiseRotation";

}  // namespace

// Host "h" with path "/a/b.mp4" gives "h/a/b.mp4", so two links to one video that differ in their
// query alone share a key. The key is joined before destroy, since the parser's strings must not
// be read after it.
std::string VideoKey(const std::string& url_download) {
  utility::UrlParser* parser = utility::UrlParser::parseUrl(url_download);
  const std::string key = parser->hostName + parser->path;
  utility::UrlParser::destroy(&parser);
  return key;
}

bool VideoPreviewViewModel::actionImpl(int action, VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  switch (action) {
    case video_preview_view_model::kActionGetUserProfile:
      return getUserProfile(args);
    case video_preview_view_model::kActionRotateVideo:
      return rotateVideo(args);
    case video_preview_view_model::kActionLocateVideo:
      return locateVideo(args);
    case video_preview_view_model::kActionSaveVideo:
      return saveVideo(args);
    default:
      return false;
  }
}

bool VideoPreviewViewModel::getUserProfile(VariantPtr args) {
  sender_card_.Ask(*this, args);
  return true;
}

bool VideoPreviewViewModel::rotateVideo(VariantPtr args) {
  CefRefPtr<CefDictionaryValue> video = CefDictionaryValue::Create();
  video->SetString("src", VideoKey(page_args::Text(args, "url_download")));
  // The event takes a list of arguments; the page receives the video's dictionary as the first and
  // only one.
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetDictionary(0, video);
  CefJsEventCenter::Instance().FireEvent(kRotationEvent, arguments);
  return true;
}

bool VideoPreviewViewModel::locateVideo(VariantPtr args) {
  // "created_at" is read as a number but handed over as text, so 1700000000 becomes "1700000000".
  // If the view is not there, the record is dropped and the action still counts as handled.
  const VariantPtr record = shell_vm::SwitchConversationRecord(
      page_args::Text(args, "cid"), page_args::Text(args, "mid"), std::to_string(page_args::Int(args, "created_at")));
  if (View* im_view = View::getViewFromPath("MainView.IMView"))
    im_view->notify(im_view::kViewEventSwitchConversation, record);
  return true;
}

bool VideoPreviewViewModel::saveVideo(VariantPtr args) {
  DialogView* dialog = DialogContainer::Instance().getObject("FileDialog", true);
  if (!dialog)
    return true;
  // Both ids are copied out before the dialog opens, because the answer may arrive later. The
  // callback holds these strings and not this view-model, so it does not depend on the viewer
  // still being there.
  const std::string cid = page_args::Text(args, "cid");
  const std::string mid = page_args::Text(args, "mid");
  dialog->doModal(args, [cid, mid](VariantPtr answer) {
    const std::string save_path = page_args::Text(answer, "save_path");
    // Cancelled: no trace.
    if (save_path.empty())
      return;
    // The download wants file name and folder apart: "/home/u/clip.mp4" is split into "clip.mp4"
    // and "/home/u".
    const base::FilePath path(save_path);
    biz::IMMessage::Instance().DownloadFileMessage(
        cid, mid, path.BaseName().value(), path.DirName().value(),
        [](long task_id) { LOG(INFO) << "DownloadFileMessage success, task_id=" << task_id; },
        [](long, long, long, int) {},
        [](long task_id) { LOG(INFO) << "DownloadFileMessage success, task_id=" << task_id; },
        [](long task_id, const biz::ErrorResult& error) {
          LOG(ERROR) << "DownloadFileMessage faield." << error.debugString() << ",task_id=" << task_id;
        });
  });
  return true;
}

}  // namespace client_zell
