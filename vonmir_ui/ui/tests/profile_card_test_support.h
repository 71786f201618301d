// For the profile card's tests: the application with the client's fonts and the shipped localisation table,
// and card dictionaries as the view-model builds them.
#ifndef VONMIR_UI_UI_TESTS_PROFILE_CARD_TEST_SUPPORT_H_
#define VONMIR_UI_UI_TESTS_PROFILE_CARD_TEST_SUPPORT_H_

#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "base/files/file_path.h"
#include "biz/biz_others/i18n_manager.h"
#include "vonmir_mvvm/ui_base/base_variant.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/test_views.h"

namespace profile_card_testing {

using client_zell::Variant;
using client_zell::VariantPtr;

inline void Setup() {
  ui_testing::LoadFonts();
  // A function-local static, so the table is loaded by the first call in the process and later
  // calls skip it.
  static const bool loaded = biz::I18NManager::Instance().Initialize(
      base::FilePath(VONMIR_SOURCE_DIR).Append("resources").Append("i18n"), "zh_CN");
  (void)loaded;
}

// Lets a test compare against the shipped wording by key instead of repeating it; call Setup()
// first so that the table is loaded.
inline QString Tr(const char* key) {
  return QString::fromStdString(biz::I18NManager::Instance().GetLocalizedString(key));
}

// One organisation block with every field.
inline void AddBlock(Variant::Map& card, int index, const std::string& name) {
  // Blocks are flattened into the card by key prefix: index 0 writes "auth_orgs_0_orgid" =
  // "ORG-0". Only the ids and the name differ between blocks. The count is not touched here, so
  // the caller keeps "auth_orgs_count" in step.
  const std::string p = "auth_orgs_" + std::to_string(index);
  card[p + "_orgid"] = Variant("ORG-" + std::to_string(index));
  card[p + "_unitid"] = Variant("UNIT-" + std::to_string(index));
  card[p + "_deptid"] = Variant("DEPT-" + std::to_string(index));
  card[p + "_orgname"] = Variant(name);
  card[p + "_dept"] = Variant("Budget");
  card[p + "_jobtitle"] = Variant("Clerk");
  card[p + "_bizphone"] = Variant("010-1234");
  card[p + "_bizaddress"] = Variant("1 Main Street");
  card[p + "_bizemail"] = Variant("c***@example.org");
  card[p + "_office"] = Variant("Room 7");
}

// A colleague of another organisation with one full block, a memo and one strip, as a contact.
inline Variant::Map FullCard() {
  // Returned by value, so a test can change single fields of its own card before passing it to
  // Ptr().
  Variant::Map card;
  card["uid"] = Variant(10002L);
  card["nick"] = Variant("Colleague Lin");
  card["alias"] = Variant("");
  card["gender"] = Variant("F");
  card["avatarMediaId"] = Variant("");
  card["avatarUrl"] = Variant("");
  card["phoneNumber"] = Variant("138****5678");
  card["shortNumber"] = Variant("6***8");
  // Must match the blocks added: a test that adds block 1 has to raise this to 2 itself.
  card["auth_orgs_count"] = Variant(1UL);
  AddBlock(card, 0, "Finance Office");
  card["orgline"] = Variant("Finance Office");
  // These flags agree with each other: someone else's card, already a contact, so sending a
  // message is offered and adding a contact is not.
  card["currentUser"] = Variant(false);
  card["contact"] = Variant(true);
  card["opSendMessage"] = Variant(true);
  card["opAddContact"] = Variant(false);
  card["contact_status_code"] = Variant("");
  card["is_from_contact"] = Variant(false);
  card["memoValue"] = Variant("Lin from finance");
  Variant::Map strip;
  strip["strip_text"] = Variant("Finance line");
  // The code is JSON kept as text, not a nested Variant.
  strip["strip_code"] = Variant("[{\"code\":\"S1\"}]");
  // The strips are an array of maps, here with a single element; a further strip would be another
  // element.
  card["strip_line"] = Variant(Variant::Array{Variant(strip)});
  return card;
}

inline VariantPtr Ptr(const Variant::Map& map) {
  return std::make_shared<Variant>(map);
}

// The toasts `main` was asked to show, as "type:message".
inline std::vector<std::string> Toasts(const ui_testing::TestView& main) {
  std::vector<std::string> toasts;
  // Events of other kinds are skipped and the order of the toasts is kept. A toast with
  // messageType 2 and message "Saved" becomes "2:Saved", so a test can compare type and text in
  // one go.
  for (const auto& event : main.events) {
    if (event.first == client_zell::base_event::kViewEventShowToast)
      toasts.push_back(std::to_string(event.second->at("messageType").asInt64()) + ":" +
                       event.second->at("message").asConstString());
  }
  return toasts;
}

}  // namespace profile_card_testing

#endif  // VONMIR_UI_UI_TESTS_PROFILE_CARD_TEST_SUPPORT_H_
