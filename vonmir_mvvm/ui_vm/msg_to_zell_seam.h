// The road from the read-status popup to the urgent-notice sender: re-sends a chat message as an urgent notice
// to chosen receivers through one channel. The urgent-notice JSAPI installs its sender here at start-up; until
// one is installed a send is logged and goes nowhere. Any thread; the sender returns at once.
#ifndef VONMIR_MVVM_UI_VM_MSG_TO_ZELL_SEAM_H_
#define VONMIR_MVVM_UI_VM_MSG_TO_ZELL_SEAM_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace client_zell {

// (receiver uids, conversation id, message id, channel name).
using MsgToZellSender = std::function<void(const std::vector<int64_t>& uids, const std::string& cid,
                                           const std::string& mid, const std::string& channel)>;

// Hands the notice to the installed sender.
void MsgToZell(const std::vector<int64_t>& uids, const std::string& cid, const std::string& mid,
               const std::string& channel);
// Installs `sender` (empty: none) and returns the one it replaces.
MsgToZellSender SetMsgToZellSender(MsgToZellSender sender);

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_MSG_TO_ZELL_SEAM_H_
