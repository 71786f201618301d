/*
 * Asks the directory for one person's card and sets the outcome as a property of the view-model
 * that asked. Ask takes a ticket before it sends the request, and the answer is posted to the UI
 * thread with that ticket, so one overtaken by a later Ask is dropped. The callbacks hold the
 * view-model weakly and do not refer to the lookup itself.
 */
#include "vonmir_mvvm/ui_vm/sender_card_lookup.h"

#include <cstdint>
#include <string>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/kpw_contact_controller.h"
#include "biz/contact/user_profile.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_base/page_args.h"

namespace client_zell {

SenderCardLookup::SenderCardLookup() : requests_(std::make_unique<LatestRequest>()) {}

SenderCardLookup::~SenderCardLookup() = default;

void SenderCardLookup::Ask(ViewModel& model, const VariantPtr& args) {
  CEF_REQUIRE_UI_THREAD();
  const std::weak_ptr<ViewModel> weak = model.weak_from_this();
  const LatestRequest::Ticket ticket = requests_->Next();
  const int64_t uid = page_args::Int(args, "uid");
  biz::CKPWContactController::Instance().GetGovUserById(
      uid, page_args::Int(args, "tenant_id"),
      [weak, ticket, uid](biz::GovUserData& card) {
        std::shared_ptr<biz::UserProfile> profile = biz::ContactManager::TransFrom(card);
        // With 7 asked for and a card naming 9, neither "profile" nor "error" is set, so the title
        // bar keeps what it had.
        if (profile->uid() != uid) {
          LOG(WARNING) << "SenderCardLookup: the card names another person, dropped";
          return;
        }
        auto value = std::make_shared<Variant>(Variant::Map());
        (*value)["uid"] = Variant(static_cast<long>(profile->uid()));
        (*value)["nick"] = Variant(profile->nick());
        (*value)["avatar_media_id"] = Variant(profile->avatar_media_id());
        PostToUi(weak, ticket, [value](ViewModel& alive) { alive.setProperty("profile", value, true); });
      },
      [weak, ticket](const biz::ErrorResult& error) {
        // Logged for every failed request, also an overtaken one; the ticket holds back only the
        // property.
        LOG(ERROR) << "GetGovUserById failed. " << error.debugString();
        auto value = std::make_shared<Variant>(Variant::Map());
        (*value)["result"] = Variant(false);
        (*value)["reason"] = Variant(base::WideToUTF8(error.reason()));
        PostToUi(weak, ticket, [value](ViewModel& alive) { alive.setProperty("error", value, true); });
      });
}

}  // namespace client_zell
