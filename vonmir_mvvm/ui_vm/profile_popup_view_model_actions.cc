// The profile card's actions: send a message, add and accept a friend, set the remark, each for the person on
// show. Each starts one call and returns; every answer is copied into a task on the UI thread that holds the
// view-model weakly.
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_define.h"
#include "biz/contact/current_user.h"
#include "biz/contact/kpw_contact_controller.h"
#include "biz/im/im_conversation.h"
#include "biz/yq/yq_interface.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "include/cef_values.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/profile_popup_view_model.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"

namespace client_zell {

namespace {

const char kIMView[] = "MainView.IMView";
const char kAddSourceCode[] = "17";

// Wall-clock time since the epoch in whole milliseconds, rounded down by integer division:
// 1700000000123456789 nanoseconds give "1700000000123".
std::string NowMillisText() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 1000000);
}

using Weak = std::weak_ptr<ProfilePopupViewModel>;

// Listeners get a single argument, a dictionary with two text entries. Ids travel as decimal text
// because a JavaScript number is exact only up to 2^53, and a 64-bit id can be larger.
void FirePageEvent(const std::string& name, const std::string& first_key, const std::string& first,
                   const std::string& second_key, const std::string& second) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  dictionary->SetString(first_key, first);
  dictionary->SetString(second_key, second);
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetDictionary(0, dictionary);
  CefJsEventCenter::Instance().FireEvent(name, arguments);
}

// The failure task of the three directory actions: the reason as "error", no page event.
biz::CKPWContactController::FailureFunc_t PostFailure(Weak weak, const char* log_line) {
  // log_line is kept as a bare pointer until the answer comes, so callers must pass a string
  // literal or other text that lives as long. The reason is turned into a string before posting,
  // since the error object is just borrowed for this call.
  return [weak, log_line](const biz::ErrorResult& error) {
    const std::string reason = base::WideToUTF8(error.reason());
    LOG(INFO) << log_line << reason;
    PostToUi(weak, [reason](ProfilePopupViewModel& model) { model.setResult(false, reason); });
  };
}

}  // namespace

// A chain of asynchronous steps: look the conversation up, create it if the lookup fails, stamp it
// with the current time, then switch the chat view to it. True means that the lookup was started;
// later failures are logged or shown as a toast.
bool ProfilePopupViewModel::sendMessage(VariantPtr) {
  CEF_REQUIRE_UI_THREAD();
  // Reported before the card is tested, so a click with no card on show is counted as well.
  biz::YqInterface::Instance().commitPageButtonClicked("Button-sendmessage", std::string(),
                                                       biz::YqInterface::Properties());
  if (!profile_ || !profile_->isMap() || !profile_->has("uid")) {
    LOG(INFO) << "sendMessage return false ";
    return false;
  }
  // Read from the dictionary and not from uid; onCard() fills both from the same profile, so they
  // name the same person.
  const int64_t peer = profile_->at("uid").asInt64();
  // The id is worked out from the two user ids, so it is known before any conversation exists. The
  // stamp uses it after a creation too and ignores the conversation handed back, so both must
  // agree on the id.
  const std::string cid = biz::IMConversation::MakeSingleCid(biz::CurrentUser::GetOpenId(), peer);
  const Weak weak = WeakSelf(this);

  // Shared by both routes, found and newly created. It captures by value because the callbacks
  // that hold copies of it run after sendMessage() has returned.
  auto stamp = [weak, cid] {
    LOG(INFO) << "sendMessage on_success ";
    const std::map<std::string, std::string> extension = {{"updateAt", NowMillisText()}};
    // The view switches from the success callback, so the new time is stored before the
    // conversation opens. If the update fails, the failure is logged and the view stays where it
    // is.
    biz::IMConversation::Instance().UpdateLocalExtension(
        cid, extension,
        [weak, cid] {
          // The task does not use the model, but posting through the weak pointer still ties the
          // switch to a view-model that is alive.
          PostToUi(weak, [cid](ProfilePopupViewModel&) {
            if (View* im_view = View::getViewFromPath(kIMView))
              im_view->notify(im_view::kViewEventSwitchConversation, shell_vm::SwitchConversationRecord(cid));
          });
        },
        [](const biz::ErrorResult& error) {
          LOG(INFO) << "sendMessage on_update_failed " << base::WideToUTF8(error.reason());
        });
  };
  // Not found is expected for a first message: the conversation is made then.
  biz::IMConversation::Instance().GetConversation(
      cid,
      [stamp](const ostrel::yorb::OVXConversation&) {
        LOG(INFO) << "sendMessage on_find_success ";
        stamp();
      },
      [weak, peer, stamp](const biz::ErrorResult&) {
        LOG(INFO) << "sendMessage on_find_failure ";
        biz::IMConversation::Instance().CreateSingleConversation(
            peer, [stamp](const ostrel::yorb::OVXConversation&) { stamp(); },
            [weak](const biz::ErrorResult& error) {
              const std::string reason = base::WideToUTF8(error.reason());
              LOG(INFO) << "sendMessage on_failure " << reason;
              // A failed creation appears as a toast, unlike the directory actions, whose failures
              // go through setResult() as "error".
              PostToUi(weak, [reason](ProfilePopupViewModel& model) {
                auto request = std::make_shared<Variant>(Variant::Map());
                (*request)["toast_rout_path"] = Variant("");
                (*request)["messageType"] = Variant(static_cast<long>(1));
                (*request)["message"] = Variant(reason);
                model.toast(request);
              });
            });
      });
  return true;
}

bool ProfilePopupViewModel::addFriend(VariantPtr vt) {
  CEF_REQUIRE_UI_THREAD();
  LOG(INFO) << "ProfilePopupViewModel::addFriend";
  // The request goes to the person on show; with none on show there is nobody to ask.
  if (!profile_)
    return false;
  // What the user typed into the form goes with the request; the form may send nothing.
  const std::string message = vt && vt->isMap() && vt->has("applyMsg") && vt->at("applyMsg").isString()
                                  ? vt->at("applyMsg").asConstString()
                                  : std::string();
  std::string source = kAddSourceCode;
  const Weak weak = WeakSelf(this);
  // The person's id is turned into text before the call returns, so loading another card
  // afterwards cannot redirect the request.
  biz::CKPWContactController::Instance().AddFriend(
      std::to_string(biz::CurrentUser::GetTenantId()), std::to_string(biz::CurrentUser::GetOpenId()),
      std::to_string(uid), message, source,
      [weak](biz::CreateContactApplyResult&) {
        LOG(INFO) << "ProfilePopupViewModel::addFriend success";
        // Success travels in the same property as failure, so the page has to read "result" before
        // it treats "reason" as an error.
        PostToUi(weak, [](ProfilePopupViewModel& model) { model.setResult(true, "addFriendSuccess"); });
      },
      PostFailure(weak, "ProfilePopupViewModel::addFriend failed "));
  return true;
}

// The application is identified by apply_id alone, so this works with no card on show; uid appears
// just in the log line. An apply_id sent as text or as a floating-point number is refused.
bool ProfilePopupViewModel::acceptFriend(VariantPtr vt) {
  CEF_REQUIRE_UI_THREAD();
  if (!vt || !vt->isMap() || !vt->has("apply_id") || !(vt->at("apply_id").isInt64() || vt->at("apply_id").isUint64()))
    return false;
  const int64_t apply_id =
      vt->at("apply_id").isInt64() ? vt->at("apply_id").asInt64() : static_cast<int64_t>(vt->at("apply_id").asUint64());
  LOG(INFO) << "ProfilePopupViewModel::acceptFriend " << uid;
  const Weak weak = WeakSelf(this);
  // Full 64-bit decimals as the add-friend request sends them: ids from 2^31 must not wrap.
  biz::CKPWContactController::Instance().AcceptFriend(
      std::to_string(biz::CurrentUser::GetTenantId()), std::to_string(biz::CurrentUser::GetOpenId()),
      std::to_string(apply_id),
      [weak](biz::ContactApplyViewModel& accepted) {
        LOG(INFO) << "ProfilePopupViewModel::accept success";
        // The answer is borrowed for the length of this callback, so the two fields needed later
        // are copied out as strings before posting.
        const std::string account = std::to_string(accepted.userId);
        const std::string status = base::WideToUTF8(accepted.statusCode);
        PostToUi(weak, [account, status](ProfilePopupViewModel& model) {
          model.setResult(true, "acceptFriendSuccess");
          // Sent from the UI task, after the card has its own result, to tell other pages about
          // the new contact.
          FirePageEvent("contact.acceptFriend", "accountId", account, "statusCode", status);
          LOG(INFO) << "client_zell::CefJsEventCenter::Instance().FireEvent "
                    << "contact.acceptFriend";
        });
      },
      PostFailure(weak, "ProfilePopupViewModel::accept failed "));
  return true;
}

// Needs a card on show and a text entry "memoName". An empty text passes the test and is sent on
// as the new remark.
bool ProfilePopupViewModel::updateAlias(VariantPtr vt) {
  CEF_REQUIRE_UI_THREAD();
  if (!vt || !vt->isMap() || !vt->has("memoName") || !vt->at("memoName").isString() || !profile_)
    return false;
  const std::string memo = vt->at("memoName").asConstString();
  // Copied now because uid changes with the next card: the page event below must name the person
  // whose remark was changed, not whoever is on show when the answer comes.
  const int64_t person = uid;
  const int64_t own = biz::CurrentUser::GetOpenId();
  const int64_t tenant = biz::CurrentUser::GetTenantId();
  // Logs the length of the remark and not its words.
  LOG(INFO) << "ProfilePopupViewModel::updateAlias length " << memo.size() << ", uid " << person << ",current_uid "
            << own << ",tenant_id " << tenant;
  const Weak weak = WeakSelf(this);
  biz::CKPWContactController::Instance().UpdateUserAlias(
      std::to_string(tenant), std::to_string(own), std::to_string(person), memo,
      [weak, memo, person] {
        LOG(INFO) << "ProfilePopupViewModel::updateAlias success";
        PostToUi(weak, [memo, person](ProfilePopupViewModel& model) {
          auto alias = std::make_shared<Variant>(Variant::Map());
          (*alias)["alias"] = Variant(memo);
          // Carries just the new remark; profile_ keeps what the directory sent until the card is
          // loaded again.
          model.setProperty("update_alias_success", alias, true);
          FirePageEvent("contact.modifyRemarks", "accountId", std::to_string(person), "remarks", memo);
          LOG(INFO) << "client_zell::CefJsEventCenter::Instance().FireEvent "
                    << "contact.modifyRemarks" << person;
        });
      },
      PostFailure(weak, "ProfilePopupViewModel::updateAlias failed "));
  return true;
}

}  // namespace client_zell
