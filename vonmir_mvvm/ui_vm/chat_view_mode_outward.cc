// Copying messages and the image and video viewers of the chat. Until they are built here, each action is
// logged and does nothing.
#include "base/logging.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"

namespace client_zell {

namespace {

bool NotYet(const char* action) {
  LOG(ERROR) << "ChatViewModel::" << action << " not available";
  return false;
}

}  // namespace

bool ChatViewModel::copyMessage(VariantPtr) {
  return NotYet("copyMessage");
}

bool ChatViewModel::openImageViewer(VariantPtr) {
  return NotYet("openImageViewer");
}

bool ChatViewModel::openVideoViewer(VariantPtr) {
  return NotYet("openVideoViewer");
}

}  // namespace client_zell
