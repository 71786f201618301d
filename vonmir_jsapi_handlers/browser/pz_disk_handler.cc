/*
 * Describes two families of file calls to pages and refuses each call after logging it. Each
 * Apis() table maps page names to members, and one macro defines those members, so they differ
 * only in class, name and log text. A member reads nothing from its arguments but their number,
 * keeps no state and returns false without using the callback, which leaves the answer to its
 * caller.
 */
#include "vonmir_jsapi_handlers/browser/pz_disk_handler.h"

#include "base/logging.h"

namespace client_zell {
namespace jsapi_handler {

const std::string PZDiskHandler::cef_declare_sdk_name_ = "pzDisk";
bool PZDiskHandler::registed_jsapi_sdk_item_description = false;
// Kept as a class of its own so that pages find getDropedFiles under "dragdrop" and not under
// "pzDisk"; both families share this file because they refuse in the same way.
const std::string DragdropHandler::cef_declare_sdk_name_ = "dragdrop";
bool DragdropHandler::registed_jsapi_sdk_item_description = false;

const PZDiskHandler::Table& PZDiskHandler::Apis() {
  typedef PZDiskHandler F;
  // The table and the macro lines below must stay in step: an entry here needs a member declared
  // in the header and defined below. A member that comes to do real work needs its own definition
  // in place of its macro line, and must return true once it takes the query.
  static const Table apis = {
      {"download", Described::kAsync, kEmptyProperty, &F::onDownload},
      {"upload", Described::kAsync, kEmptyProperty, &F::onUpload},
      {"saveMessageFile", Described::kAsync, kEmptyProperty, &F::onSaveMessageFile},
      {"uploadFiles", Described::kAsync, kEmptyProperty, &F::onUploadFiles},
      {"downloadFiles", Described::kAsync, kEmptyProperty, &F::onDownloadFiles},
      {"getOldGroupFiles", Described::kAsync, kEmptyProperty, &F::onGetOldGroupFiles},
      {"uploadZellAttach", Described::kAsync, kEmptyProperty, &F::onUploadZellAttach},
      {"uploadFileToFileServer", Described::kAsync, kEmptyProperty, &F::onUploadFileToFileServer},
      {"selectZellAttachFromCloudDisk", Described::kAsync, kEmptyProperty, &F::onSelectZellAttachFromCloudDisk},
      {"sendFileLinkCard", Described::kAsync, kEmptyProperty, &F::onSendFileLinkCard},
      {"saveMessageFileToCloud", Described::kAsync, kEmptyProperty, &F::onSaveMessageFileToCloud},
      {"uploadFilesToCloud", Described::kAsync, kEmptyProperty, &F::onUploadFilesToCloud},
  };
  return apis;
}

const DragdropHandler::Table& DragdropHandler::Apis() {
  typedef DragdropHandler F;
  // The spelling "getDropedFiles" is the name pages call, so correcting it would break them.
  static const Table apis = {
      {"getDropedFiles", Described::kAsync, kEmptyProperty, &F::onGetDropedFiles},
  };
  return apis;
}

// A member that writes its log text and the argument count, then refuses the call.
#define VONMIR_LOGGED_REFUSAL(Family, Member, log_text)                                                       \
  bool Family::Member(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue> arguments, \
                      CefRefPtr<Callback>) {                                                                  \
    LOG(INFO) << log_text << (arguments ? arguments->GetSize() : 0);                                          \
    return false;                                                                                             \
  }

// Each log text ends in a space because the count is written straight after it: a call with two
// arguments logs "onDownload 2". Missing arguments are logged as 0.
VONMIR_LOGGED_REFUSAL(PZDiskHandler, onDownload, "onDownload ")
VONMIR_LOGGED_REFUSAL(PZDiskHandler, onUpload, "onUpload ")
VONMIR_LOGGED_REFUSAL(PZDiskHandler, onSaveMessageFile, "onSaveMessageFile ")
VONMIR_LOGGED_REFUSAL(PZDiskHandler, onUploadFiles, "onUploadFiles ")
VONMIR_LOGGED_REFUSAL(PZDiskHandler, onDownloadFiles, "onDownloadFiles ")
VONMIR_LOGGED_REFUSAL(PZDiskHandler, onGetOldGroupFiles, "onGetOldGroupFiles ")
VONMIR_LOGGED_REFUSAL(PZDiskHandler, onUploadZellAttach, "onUploadZellAttach ")
VONMIR_LOGGED_REFUSAL(PZDiskHandler, onUploadFileToFileServer, "onUploadFileToFileServer ")
VONMIR_LOGGED_REFUSAL(PZDiskHandler, onSelectZellAttachFromCloudDisk, "onSelectZellAttachFromCloudDisk ")
VONMIR_LOGGED_REFUSAL(PZDiskHandler, onSendFileLinkCard, "onSendFileLinkCard ")
VONMIR_LOGGED_REFUSAL(PZDiskHandler, onSaveMessageFileToCloud, "onSaveMessageFileToCloud ")
VONMIR_LOGGED_REFUSAL(PZDiskHandler, onUploadFilesToCloud, "onUploadFilesToCloud ")
// Unlike the cloud disk's, this text has no "on".
VONMIR_LOGGED_REFUSAL(DragdropHandler, onGetDropedFiles, "getDropedFiles ")

#undef VONMIR_LOGGED_REFUSAL

}  // namespace jsapi_handler
}  // namespace client_zell
