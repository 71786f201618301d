/*
 * Answers directory lookups with JSON assembled by hand from people, units, remarks and portals
 * held in memory. The constructor fills that state and then installs the routes. A guarded request
 * goes through Guarded, which lets the TokenService refuse it, takes mutex_ and calls the handler,
 * whose returned string becomes the reply body. Handlers read the form, find a person, build JSON
 * and wrap it as a success or a service error. Setters take the same mutex, which is not
 * recursive, so code running inside a handler must use the Locked helpers and not the public
 * methods.
 */
#include "tools/gateway/directory_service.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <utility>

#include "pylor/pylor_key_server.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/reason_texts.h"

namespace gateway {

namespace {

// Codes handed to ServiceError. The error travels in the returned body just as a success does,
// because a handler returns nothing but a string.
const int kNotFound = 40401;
const int kBadRequest = 40001;
const int kForbidden = 40301;
const char kDomain[] = "local";

// The value at `index` of a repeatable form field. A missing field, a short list and an empty
// value all come back as "", so callers cannot tell them apart and treat each as not given.
std::string Values(const ReceivedRequest& request, const std::string& name, size_t index = 0) {
  auto it = request.form.find(name);
  return it == request.form.end() || it->second.size() <= index ? std::string() : it->second[index];
}

// Every value of a repeated field in the order received, duplicates included; an absent field
// gives an empty list, so list lookups answer [] instead of an error.
std::vector<std::string> AllValues(const ReceivedRequest& request, const std::string& name) {
  auto it = request.form.find(name);
  return it == request.form.end() ? std::vector<std::string>() : it->second;
}

// Parses a plain decimal id: "10001" gives 10001, while "", "-5", "+5" and "1 2" give -1.
int64_t ToId(const std::string& text) {
  // Eighteen digits is the limit because 999999999999999999 still fits in int64_t, so std::stoll
  // below cannot throw out of range; the digit check rules out its other exception.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stoll(text);
}

// One displayed field of a user card. JsonString supplies the quotes around its text, which is why
// the literals next to it have none.
std::string Label(const std::string& name, const std::string& value, const std::string& code = std::string(),
                  bool sensitive = false) {
  return "{\"visible\":true,\"code\":" + JsonString(code) + ",\"name\":" + JsonString(name) +
         ",\"value\":" + JsonString(value) + ",\"sensitive\":" + (sensitive ? "true" : "false") + "}";
}

// Standard base64 on one line, with = padding: 16 bytes become 24 characters.
std::string Base64(const std::string& bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes after the text. Without that extra byte the call would write past the
  // buffer; the resize below drops it again.
  std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&encoded[0]),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  encoded.resize(length);
  return encoded;
}

// What the directory shows of a mobile number outside the property lookups.
std::string Masked(const std::string& phone) {
  // 12345678901 becomes 123****8901. Under seven characters the three leading and four trailing
  // ones would overlap, so nothing is shown.
  return phone.size() < 7 ? std::string() : phone.substr(0, 3) + "****" + phone.substr(phone.size() - 4);
}

// What the directory shows of a position e-mail address outside the property lookups: its first character and
// its domain.
std::string MaskedEmail(const std::string& email) {
  // "demo@local" becomes "d****@local". Text with no @, or with nothing before it, has no first
  // character and domain to show and becomes "****"; an empty address stays empty, so it still
  // reads as not set.
  const size_t at = email.find('@');
  if (at == std::string::npos || at == 0)
    return email.empty() ? std::string() : "****";
  return email.substr(0, 1) + "****" + email.substr(at);
}

// A unit as the organisation lists and account entries carry it. An empty parent_code marks a top
// unit and selects the type TENANT; any other parent gives DEPARTMENT.
std::string UnitJson(const std::string& code, const std::string& name, const std::string& parent_code, bool leaf) {
  return "{\"organizationName\":" + JsonString(name) +
         ",\"displayOrder\":1,\"defaultTypeCode\":" + (parent_code.empty() ? "\"TENANT\"" : "\"DEPARTMENT\"") +
         ",\"parentCode\":" + JsonString(parent_code) + ",\"organizationCode\":" + JsonString(code) +
         ",\"domainCode\":" + JsonString(kDomain) + ",\"status\":\"ACTIVE\",\"leaf\":" + (leaf ? "true" : "false") +
         "}";
}

// Built from the person's own fields without consulting units_, so SetUnits does not change what
// account entries and cards show here.
std::string OrganizationJson(const DirectoryPerson& person) {
  return UnitJson(person.organization_code, person.organization_name, std::string(), true);
}

// Joins items that are already JSON; they are neither quoted nor escaped here, so plain text must
// pass through JsonString first.
std::string Array(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i)
    out += (i ? "," : "") + items[i];
  return out + "]";
}

const int64_t kDefaultPageSize = 20;
const int64_t kMaxPageSize = 100;

// One page of `items` as the paged lookups answer it: {"pageNo", "pageSize", "totalCount", "data"}, pages counted
// from 1. False for a page number or size that is not a whole number from 1 (sizes up to kMaxPageSize).
bool Paged(const ReceivedRequest& request, const std::vector<std::string>& items, std::string& data) {
  const std::string number_text = Values(request, "pageNo");
  const std::string size_text = Values(request, "pageSize");
  // An absent number or size takes its default, whereas malformed text becomes -1 through ToId and
  // is refused by the range check below.
  const int64_t number = number_text.empty() ? 1 : ToId(number_text);
  const int64_t size = size_text.empty() ? kDefaultPageSize : ToId(size_text);
  if (number < 1 || size < 1 || size > kMaxPageSize)
    return false;
  // Rounds up so that a partly filled last page counts: 45 items at 20 a page make 3 pages, and no
  // items make 0. The size is at least 1 by now, so the division is defined.
  const uint64_t pages = (items.size() + size - 1) / size;
  std::vector<std::string> page;
  // Compared as a page count first: a huge page number must not overflow into an earlier page.
  if (static_cast<uint64_t>(number - 1) < pages) {
    // Page 3 of 45 items at 20 starts at 40, and the std::min cuts its end from 60 to 45. Page 4
    // skips this block and is answered as a success with empty data and totalCount 45.
    const size_t first = static_cast<size_t>(number - 1) * static_cast<size_t>(size);
    page.assign(items.begin() + first, items.begin() + std::min(items.size(), first + static_cast<size_t>(size)));
  }
  data = "{\"pageNo\":" + std::to_string(number) + ",\"pageSize\":" + std::to_string(size) +
         ",\"totalCount\":" + std::to_string(items.size()) + ",\"data\":" + Array(page) + "}";
  return true;
}

// Changes ASCII letters only. The bytes of multi-byte UTF-8 characters lie outside A to Z, so
// Chinese names pass through intact, whatever the locale.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A search keyword finds a person by part of the name, the account, the employee code or the name's pinyin: its
// syllables with or without the blanks between them, or their initials ("ts" for 同事); Latin letters in any case.
bool KeywordMatches(const DirectoryPerson& person, const std::string& keyword) {
  // For the pinyin "demo yong hu" the loop leaves compact as "demoyonghu" and initials as "dyh". A
  // blank only flags that the next letter opens a syllable, so repeated blanks do no harm.
  std::string compact;
  std::string initials;
  bool syllable_starts = true;
  for (char c : person.pinyin) {
    if (c == ' ') {
      syllable_starts = true;
      continue;
    }
    compact += c;
    if (syllable_starts)
      initials += c;
    syllable_starts = false;
  }
  const std::string wanted = Lower(keyword);
  // The keyword is tried first with its blanks kept, which lets "yong hu" match the spaced pinyin
  // and lets a name that contains a blank match as typed.
  for (const std::string& text : {person.name, person.account, person.employee_code, person.pinyin})
    if (Lower(text).find(wanted) != std::string::npos)
      return true;
  // Then the blanks are removed from the keyword to compare it with the two blank-free forms:
  // "demoy" or "de mo" is found in compact, "yh" in initials.
  std::string wanted_compact;
  for (char c : wanted)
    if (c != ' ')
      wanted_compact += c;
  for (const std::string& text : {compact, initials})
    if (Lower(text).find(wanted_compact) != std::string::npos)
      return true;
  return false;
}

}  // namespace

// Puts people, portals, units and key in place before the first route is installed, so a request
// cannot meet an empty people_. Handlers rely on that: people_.front() and people_.back() are used
// without a check, and no method removes a person.
DirectoryService::DirectoryService(GatewayServer& server, TokenService& tokens, const DemoAccount& demo)
    : tokens_(tokens) {
  DirectoryPerson me;
  me.account_id = 10001;
  me.employee_code = "E10001";
  me.account = demo.account;
  me.name = demo.name;
  me.pinyin = "demo yong hu";
  me.avatar = demo.avatar;
  me.phone = demo.phone;
  me.short_number = "6001";
  me.email = "demo@local";
  people_.push_back(me);
  // PersonOf leaves tenant and unit at the DirectoryPerson defaults, which the demo account above
  // also keeps. The two therefore count as members of one unit and may see each other's
  // properties.
  people_.push_back(PersonOf(ColleagueAccount()));
  portals_ = {{1, "工作台"}, {2, "政务门户"}};
  // A two-level tree: the people's unit at the top, with an empty parent, and one office below it.
  // The parent code must equal the unit's code exactly, since the tree is held only by these
  // strings.
  units_ = {{me.organization_code, me.organization_name, ""}, {"ORG-1-1", "办公室", me.organization_code}};
  profile_key_ = ShippedProfileKey();

  // Wraps a handler so that its route passes through Guarded. The installed lambda copies `data`
  // because it outlives this local helper, and it keeps `this`, so the service must live as long
  // as the server may call it.
  auto guard = [this, &server](const std::string& path, Data data) {
    server.Route(path, Check::kGateway,
                 [this, data](const ReceivedRequest& request) { return Guarded(request, data); });
  };
  guard("/rpc/fusion/getGovEmployeeAccountByEmployeeCode", &DirectoryService::OnAccountByEmployeeCode);
  guard("/rpc/fusion/listGovEmployeeAccountByAccountIds", &DirectoryService::OnAccountsByIds);
  guard("/rpc/fusion/getGovEmployeeAccountByAccountId", &DirectoryService::OnAccountById);
  guard("/rpc/fusion/listGovEmployeePropertyValues", &DirectoryService::OnPropertyValues);
  guard("/rpc/fusion/listGovEmployeePositionPropertyValues", &DirectoryService::OnPositionPropertyValues);
  guard("/rpc/vds/pageSubOrganizations", &DirectoryService::OnSubOrganizations);
  guard("/rpc/fusion/pageSearchGovEmployeeAccount", &DirectoryService::OnSearchEmployeeAccounts);
  guard("/rpc/fusion/client/getGovUserById", &DirectoryService::OnUserCard);
  guard("/rpc/fusion/client/listGovUserByIds", &DirectoryService::OnUserCards);
  guard("/rpc/fusion/client/listGovSimpleUserByIds", &DirectoryService::OnLightUsers);
  guard("/rpc/contact/createContactApply", &DirectoryService::OnCreateContactApply);
  guard("/rpc/contact/agreeContactApply", &DirectoryService::OnAgreeContactApply);
  guard("/rpc/contact/contactMemo", &DirectoryService::OnContactMemo);
  guard("/govWork/portal/getPcPortalList", &DirectoryService::OnPortals);
  guard("/openplatform/application/validate_ticket.json", &DirectoryService::OnValidateTicket);
  guard("/gov-zell-ops/log/content/upload", &DirectoryService::OnLogUpload);
  // The organisation list by codes is public.
  server.Route("/orvo/organization/listOrganizationsByCodes", Check::kGateway, [this](const ReceivedRequest&) {
    std::lock_guard<std::mutex> lock(mutex_);
    return Reply::Json(GatewayOk(Array({OrganizationJson(people_.front())})));
  });
}

// static
DirectoryPerson DirectoryService::PersonOf(const ColleagueAccount& colleague) {
  // Fields not assigned below keep their defaults: tenant 20001, unit "ORG-1" and the default job.
  DirectoryPerson person;
  person.account_id = colleague.account_id;
  person.employee_code = colleague.employee_code;
  person.account = colleague.account;
  person.name = colleague.name;
  person.pinyin = colleague.pinyin;
  person.avatar = colleague.avatar;
  person.phone = colleague.phone;
  person.short_number = colleague.short_number;
  person.email = colleague.email;
  return person;
}

// static
std::string DirectoryService::EncipherNumber(const std::string& number, const std::string& key) {
  // AES-128 takes exactly 16 key bytes and OpenSSL reads that many from the pointer, so another
  // length must not reach the call.
  if (number.empty() || key.size() != 16)
    return number;
  // The smart pointer frees the context on every return path, the failing one included.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // Padding adds 1 to 16 bytes, so one extra block is always enough: 11 characters give 16 bytes,
  // and 16 characters give 32.
  std::string sealed(number.size() + 16, '\0');
  int written = 0;
  int last = 0;
  auto* out = reinterpret_cast<unsigned char*>(&sealed[0]);
  // ECB takes no initialisation vector, hence the null pointers, and padding is on by default in
  // EVP. The final call writes the last padded block behind what the update wrote, so both lengths
  // are needed for the true size.
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         nullptr) != 1 ||
      EVP_EncryptUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(number.data()),
                        static_cast<int>(number.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), out + written, &last) != 1) {
    // A cipher failure sends an empty number, not the clear text.
    return std::string();
  }
  sealed.resize(written + last);
  return Base64(sealed);
}

// static
std::string DirectoryService::ShippedProfileKey() {
  // The client reads the same file: one test key for both sides, and none in code.
  std::ifstream ini(VONMIR_GATEWAY_GENERAL_INI);
  const std::string prefix = "profilekey=";
  std::string line;
  // The first line that starts exactly with "profilekey=" wins and the rest of it is the key,
  // blanks included. Section headings are not considered, and an indented key is not found. An
  // unreadable file ends the loop at once and gives "".
  while (std::getline(ini, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0)
      return line.substr(prefix.size());
  }
  return std::string();
}

// Handlers read the key under the same mutex, so a change falls between two requests and one reply
// does not mix two keys.
void DirectoryService::SetProfileKey(std::string key) {
  std::lock_guard<std::mutex> lock(mutex_);
  profile_key_ = std::move(key);
}

void DirectoryService::SetKeyServer(std::string folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  key_server_ = std::move(folder);
}

// Without a key server folder the value goes out as plain JSON text. An empty value is also sent
// as it is, so a property that is not set stays recognisably empty.
std::string DirectoryService::PropertyValueLocked(const ReceivedRequest& request, const std::string& value) const {
  if (key_server_.empty() || value.empty())
    return JsonString(value);
  std::string sealed(value.size() + 64, '\0');
  // Passed in as the room in the buffer and read back as the length written, which is why the
  // resize below uses it. The 64 spare bytes leave space for what sealing adds to the value.
  int sealed_length = static_cast<int>(sealed.size());
  // The tenant is the one named in the request's form, not the tenant of the person looked up. If
  // sealing fails, the property is answered empty instead of in the clear.
  if (sorrin::key_server::EncryptOrganization(key_server_.c_str(), Values(request, "tenantId").c_str(), "0",
                                              reinterpret_cast<const unsigned char*>(value.data()),
                                              static_cast<int>(value.size()),
                                              reinterpret_cast<unsigned char*>(&sealed[0]), &sealed_length) != 0)
    return JsonString(std::string());
  sealed.resize(sealed_length);
  return JsonString(Base64(sealed));
}

// A known account id is replaced in place, so the order of people_ stays as it was. A new one is
// appended and becomes people_.back(), the person OnAgreeContactApply answers with.
void DirectoryService::SetPerson(const DirectoryPerson& person) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (DirectoryPerson& known : people_) {
    if (known.account_id == person.account_id) {
      known = person;
      return;
    }
  }
  people_.push_back(person);
}

void DirectoryService::SetSignedInAccount(int64_t account_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  signed_in_ = account_id;
}

void DirectoryService::SetPortals(std::vector<PortalEntry> portals) {
  std::lock_guard<std::mutex> lock(mutex_);
  portals_ = std::move(portals);
}

void DirectoryService::SetUnits(std::vector<DirectoryUnit> units) {
  std::lock_guard<std::mutex> lock(mutex_);
  units_ = std::move(units);
}

void DirectoryService::SetAllowedApis(std::set<std::string> apis) {
  std::lock_guard<std::mutex> lock(mutex_);
  allowed_apis_ = std::move(apis);
}

std::vector<std::string> DirectoryService::log_reports() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_reports_;
}

// Oldest first. Setting a remark again moves it to the end, because OnContactMemo removes the old
// entry and appends the new one.
std::vector<std::string> DirectoryService::memos() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> memos;
  for (const Memo& memo : memos_)
    memos.push_back(memo.contact + ":" + memo.name);
  return memos;
}

// Tenant first, then the same account or the same unit. Accounts 10001 and 10002 share "ORG-1" by
// default and pass; moving one to "ORG-1-1" with SetPerson makes the answer false for both. A
// viewer who is not in people_ may see nothing.
bool DirectoryService::MayRevealLocked(int64_t viewer_id, const DirectoryPerson& person) const {
  // One's own numbers, and those of the people of one's own unit, whose cards show in full.
  const DirectoryPerson* viewer = FindLocked(viewer_id);
  return viewer && viewer->tenant_id == person.tenant_id &&
         (viewer->account_id == person.account_id || viewer->organization_code == person.organization_code);
}

Reply DirectoryService::Guarded(const ReceivedRequest& request, Data data) {
  // The refusal is a complete reply body, and "" means the token is accepted. It is checked before
  // mutex_ is taken, so a refused request does not wait for the lock.
  const std::string refusal = tokens_.Refusal(request);
  if (!refusal.empty())
    return Reply::Json(refusal);
  // Held until the handler has built its whole body, so the person pointers it obtains stay valid
  // and its reply shows one consistent state.
  std::lock_guard<std::mutex> lock(mutex_);
  return Reply::Json((this->*data)(request));
}

// Chooses the viewer in order: the account fixed by SetSignedInAccount, the account this request's
// token belongs to, then the token service's own account. Zero means "none" at the first two
// steps.
int64_t DirectoryService::SignedInLocked(const ReceivedRequest& request) const {
  if (signed_in_ != 0)
    return signed_in_;
  const int64_t session = tokens_.AccountOf(request);
  return session != 0 ? session : tokens_.account_id();
}

// The pointer leads into people_, and an append by SetPerson may move the elements. Use it only
// while the lock is held and do not store it.
const DirectoryPerson* DirectoryService::FindLocked(int64_t account_id) const {
  for (const DirectoryPerson& person : people_)
    if (person.account_id == account_id)
      return &person;
  return nullptr;
}

// The first match in list order. SetPerson keeps account ids unique but not employee codes, so of
// two people sharing a code the earlier one is found.
const DirectoryPerson* DirectoryService::FindByCodeLocked(const std::string& employee_code) const {
  for (const DirectoryPerson& person : people_)
    if (person.employee_code == employee_code)
      return &person;
  return nullptr;
}

// static
std::string DirectoryService::AccountJson(const DirectoryPerson& person) {
  const std::string tenant = std::to_string(person.tenant_id);
  const std::string position =
      "{\"employeePosition\":{\"mainJob\":true,\"orderInOrganization\":1,\"employeeCode\":" +
      JsonString(person.employee_code) + ",\"organizationCode\":" + JsonString(person.organization_code) +
      ",\"govaffairsBaseProperties\":{\"govEmpPosUnit\":{\"code\":" + JsonString(person.organization_code) +
      ",\"name\":" + JsonString(person.organization_name) + "},\"govEmpPosJob\":" + JsonString(person.job) +
      "},\"baseProperties\":{}},\"organizationLine\":{\"organizations\":[" + OrganizationJson(person) + "]}}";
  return "{\"employeePositionLines\":[" + position + "],\"tenantId\":" + tenant +
         ",\"employee\":{\"employeeName\":" + JsonString(person.name) +
         ",\"employeeCode\":" + JsonString(person.employee_code) +
         ",\"status\":\"ACTIVE\",\"govaffairsBaseProperties\":{\"govEmpCellPhoneNo\":" +
         JsonString(Masked(person.phone)) + ",\"govEmpGender\":{\"code\":\"1\",\"name\":\"男\"}}}" +
         ",\"account\":{\"id\":" + std::to_string(person.account_id) + ",\"account\":" + JsonString(person.account) +
         ",\"lastName\":" + JsonString(person.name) + ",\"nickName\":" + JsonString(person.name) +
         ",\"avatar\":" + JsonString(person.avatar) + ",\"activeLevel\":1,\"namespace\":" + JsonString(kDomain) +
         ",\"available\":true}" + ",\"employeeExtraInfo\":{\"employeeNameFullPinyin\":" + JsonString(person.pinyin) +
         "},\"visibilityServiceTypeModel\":{\"visibility\":true,\"dataError\":false,\"serviceTypeModels\":[]}}";
}

std::string DirectoryService::CardJsonLocked(const DirectoryPerson& person, int64_t viewer_id) const {
  // A remark name is the viewer's own: nobody else sees it.
  std::string memo;
  for (const Memo& entry : memos_)
    if (entry.owner == viewer_id && entry.contact == std::to_string(person.account_id))
      memo = entry.name;
  const DirectoryPerson* viewer = FindLocked(viewer_id);
  // A viewer who is not in the directory is given tenant 0 and still receives the card.
  const std::string viewer_tenant = std::to_string(viewer ? viewer->tenant_id : 0);
  // The people of one's own unit are among one's contacts: their cards show in full from the contacts page.
  const bool colleague = viewer && viewer->account_id != person.account_id && viewer->tenant_id == person.tenant_id &&
                         viewer->organization_code == person.organization_code;
  const std::string position =
      "{\"isMainJob\":true,\"organization\":" + Label("单位", person.organization_name, person.organization_code) +
      ",\"unit\":" + Label("单位", person.organization_name, person.organization_code) +
      ",\"job\":" + Label("职务", person.job) + ",\"email\":" + Label("邮箱", MaskedEmail(person.email)) +
      ",\"organizationLine\":[" + Label("单位", person.organization_name, person.organization_code) +
      "],\"extProperties\":[" + Label("办公室", "101", "office") + "]}";
  // One permitted-operation result, reused for all five operations of the card.
  const std::string op = "{\"result\":true,\"errorMsg\":\"\"}";
  // The mobile number is masked before it is enciphered, so a client that deciphers the field for
  // 12345678901 gets 123****8901. The short number is enciphered whole, and only the mobile field
  // is marked sensitive.
  return "{\"viewDomainCode\":" + JsonString(kDomain) + ",\"viewTenantId\":" + viewer_tenant +
         ",\"viewAccountId\":" + std::to_string(viewer_id) + ",\"vieweeDomainCode\":" + JsonString(kDomain) +
         ",\"vieweeTenantId\":" + std::to_string(person.tenant_id) +
         ",\"vieweeAccountId\":" + std::to_string(person.account_id) +
         ",\"vieweeEmployeeCode\":" + JsonString(person.employee_code) + ",\"vieweeExist\":true" +
         ",\"name\":" + Label("姓名", person.name) + ",\"gender\":" + Label("性别", "男", "1") +
         ",\"avatar\":" + Label("头像", person.avatar) + ",\"cellphoneAreaCode\":" + Label("区号", "86") +
         ",\"cellphoneNumber\":" + Label("手机", EncipherNumber(Masked(person.phone), profile_key_), "", true) +
         ",\"cellphoneShortNumber\":" + Label("短号", EncipherNumber(person.short_number, profile_key_)) +
         ",\"contact\":" + (colleague ? "true" : "false") + ",\"memo\":" + Label("备注", memo) +
         ",\"vieweeEmployeeStatus\":" + Label("状态", "在职", "A") + ",\"positions\":[" + position +
         "],\"stripLineAddressPath\":[{\"organizationNameLine\":" + JsonString(person.organization_name) +
         ",\"organizations\":[" + OrganizationJson(person) + "]}]" + ",\"opAddContact\":" + op +
         ",\"opSendMessage\":" + op + ",\"opPhone\":" + op + ",\"opMemo\":" + op + ",\"opDeleteContact\":" + op + "}";
}

// static
std::string DirectoryService::LightJson(const DirectoryPerson& person) {
  return "{\"accountId\":" + std::to_string(person.account_id) +
         ",\"notExist\":false,\"name\":" + JsonString(person.name) +
         ",\"nameFullPinyin\":" + JsonString(person.pinyin) + ",\"avatar\":" + JsonString(person.avatar) +
         ",\"memo\":\"\",\"queryedDomain\":" + JsonString(kDomain) + ",\"queryedDomainTag\":\"\"}";
}

// Without an employee code this is the "who am I" lookup and answers the viewer's own account; a
// code that is given but unknown is an error and does not fall back to the viewer.
std::string DirectoryService::OnAccountByEmployeeCode(const ReceivedRequest& request) {
  const std::string code = Values(request, "employeeCode");
  const DirectoryPerson* person = code.empty() ? FindLocked(SignedInLocked(request)) : FindByCodeLocked(code);
  return person ? GatewayOk(AccountJson(*person)) : ServiceError(kNotFound, Reason(request, "employee not found"));
}

// Unknown and malformed ids are left out silently, so the list can be shorter than the request.
// Callers must match entries by account id, not by position.
std::string DirectoryService::OnAccountsByIds(const ReceivedRequest& request) {
  std::vector<std::string> accounts;
  for (const std::string& id : AllValues(request, "accountIds"))
    if (const DirectoryPerson* person = FindLocked(ToId(id)))
      accounts.push_back(AccountJson(*person));
  return GatewayOk(Array(accounts));
}

std::string DirectoryService::OnAccountById(const ReceivedRequest& request) {
  const DirectoryPerson* person = FindLocked(ToId(Values(request, "accountId")));
  return person ? GatewayOk(AccountJson(*person)) : ServiceError(kNotFound, Reason(request, "account not found"));
}

std::string DirectoryService::OnPropertyValues(const ReceivedRequest& request) {
  const DirectoryPerson* person = FindByCodeLocked(Values(request, "employeeCode"));
  if (!person)
    return ServiceError(kNotFound, Reason(request, "employee not found"));
  // The person is looked up first, so an unknown code is reported as not found and only a known
  // person can lead to the forbidden answer.
  if (!MayRevealLocked(SignedInLocked(request), *person))
    return ServiceError(kForbidden, Reason(request, "no right to see this employee's properties"));
  std::vector<std::string> values;
  // Answers follow the order of the codes asked for. A code other than these two adds nothing, so
  // the reply may be shorter than the request or empty.
  for (const std::string& code : AllValues(request, "propertyCodes")) {
    if (code == "govEmpCellPhoneNo")
      values.push_back("{\"propertyCode\":\"govEmpCellPhoneNo\",\"propertyName\":\"手机\",\"value\":" +
                       PropertyValueLocked(request, person->phone) + "}");
    else if (code == "govEmpCellPhoneShortNo")
      values.push_back("{\"propertyCode\":\"govEmpCellPhoneShortNo\",\"propertyName\":\"短号\",\"value\":" +
                       PropertyValueLocked(request, person->short_number) + "}");
  }
  return GatewayOk(Array(values));
}

std::string DirectoryService::OnPositionPropertyValues(const ReceivedRequest& request) {
  const DirectoryPerson* person = FindByCodeLocked(Values(request, "employeeCode"));
  // The unit must be the one the person belongs to; leaving it out counts as a mismatch, not as a
  // wildcard.
  if (!person || Values(request, "organizationCode") != person->organization_code)
    return ServiceError(kNotFound, Reason(request, "position not found"));
  if (!MayRevealLocked(SignedInLocked(request), *person))
    return ServiceError(kForbidden, Reason(request, "no right to see this employee's properties"));
  return GatewayOk("[{\"propertyCode\":\"govEmpPosEmail\",\"propertyName\":\"邮箱\",\"value\":" +
                   PropertyValueLocked(request, person->email) +
                   "},{\"propertyCode\":\"govEmpCellPhoneNo\",\"propertyName\":\"手机\",\"value\":" +
                   PropertyValueLocked(request, person->phone) + "}]");
}

// With the default tree, no unit gives "ORG-1" with leaf false, "ORG-1" gives "ORG-1-1" with leaf
// true, and "ORG-1-1" gives an empty page. An unknown unit is an error, which keeps it distinct
// from a unit without children.
std::string DirectoryService::OnSubOrganizations(const ReceivedRequest& request) {
  // Without a unit, the top units.
  const std::string parent = Values(request, "organizationCode");
  bool known = parent.empty();
  std::vector<std::string> children;
  for (const DirectoryUnit& unit : units_) {
    // Tested for every unit before the parent check skips it, since the parent itself may stand
    // anywhere in the list, even after its children.
    known = known || unit.code == parent;
    if (unit.parent_code != parent)
      continue;
    // A unit is a leaf when no unit names it as parent, so the whole list is scanned again for
    // each child.
    bool leaf = true;
    for (const DirectoryUnit& other : units_)
      leaf = leaf && other.parent_code != unit.code;
    children.push_back(UnitJson(unit.code, unit.name, unit.parent_code, leaf));
  }
  if (!known)
    return ServiceError(kNotFound, Reason(request, "organization not found"));
  std::string data;
  return Paged(request, children, data) ? GatewayOk(data)
                                        : ServiceError(kBadRequest, Reason(request, "bad pageNo or pageSize"));
}

// The people directly in a unit ("organizationCode"), found by "keyword" or by "mobile" (the whole number); the
// criteria given all apply.
std::string DirectoryService::OnSearchEmployeeAccounts(const ReceivedRequest& request) {
  const std::string unit = Values(request, "organizationCode");
  const std::string keyword = Values(request, "keyword");
  const std::string mobile = Values(request, "mobile");
  std::vector<std::string> accounts;
  for (const DirectoryPerson& person : people_) {
    // An empty criterion passes everybody, so a search with none lists all people. The unit must
    // match exactly, which leaves out people of its sub-units. The mobile is compared with the
    // whole stored number although the entry returned shows it masked.
    if ((unit.empty() || person.organization_code == unit) && (keyword.empty() || KeywordMatches(person, keyword)) &&
        (mobile.empty() || person.phone == mobile)) {
      accounts.push_back(AccountJson(person));
    }
  }
  std::string data;
  return Paged(request, accounts, data) ? GatewayOk(data)
                                        : ServiceError(kBadRequest, Reason(request, "bad pageNo or pageSize"));
}

std::string DirectoryService::OnUserCard(const ReceivedRequest& request) {
  const DirectoryPerson* person = FindLocked(ToId(Values(request, "vieweeAccountId")));
  return person ? GatewayOk(CardJsonLocked(*person, SignedInLocked(request)))
                : ServiceError(kNotFound, Reason(request, "user not found"));
}

void DirectoryService::SetFailingListId(int64_t account_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  failing_list_id_ = account_id;
}

std::string DirectoryService::OnUserCards(const ReceivedRequest& request) {
  std::vector<std::string> cards;
  // All ids are checked before any card is built, so one failing id refuses the whole list,
  // wherever it stands.
  for (const std::string& id : AllValues(request, "vieweeAccountIds"))
    if (failing_list_id_ != 0 && ToId(id) == failing_list_id_)
      return ServiceError(kNotFound, "list refused");
  // Unknown ids are dropped here, unlike in OnLightUsers, which answers each of them with a
  // notExist entry.
  for (const std::string& id : AllValues(request, "vieweeAccountIds"))
    if (const DirectoryPerson* person = FindLocked(ToId(id)))
      cards.push_back(CardJsonLocked(*person, SignedInLocked(request)));
  return GatewayOk(Array(cards));
}

std::string DirectoryService::OnLightUsers(const ReceivedRequest& request) {
  std::vector<std::string> lights;
  for (const std::string& id : AllValues(request, "vieweeAccountIds"))
    if (failing_list_id_ != 0 && ToId(id) == failing_list_id_)
      return ServiceError(kNotFound, "list refused");
  // One entry for each id in the order asked, so the reply lines up with the request. An unknown
  // 99999 comes back with notExist true, and a malformed id does so as accountId -1.
  for (const std::string& id : AllValues(request, "vieweeAccountIds")) {
    if (const DirectoryPerson* person = FindLocked(ToId(id)))
      lights.push_back(LightJson(*person));
    else
      lights.push_back("{\"accountId\":" + std::to_string(ToId(id)) + ",\"notExist\":true}");
  }
  return GatewayOk(Array(lights));
}

std::string DirectoryService::OnCreateContactApply(const ReceivedRequest& request) {
  if (!FindLocked(ToId(Values(request, "appliedUserId"))))
    return ServiceError(kNotFound, Reason(request, "user not found"));
  // Ids count up from 1, and a number is used only when the applied user exists. The request
  // itself is not stored.
  return GatewayOk("{\"id\":" + std::to_string(next_apply_id_++) + "}");
}

std::string DirectoryService::OnAgreeContactApply(const ReceivedRequest& request) {
  const int64_t id = ToId(Values(request, "contactApplyId"));
  // Catches both the -1 of a missing or malformed id and a literal 0. A positive id is echoed
  // without being looked up among those handed out.
  if (id <= 0)
    return ServiceError(kBadRequest, "bad contactApplyId");
  // The last person stands for the applicant: the colleague by default, or whoever SetPerson
  // appended last.
  const DirectoryPerson& other = people_.back();
  return GatewayOk("{\"id\":" + std::to_string(id) +
                   ",\"queryIsApplyer\":false,\"queryDomainCode\":\"local\",\"domainCode\":\"local\",\"tenantId\":" +
                   std::to_string(other.tenant_id) + ",\"userId\":" + std::to_string(other.account_id) +
                   ",\"name\":" + JsonString(other.name) + ",\"orgName\":" + JsonString(other.organization_name) +
                   ",\"statusCode\":\"AGREED\",\"statusDesc\":\"已同意\",\"readed\":true,\"applyMsg\":\"\"}");
}

std::string DirectoryService::OnContactMemo(const ReceivedRequest& request) {
  const std::string contact = Values(request, "contactUserId");
  if (!FindLocked(ToId(contact)))
    return ServiceError(kNotFound, Reason(request, "user not found"));
  // The remark is the signed-in user's, whoever the form names as its operator.
  const int64_t owner = SignedInLocked(request);
  // Removing the old remark before appending keeps one entry per owner and contact, which
  // CardJsonLocked and memos() rely on. Remarks by other owners on the same contact stay.
  memos_.erase(std::remove_if(memos_.begin(), memos_.end(),
                              [&](const Memo& memo) { return memo.owner == owner && memo.contact == contact; }),
               memos_.end());
  // An empty memoName is stored too: the card then looks as if there were no remark, while memos()
  // still lists the contact with nothing after the colon.
  memos_.push_back(Memo{owner, contact, Values(request, "memoName")});
  return GatewayOk("true");
}

std::string DirectoryService::OnPortals(const ReceivedRequest&) {
  std::vector<std::string> portals;
  for (const PortalEntry& portal : portals_)
    portals.push_back("{\"id\":" + std::to_string(portal.id) + ",\"name\":" + JsonString(portal.name) + "}");
  return GatewayOk("{\"portals\":" + Array(portals) + "}");
}

std::string DirectoryService::OnValidateTicket(const ReceivedRequest& request) {
  // The ticket only has to be present; the verdict on each API comes from allowed_apis_. That set
  // starts empty, so every API is answered false until SetAllowedApis is called.
  if (Values(request, "ticket").empty())
    return ServiceError(kBadRequest, "ticket missing");
  std::vector<std::string> cells;
  for (const std::string& api : AllValues(request, "jsApiList"))
    cells.push_back("{\"name\":" + JsonString(api) +
                    ",\"validateResult\":" + (allowed_apis_.count(api) ? "true" : "false") + "}");
  return GatewayOk(Array(cells));
}

std::string DirectoryService::OnLogUpload(const ReceivedRequest& request) {
  const std::string device = Values(request, "deviceId");
  const std::string media = Values(request, "mediaId");
  // Both ids are required before anything is recorded, so each entry of log_reports_ has text on
  // both sides of its comma. Repeated uploads are kept as separate entries.
  if (device.empty() || media.empty())
    return ServiceError(kBadRequest, "deviceId and mediaId required");
  log_reports_.push_back(device + "," + media);
  return GatewayOk("true");
}

}  // namespace gateway
