/*
 * Runs a group avatar change as a chain of callbacks: the upload yields a media id, the icon
 * update uses that id, and the result goes to the page's reply function. A failure in either step
 * ends the chain and takes the same route back as a success. The page's function and the
 * conversation id are copied from callback to callback, which is what keeps a request alive.
 */
#include "vonmir_mvvm/ui_vm/web_modal_model.h"

#include <memory>
#include <string>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_file_uploader.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "vonmir_mvvm/ui_base/page_args.h"

namespace client_zell {

namespace {

using Reply = Variant::Function;

// The engine answers on its own threads; the page's reply goes out from the file-background thread.
void Answer(const Reply& reply, Variant::Map answer) {
  // A page that sent no function gets no answer, yet the change itself still runs and is logged.
  if (!reply)
    return;
  // On the right thread the reply runs at once, inside this call; from elsewhere it is posted with
  // its own copy of the map, so the caller's map may go out of scope.
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    CefPostTask(TID_FILE_BACKGROUND, [reply, answer] { reply(std::make_shared<Variant>(answer)); });
    return;
  }
  reply(std::make_shared<Variant>(answer));
}

void AnswerFailure(const Reply& reply, const biz::ErrorResult& error) {
  Variant::Map answer;
  answer["result"] = Variant(false);
  answer["code"] = Variant(static_cast<long>(error.code()));
  answer["reason"] = Variant(error.reasonA());
  Answer(reply, answer);
}

}  // namespace

bool WebModalModel::actionImpl(int action, VariantPtr args) {
  if (action == web_modal_model::kActionChangeGroupAvatar)
    return onChangeGroupAvatar(args);
  return false;
}

bool WebModalModel::onChangeGroupAvatar(VariantPtr args) {
  const std::string cid = page_args::Text(args, "cid");
  const std::string avatar_path = page_args::Text(args, "avatar_path");
  Reply reply;
  // Has comes before at, so a missing "callback" is not looked up, and a value that is not a
  // function leaves the reply empty instead of being converted.
  if (page_args::Has(args, "callback") && args->at("callback").isFunction()) {
    Variant callback = args->at("callback");
    reply = callback.asFunction();
  }
  LOG(INFO) << "onChangeGroupAvatar cid " << cid << " avatar_path " << avatar_path;
  // The callbacks hold copies, not this view-model: the dialog has closed by now and may be gone.
  biz::IMFileUploader::Instance().UploadFile(
      avatar_path, biz::IMFileUploader::CreateCallback(), biz::IMFileUploader::ProgressCallback(),
      [reply, cid](const std::string& media_id) {
        // Runs after a successful upload, because the icon is set by the media id the upload
        // returns. Each path through the two steps ends in a single Answer, so the page is not
        // answered twice.
        biz::IMConversation::Instance().UpdateIcon(
            media_id, cid,
            [reply](const std::string&, const std::string&) {
              LOG(INFO) << "onChangeGroupAvatar success";
              Variant::Map answer;
              answer["result"] = Variant(true);
              Answer(reply, answer);
            },
            [reply](const biz::ErrorResult& error) {
              LOG(ERROR) << "onChangeGroupAvatar fail," << error.debugString();
              AnswerFailure(reply, error);
            });
      },
      [reply](const biz::ErrorResult& error) {
        LOG(ERROR) << "on_upload_failure fail," << error.debugString();
        AnswerFailure(reply, error);
      });
  return true;
}

}  // namespace client_zell
