// The `pzDisk` (cloud disk) and `dragdrop` families: described to pages, but the client keeps no cloud disk and
// hands no dropped files to pages, so each call is logged with its argument count and refused.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PZ_DISK_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PZ_DISK_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class PZDiskHandler : public HandlerFamily<PZDiskHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "pzDisk"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // Each logs its name and the argument count, then refuses.
  ApiMember onDownload;
  ApiMember onUpload;
  ApiMember onSaveMessageFile;
  ApiMember onUploadFiles;
  ApiMember onDownloadFiles;
  ApiMember onGetOldGroupFiles;
  ApiMember onUploadZellAttach;
  ApiMember onUploadFileToFileServer;
  ApiMember onSelectZellAttachFromCloudDisk;
  ApiMember onSendFileLinkCard;
  ApiMember onSaveMessageFileToCloud;
  ApiMember onUploadFilesToCloud;
};

class DragdropHandler : public HandlerFamily<DragdropHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "dragdrop"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // Logs "getDropedFiles " and the argument count, then refuses.
  ApiMember onGetDropedFiles;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PZ_DISK_HANDLER_H_
