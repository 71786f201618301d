/*
 * Turns directory answers into the flat dictionary the card page reads, and runs the reveals and
 * the jump that start from that card. A load takes a ticket, empties the state of the card on show
 * and calls the directory; onCard() refills that state on the UI thread and publishes it. Reveals,
 * and the actions defined elsewhere on the same class, read the person, tenant and employee code
 * stored there, so a reveal needs a finished load first. The jump needs no loaded card: it asks
 * the main window's bar which page is open and steers the address book accordingly.
 */
#include "vonmir_mvvm/ui_vm/profile_popup_view_model.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/application/general_config.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_define.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/kpw_contact_controller.h"
#include "biz/contact/user_profile.h"
#include "biz/crypto/crypto_records.h"
#include "biz/crypto/crypto_service.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/yq/yq_interface.h"
#include "include/wrapper/cef_helpers.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "utility/aes128.h"
#include "utility/base64.h"
#include "utility/url_codec.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_base/view_events.h"

namespace client_zell {

namespace {

using namespace profile_popup_view_mode;

const char kVerticalBar[] = "MainView.VerticalBar";
const char kAddressBook[] = "MainView.AddressBookView";
// Used twice: compared with the page the bar reports, and sent back to the bar as the page to
// open. Both uses must mean the same page, or a jump would switch away from the contacts.
constexpr int64_t kContactsPage = 3;
// Shorter texts are numbers the directory left in the clear.
constexpr size_t kEncipheredMinimum = 12;
// The encryption SDK rejects what cannot hold an enciphered block.
constexpr size_t kOrganizationMinimum = 7;

// Both callers log before they test the pointer, so a null payload has to give text here instead
// of being dereferenced.
std::string PayloadText(const VariantPtr& vt) {
  return vt ? vt->dump() : std::string("pointer nullptr.");
}

// The dictionary is flat, so the list position goes into the key: index 0 with "dept" gives
// "auth_orgs_0_dept".
std::string OrgKey(size_t index, const char* suffix) {
  return "auth_orgs_" + std::to_string(index) + "_" + suffix;
}

// An empty value leaves the key out altogether, so a reader must test for the key and not for an
// empty string.
void PutIfNotEmpty(Variant::Map& map, const std::string& key, const std::string& value) {
  if (!value.empty())
    map[key] = Variant(value);
}

}  // namespace

// Length alone decides whether a text is enciphered. One AES block is 16 bytes, which base64
// writes as 24 characters, so real cipher text is well above the limit of 12, while an 11-digit
// number falls below it and is returned as it came.
std::string fun_rsa128_decode(const std::string& text) {
  LOG(INFO) << "func_rsa128_decode org length " << text.size();
  if (text.size() < kEncipheredMinimum)
    return text;
  const std::string& configured = biz::GeneralConfig::Instance().profile_key();
  unsigned char key[16] = {0};
  // The exact size test also guards the copy below: key holds 16 bytes, and a longer setting would
  // run past its end, while a shorter one would leave part of the key zero.
  if (configured.size() != sizeof(key)) {
    LOG(WARNING) << "func_rsa128_decode: no 16-byte profilekey in general.ini";
    return std::string();
  }
  std::copy(configured.begin(), configured.end(), key);
  std::string result = utility::rsa128_decode(utility::base64_decode(text), key);
  LOG(INFO) << "func_rsa128_decode dest length " << result.size();
  return result;
}

// The limit applies to the decoded bytes, not to the base64 text: 8 characters without padding
// decode to 6 bytes and stop here, while 12 decode to 9 and go on to the SDK.
std::string fun_decrypt_organization(std::string value, int64_t tenantId, std::string tag) {
  LOG(INFO) << "decrypt organization length " << value.size() << ", " << tenantId << ", " << tag;
  const std::string bytes = utility::base64_decode(value);
  if (bytes.size() < kOrganizationMinimum)
    return std::string();
  cs_buffer_* plain = nullptr;
  const int code = decrypt_oganization(std::to_string(tenantId), tag, bytes, &plain);
  LOG(INFO) << "decrypt_organization result " << code;
  std::string result;
  // The length comes from p_size, so zero bytes inside the plain text survive. The SDK's buffer is
  // copied before it is released.
  if (code == 0 && plain && plain->p_buf)
    result.assign(reinterpret_cast<const char*>(plain->p_buf), plain->p_size);
  LOG(INFO) << "decrypt_organization result length " << result.size();
  // Released whatever the result code was, since a buffer may have been handed over along with an
  // error; the test covers the case where none was.
  if (plain)
    crypto_buffer_free(plain);
  return result;
}

// Names are converted from wide text to UTF-8 and written with their length, and the writer does
// the JSON escaping, so quotes in a name cannot break the text. A zero character is written as an
// escape too, which is why returning the buffer as a C string cuts nothing off.
std::string ProfileStripCode(const std::vector<biz::Organization>& organizations) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartArray();
  for (const biz::Organization& organization : organizations) {
    writer.StartObject();
    writer.Key("code");
    writer.String(organization.organizationCode.c_str(),
                  static_cast<rapidjson::SizeType>(organization.organizationCode.size()));
    writer.Key("domainCode");
    writer.String(organization.domainCode.c_str(), static_cast<rapidjson::SizeType>(organization.domainCode.size()));
    writer.Key("leaf");
    writer.Bool(organization.leaf);
    writer.Key("name");
    const std::string name = base::WideToUTF8(organization.organizationName);
    writer.String(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
    writer.EndObject();
  }
  writer.EndArray();
  return buffer.GetString();
}

// Reads nothing but its arguments, so the same card, profile and own uid give the same dictionary.
// Optional entries are left out when they have no value. The phone number is tested before it is
// deciphered, so "phoneNumber" can be present and empty when deciphering fails.
VariantPtr BuildProfileDictionary(const biz::GovUserData& card, const biz::UserProfile& profile, int64_t own_uid,
                                  bool is_from_contact) {
  Variant::Map map;
  map["uid"] = Variant(static_cast<long>(profile.uid()));
  map["nick"] = Variant(profile.nick());
  map["alias"] = Variant(profile.alias());
  map["gender"] = Variant(profile.gender());
  map["avatarMediaId"] = Variant(profile.avatar_media_id());
  map["avatarUrl"] = Variant(profile.avatar_url());
  if (!profile.mobile().empty())
    map["phoneNumber"] = Variant(fun_rsa128_decode(profile.mobile()));
  const std::string short_number = profile.extend() ? profile.extend()->short_number() : std::string();
  if (!short_number.empty())
    map["shortNumber"] = Variant(fun_rsa128_decode(short_number));
  const auto& orgs = profile.auth_orgs();
  // Tells the page how many indexes to read: with a count of 2 the keys run from auth_orgs_0_ to
  // auth_orgs_1_.
  map["auth_orgs_count"] = Variant(static_cast<unsigned long>(orgs.size()));
  for (size_t i = 0; i < orgs.size(); ++i) {
    const biz::AuthOrg& org = *orgs[i];
    map[OrgKey(i, "orgid")] = Variant(org.org_id());
    // The card's rows lead to the organisation, so the unit id is the organisation's too.
    map[OrgKey(i, "unitid")] = Variant(org.org_id());
    map[OrgKey(i, "deptid")] = Variant(org.dept_id());
    map[OrgKey(i, "orgname")] = Variant(org.org_name());
    PutIfNotEmpty(map, OrgKey(i, "dept"), org.deptName());
    PutIfNotEmpty(map, OrgKey(i, "jobtitle"), org.corpId());
    PutIfNotEmpty(map, OrgKey(i, "bizphone"), org.phone());
    PutIfNotEmpty(map, OrgKey(i, "bizaddress"), org.address());
    PutIfNotEmpty(map, OrgKey(i, "bizemail"), org.mail());
    PutIfNotEmpty(map, OrgKey(i, "office"), org.office());
    if (i == 0)
      map["orgline"] = Variant(org.org_name());
  }
  const bool current_user = profile.uid() == own_uid;
  map["currentUser"] = Variant(current_user);

  map["contact"] = Variant(card.contact);
  map["opSendMessage"] = Variant(card.opSendMessage.result);
  map["opAddContact"] = Variant(card.opAddContact.result);
  map["contact_status_code"] = Variant(base::WideToUTF8(card.contactStatus.code));
  map["is_from_contact"] = Variant(is_from_contact);
  // The domain tag is added just for a person of another domain than the viewer's; within one
  // domain the key is missing.
  if (card.viewDomainCode != card.vieweeDomainCode)
    map["vieweeDomainTag"] = Variant(base::WideToUTF8(card.vieweeDomainTag));
  // Three conditions hold together: the directory allows a remark, the card is not the user's own,
  // and a remark exists.
  if (card.opMemo.result && !current_user && !card.memo.value.empty())
    map["memoValue"] = Variant(base::WideToUTF8(card.memo.value));

  Variant::Array strips;
  for (const biz::StripLineAddressPath& path : card.stripLineAddressPaths) {
    Variant::Map strip;
    strip["strip_text"] = Variant(path.organizationNameLine);
    const std::string code = ProfileStripCode(path.organizations);
    LOG(INFO) << "########## one strip_code " << code;
    strip["strip_code"] = Variant(code);
    strips.push_back(Variant(strip));
  }
  map["strip_line"] = Variant(strips);
  return std::make_shared<Variant>(map);
}

// Key and code are encoded separately and the "?" and "=" are added afterwards, so those two stay
// literal: "code" with "a&b" gives "?code=a%26b".
std::string ProfileJumpSuffix(const std::string& key, const std::string& code) {
  // Directory codes may hold "&", "#" or "=", which would add keys or cut the page address.
  return "?" + utility::encodeUrl(key) + "=" + utility::encodeUrl(code);
}

ProfilePopupViewModel::ProfilePopupViewModel() : card_requests_(std::make_unique<LatestRequest>()) {}

ProfilePopupViewModel::~ProfilePopupViewModel() = default;

// True means that the request was accepted, not that it succeeded: the directory's answers come
// later, as properties set on the view-model.
bool ProfilePopupViewModel::actionImpl(int action, VariantPtr args) {
  switch (action) {
    case kActionGetUserProfile:
      return getUserProfile(args);
    case kActionSendMessage:
      return sendMessage(args);
    case kActionAddFriend:
      return addFriend(args);
    case kActionAcceptFriend:
      return acceptFriend(args);
    case kActionFetchPropertyValue:
      return fetchPropertyValue(args);
    case kActionUpdateAlias:
      return updateAlias(args);
    case kActionJumpToOrganization:
      return jumpToOrganization(args);
    default:
      return false;
  }
}

bool ProfilePopupViewModel::getUserProfile(VariantPtr vt) {
  CEF_REQUIRE_UI_THREAD();
  LOG(INFO) << "getUserProfile " << PayloadText(vt);
  // Both ids are read before any state changes, so a rejected request leaves the card on show and
  // its ticket untouched.
  int64_t new_uid = 0;
  int64_t new_tenant = 0;
  if (!page_args::ReadInt(vt, "uid", &new_uid, page_args::kIntegers) ||
      !page_args::ReadInt(vt, "tenant_id", &new_tenant, page_args::kIntegers))
    return false;
  const std::weak_ptr<ProfilePopupViewModel> weak = WeakSelf(this);
  const bool is_from_contact = page_args::Bool(vt, "is_from_contact");
  // The card view shows its loading page now: no card is on show until this one arrives.
  const LatestRequest::Ticket ticket = card_requests_->Next();
  // Until onCard() fills these again, the reveals and the actions that test profile_ return false
  // instead of reaching the previous person. A failed load leaves them empty.
  profile_.reset();
  uid = 0;
  tenant_id = 0;
  employ_code.clear();
  // The callbacks capture the weak pointer and plain values, never this, because the view-model
  // may be gone when the directory answers.
  biz::CKPWContactController::Instance().GetGovUserById(
      new_uid, new_tenant,
      [weak, ticket, new_tenant, is_from_contact](biz::GovUserData& answer) {
        std::shared_ptr<biz::UserProfile> profile = biz::ContactManager::TransFrom(answer);
        // The task runs after this callback has returned, so it carries its own copy of the answer
        // and a shared hold on the profile.
        const biz::GovUserData card = answer;
        PostToUi(weak, ticket, [new_tenant, profile, card, is_from_contact](ProfilePopupViewModel& model) {
          model.onCard(new_tenant, card, *profile, is_from_contact);
        });
      },
      [weak, ticket](const biz::ErrorResult& error) {
        const std::string reason = base::WideToUTF8(error.reason());
        PostToUi(weak, ticket, [reason](ProfilePopupViewModel& model) { model.setResult(false, reason); });
      });
  return true;
}

void ProfilePopupViewModel::onCard(int64_t tenant, const biz::GovUserData& card, const biz::UserProfile& profile,
                                   bool is_from_contact) {
  CEF_REQUIRE_UI_THREAD();
  // The stored state is complete before "update" is set, so an action started in response to it
  // already finds the matching person, tenant and employee code.
  uid = profile.uid();
  tenant_id = tenant;
  employ_code = base::WideToUTF8(card.vieweeEmployeeCode);
  profile_ = BuildProfileDictionary(card, profile, biz::KPWAuthManager::Instance().GetUid(), is_from_contact);
  setProperty("update", profile_, true);
  biz::YqInterface::Instance().commitPageAppear("Page_User_Detail", "Page_Main");
}

void ProfilePopupViewModel::setResult(bool result, const std::string& reason) {
  Variant::Map map;
  map["result"] = Variant(result);
  map["reason"] = Variant(reason);
  setProperty("error", std::make_shared<Variant>(map), true);
}

// Maps the page's type to a directory property and a result key, fetches the property and
// publishes the deciphered value. An unknown type is accepted and does nothing, even with no card
// on show; a known type without a card returns false.
bool ProfilePopupViewModel::fetchPropertyValue(VariantPtr vt) {
  CEF_REQUIRE_UI_THREAD();
  if (!vt)
    return false;
  LOG(INFO) << "fetchPropertyValue " << vt->dump();
  std::string type;
  if (!page_args::ReadText(vt, "retrieve_type", &type))
    return false;
  LOG(INFO) << "retrieve_type " << type;
  struct Reveal {
    const char* type;
    const char* property_code;
    const char* result_key;
  };
  // The short number is fetched as the phone and answered under the phone's key.
  static const Reveal kReveals[] = {
      {"profile_phone", "govEmpCellPhoneNo", "org_phone_number"},
      {"profile_short_phone", "govEmpCellPhoneShortNo", "org_phone_number"},
      {"profile_email", "govEmpPosEmail", "org_bizemail"},
  };
  const Reveal* reveal = nullptr;
  for (const Reveal& candidate : kReveals) {
    if (type == candidate.type)
      reveal = &candidate;
  }
  if (!reveal)
    return true;
  // The values revealed are those of the card on show.
  if (!profile_)
    return false;
  const std::weak_ptr<ProfilePopupViewModel> weak = WeakSelf(this);
  // Takes the current ticket instead of drawing a new one: a reveal must not displace the card,
  // but loading another card must make this answer stale.
  const LatestRequest::Ticket shown = card_requests_->Current();
  const int64_t tenant = tenant_id;
  // Holding the raw reveal pointer is sound because the table is static and outlives the
  // callbacks. The tenant is copied because tenant_id may belong to another card when the answer
  // comes.
  auto on_success = [weak, shown, type, reveal, tenant](std::vector<biz::EmployeeAccountProperty>& properties) {
    LOG(INFO) << "fetchPropertyValue onPropertySuccess " << type;
    PostToUi(weak, shown, [type, reveal, tenant, properties](ProfilePopupViewModel& model) {
      auto result = std::make_shared<Variant>(Variant::Map());
      (*result)["retrieve_type"] = Variant(type);
      for (const biz::EmployeeAccountProperty& property : properties) {
        // The answer may hold several properties; those with another code are passed over. For
        // "profile_phone" just "govEmpCellPhoneNo" counts.
        if (property.propertyCode != reveal->property_code)
          continue;
        const std::string plain = fun_decrypt_organization(base::WideToUTF8(property.value), tenant, "0");
        // A value that does not decipher publishes nothing, so the page keeps its masked text.
        if (plain.empty())
          continue;
        (*result)[reveal->result_key] = Variant(plain);
        model.setProperty("set_retrieve_info_result", result, true);
      }
    });
  };
  auto on_failure = [](const biz::ErrorResult&) { LOG(INFO) << "fetchPropertyValue onPropertyFailure"; };
  // Wrapping the literal in std::string compares characters; two plain pointers would compare
  // addresses. An e-mail address belongs to a position, so the page has to name it in
  // "retrieve_id"; the two phone kinds need just the employee code.
  if (reveal->result_key == std::string("org_bizemail")) {
    std::string retrieve_id;
    if (!page_args::ReadText(vt, "retrieve_id", &retrieve_id))
      return false;
    biz::ContactManager::Instance().GetPositionPropertyValuesPlainText(employ_code, tenant_id, retrieve_id, on_success,
                                                                       on_failure);
  } else {
    biz::ContactManager::Instance().FetchUserPropertyByEmployCode(employ_code, tenant_id, on_success, on_failure);
  }
  return true;
}

// Sends the bar a callback that decides once the open page is known. With the contacts already
// open, the address book receives the page's own arguments and the card stays up. Otherwise, also
// when the bar reports no readable page, the card hides, the bar switches to the contacts and the
// address book navigates by a query suffix.
bool ProfilePopupViewModel::jumpToOrganization(VariantPtr vt) {
  CEF_REQUIRE_UI_THREAD();
  LOG(INFO) << "jumpToOrganization " << PayloadText(vt);
  View* bar = View::getViewFromPath(kVerticalBar);
  if (!bar)
    return false;
  const std::weak_ptr<ViewModel> weak = weak_from_this();
  // The bar answers inside notify(), so the card's state is still the one the user clicked on.
  auto on_page = std::make_shared<Variant>(Variant::Function([weak, vt](VariantPtr page) {
    auto model = weak.lock();
    // Views are looked up by path inside the callback and not captured as pointers, so a view that
    // has gone by then is noticed. Without the address book nothing is hidden or switched.
    View* book = View::getViewFromPath(kAddressBook);
    if (!model || !book)
      return;
    int64_t shown = 0;
    if (page && page_args::AsInt(*page, &shown, page_args::kIntegers) && shown == kContactsPage) {
      book->notify(address_book_view::kViewEventNavigateByJsEvent, vt);
      return;
    }
    if (View* own = model->getView())
      own->hide();
    if (View* bar = View::getViewFromPath(kVerticalBar))
      bar->notify(vertical_bar_view::kViewEventSwitchView, std::make_shared<Variant>(static_cast<long>(kContactsPage)));
    // Comes after the switch, so the contacts page is already the open one when its address
    // changes.
    book->notify(address_book_view::kViewEventNavigate,
                 std::make_shared<Variant>(ProfileJumpSuffix(page_args::Text(vt, "key"), page_args::Text(vt, "code"))));
  }));
  bar->notify(vertical_bar_view::kViewEventGetCurrentView, on_page);
  return true;
}

}  // namespace client_zell
