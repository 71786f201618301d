// Forwarding a message of the chat page: the contact picker, then each picked conversation and person in turn,
// asking first where decrypted content would leave a conversation without parent for one with a parent.
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/current_user.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_message.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/helper/helper.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode_support.h"

namespace client_zell {

namespace {

using ostrel::yorb::OVXConversation;

// The targets of one forward, handled one at a time; owned by the callbacks of the step in flight.
class ForwardWalk : public std::enable_shared_from_this<ForwardWalk> {
 public:
  // Nothing runs until Next is called. The object has to be held by a shared_ptr by then, because
  // Next and Ask call shared_from_this. `weak` serves only to report a failed forward.
  ForwardWalk(std::string from_cid, std::string mid, bool sub_conv, const std::vector<std::string>& targets,
              std::weak_ptr<ChatViewModel> weak)
      : from_cid_(std::move(from_cid)),
        mid_(std::move(mid)),
        sub_conv_(sub_conv),
        remaining_(targets.begin(), targets.end()),
        weak_(std::move(weak)) {}

  // Takes one target and looks it up; Forward or Ask then handles it and calls Next again, until
  // the queue is empty and the last callback lets go of the walk. With a source without parent and
  // targets A (no parent) and B (with parent), A is forwarded at once and B waits for the user's
  // answer.
  void Next() {
    if (remaining_.empty())
      return;
    const std::string to_cid = remaining_.front();
    // Removed before the lookup starts, so each entry is tried once, whether it is sent, refused
    // or fails. An id listed twice is handled twice.
    remaining_.pop_front();
    // The callbacks hold this copy. Without it the walk would be destroyed as soon as the
    // statement that started it ends.
    std::shared_ptr<ForwardWalk> self = shared_from_this();
    biz::IMConversation::Instance().GetConversation(
        to_cid,
        [self, to_cid](const OVXConversation& target) {
          // Only a source without parent going to a target with one needs the question. A source
          // with a parent goes anywhere unasked, and a target without parent takes any source.
          if (self->sub_conv_ || target.parent_id.empty())
            self->Forward(to_cid);
          else
            self->Ask(to_cid);
        },
        [self, to_cid](const biz::ErrorResult& error) {
          LOG(ERROR) << "GetConversation Failed. " << error.debugString() << ",to_cid=" << to_cid;
          // The target's parent is unknown: it may be an outside chat, so ask unless the source has one too.
          if (self->sub_conv_)
            self->Forward(to_cid);
          else
            self->Ask(to_cid);
        });
  }

 private:
  // The walk stands still while the box is open: the next target is not looked up before the
  // answer.
  void Ask(const std::string& to_cid) {
    std::shared_ptr<ForwardWalk> self = shared_from_this();
    // Posted because the dialog belongs to the UI thread, and the lookup's callback that leads
    // here need not run there.
    CefPostTask(TID_UI, [self, to_cid] {
      DialogView* box = DialogContainer::Instance().getObject("MsgBoxDialog", "MsgBoxDialog", true);
      // With no box to ask in there is no consent, so this target is skipped and the others still
      // get their turn.
      if (!box) {
        self->Next();
        return;
      }
      box->doModal(chat_vm::MessageBoxInput("pc_env_app_name", "vx_send_file_encrypt", "pc_common_decrypt_send",
                                            "pc_common_not_send", "normal"),
                   [self, to_cid](VariantPtr answer) {
                     // Any answer other than the left button leaves this target out without ending
                     // the walk.
                     if (chat_vm::LeftButton(answer))
                       self->Forward(to_cid);
                     else
                       self->Next();
                   });
    });
  }

  // Not awaited: the next target starts while this forward is still in the facade.
  void Forward(const std::string& to_cid) {
    // A local copy, so that the error callback captures the view model's weak pointer and not the
    // walk, which may be finished before the error arrives.
    const std::weak_ptr<ChatViewModel> weak = weak_;
    // One target per call, so each failure is reported by itself. The null argument is the success
    // side: a forward that works is not reported.
    biz::IMMessage::Instance().ForwardMessage(
        from_cid_, mid_, {to_cid}, nullptr, [weak](const std::string& cid, const biz::ErrorResult& error) {
          // The wide reason is preferred and converted to UTF-8; the narrow one stands in when it
          // is empty.
          const std::string reason = error.reason().empty() ? error.reasonA() : base::WideToUTF8(error.reason());
          LOG(ERROR) << "ForwardMessage " << cid << " Error " << error.code() << ", " << reason;
          const int64_t code = error.code();
          PostToUi(weak, [code, reason](ChatViewModel& chat) {
            auto report = std::make_shared<Variant>(Variant::Map());
            (*report)["result"] = Variant(false);
            (*report)["code"] = Variant(static_cast<long>(code));
            (*report)["reason"] = Variant(reason);
            chat.setProperty("error", report, true);
          });
        });
    Next();
  }

  const std::string from_cid_;
  const std::string mid_;
  // True when the source conversation has a parent id. It is looked up once, before the walk is
  // made, and holds for all targets.
  const bool sub_conv_;
  // The only field that changes after construction. It has no lock: Next alone touches it, and one
  // step starts the following one, which must stay so if the walk is changed.
  std::deque<std::string> remaining_;
  const std::weak_ptr<ChatViewModel> weak_;
};

}  // namespace

bool ChatViewModel::sendForward(VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  if (!args || !args->isMap())
    return false;
  DialogView* picker = chat_vm::ContactPicker();
  if (!picker)
    return false;
  const std::weak_ptr<ChatViewModel> weak = WeakSelf(this);
  // Stays 0 when the request has no usable "type", which then means one target and a false flag.
  int64_t type = 0;
  page_args::ReadInt(args, "type", &type, page_args::kIntegers);
  // Type 1 gives 50 and true, type 2 gives 1 and true, anything else gives 1 and false. Both
  // values go into the picker's address.
  const int max_items = type == 1 ? 50 : 1;
  const bool flag = type == 1 || type == 2;
  // Read now and carried along by value, so the message forwarded is the one asked for even if the
  // user switches conversations while the picker is open.
  const std::string cid = page_args::Text(args, "cid");
  const std::string mid = page_args::Text(args, "mid");
  auto arguments = std::make_shared<Variant>(Variant::Map());
  (*arguments)["window_title"] = Variant(biz::I18NManager::Instance().GetLocalizedString("pc_conv_forward_message"));
  (*arguments)["url"] = Variant(MakeForwordMessageSelectUserUrl(max_items, flag));
  // The container keeps the dialog for the life of the process. The picker opens on a later turn of the loop.
  PostToUi(weak, [picker, arguments, weak, cid, mid](ChatViewModel&) {
    // A null result, or a view model that went away while the picker was open, ends the request
    // with nothing forwarded.
    picker->doModal(arguments, [weak, cid, mid](VariantPtr result) {
      std::shared_ptr<ChatViewModel> model = weak.lock();
      if (model && result)
        model->ForwardMessage(cid, mid, result);
    });
  });
  return true;
}

void ChatViewModel::ForwardMessage(const std::string& str_from_cid, const std::string& mid, const VariantPtr& result) {
  CEF_REQUIRE_UI_THREAD();
  if (!result || !result->isMap())
    return;
  // Conversations come first, then people, each turned into the id of the one-to-one conversation
  // with the user. Picking "g1" and person 7 as user 3 gives "g1" followed by MakeSingleCid(3, 7).
  // A person's id that does not read as a number is dropped.
  std::vector<std::string> targets = chat_vm::PickedIds(result, "cids");
  const int64_t self_uid = biz::CurrentUser::GetOpenId();
  for (const std::string& uid : chat_vm::PickedIds(result, "uids")) {
    int64_t peer_uid = 0;
    if (page_args::IntFromText(uid, &peer_uid))
      targets.push_back(biz::IMConversation::MakeSingleCid(self_uid, peer_uid));
  }
  const std::weak_ptr<ChatViewModel> weak = WeakSelf(this);
  // The source is looked up first because its parent decides whether any target needs a question.
  // If that fails, no walk starts.
  biz::IMConversation::Instance().GetConversation(
      str_from_cid,
      [str_from_cid, mid, targets, weak](const OVXConversation& source) {
        std::make_shared<ForwardWalk>(str_from_cid, mid, !source.parent_id.empty(), targets, weak)->Next();
      },
      nullptr);
}

}  // namespace client_zell
