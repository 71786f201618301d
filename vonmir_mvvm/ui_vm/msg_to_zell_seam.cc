/*
 * Keeps one process-wide sender behind a mutex; installing swaps it and each send works on its own
 * copy.
 */
#include "vonmir_mvvm/ui_vm/msg_to_zell_seam.h"

#include <mutex>
#include <utility>

#include "base/logging.h"

namespace client_zell {

namespace {

std::mutex& SenderLock() {
  static std::mutex lock;
  return lock;
}

MsgToZellSender& Sender() {
  static MsgToZellSender sender;
  return sender;
}

}  // namespace

void MsgToZell(const std::vector<int64_t>& uids, const std::string& cid, const std::string& mid,
               const std::string& channel) {
  MsgToZellSender sender;
  {
    // Copying lets the call below run without the lock, so a sender may itself install another
    // without deadlocking on this non-recursive mutex.
    std::lock_guard<std::mutex> hold(SenderLock());
    sender = Sender();
  }
  if (!sender) {
    LOG(WARNING) << "MsgToZell: no urgent-notice sender is installed; nothing was sent";
    return;
  }
  sender(uids, cid, mid, channel);
}

MsgToZellSender SetMsgToZellSender(MsgToZellSender sender) {
  std::lock_guard<std::mutex> hold(SenderLock());
  std::swap(Sender(), sender);
  return sender;
}

}  // namespace client_zell
