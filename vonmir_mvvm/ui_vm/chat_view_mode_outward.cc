// Forwarding, group moderation, members and rights, downloads, viewers, copy and popups from the chat. Until
// they are built here, each action is logged and does nothing.
#include "base/logging.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"

namespace client_zell {

namespace {

bool NotYet(const char* action) {
  LOG(ERROR) << "ChatViewModel::" << action << " not available";
  return false;
}

}  // namespace

bool ChatViewModel::showEmojiPopup(VariantPtr) {
  return NotYet("showEmojiPopup");
}

bool ChatViewModel::showMemberAtPopup(VariantPtr) {
  return NotYet("showMemberAtPopup");
}

bool ChatViewModel::copyMessage(VariantPtr) {
  return NotYet("copyMessage");
}

bool ChatViewModel::openImageViewer(VariantPtr) {
  return NotYet("openImageViewer");
}

bool ChatViewModel::openVideoViewer(VariantPtr) {
  return NotYet("openVideoViewer");
}

bool ChatViewModel::openReadStatusViewer(VariantPtr) {
  return NotYet("openReadStatusViewer");
}

bool ChatViewModel::openCreateZellPanel(VariantPtr) {
  return NotYet("openCreateZellPanel");
}

bool ChatViewModel::closeCreateZellPanel(VariantPtr) {
  return NotYet("closeCreateZellPanel");
}

}  // namespace client_zell
