/*
 * Turns an Acl into its one-line text and back, and decides whether a user may use it.
 * FormatAclBody makes the part that the MAC covers and AppendAclMac adds the MAC. On the way back
 * ParseAcl checks the form only, so a caller has to pass the body and MAC it returns to
 * CheckAclMac before relying on the fields. AclAllows looks at the parsed fields alone.
 */
#include "acl.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>

namespace sorrin {
namespace internal {

namespace {

const char kPrefix[] = "pylor-acl/1";
const char kMacField[] = ";mac=";

// Digits are checked first because strtoull would also take leading blanks and a sign. Twenty
// digits is the length of the largest value, 18446744073709551615; a larger number of that length,
// such as 99999999999999999999, is caught through errno.
bool ParseUint64(const std::string& text, uint64_t* value) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would look
  // like a new one.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0')
    return false;
  *value = v;
  return true;
}

}  // namespace

// The separators ';', '=', ',' and ':' are outside the set, so a token cannot start another field.
// An empty text passes.
bool IsAclToken(const std::string& text) {
  for (char c : text) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok)
      return false;
  }
  return true;
}

std::string FormatAclBody(const Acl& acl) {
  std::ostringstream out;
  out << kPrefix << ";id=" << acl.id << ";app=" << acl.app_id << ";tid=" << acl.tid << ";owner=" << acl.owner
      << ";modify=" << (acl.others_modify_allowed ? 1 : 0) << ";scope="
      << (acl.scope == Acl::Scope::kTenant  ? "tenant"
          : acl.scope == Acl::Scope::kOwner ? "owner"
                                            : "list")
      << ";ids=";
  // The pairs (7,12) and (7,15) give "7:12,7:15"; an empty list leaves "ids=" with nothing after
  // it.
  for (size_t i = 0; i < acl.ids.size(); ++i)
    out << (i ? "," : "") << acl.ids[i].first << ':' << acl.ids[i].second;
  out << ";seq=" << acl.seq;
  return out.str();
}

std::string AppendAclMac(const std::string& body, const Bytes& mac_key) {
  return body + kMacField + ToHex(HmacSha256(mac_key, body));
}

// The MAC is computed over the body exactly as received, so even reordered fields fail.
bool CheckAclMac(const std::string& body, const std::string& mac_hex, const Bytes& mac_key) {
  Bytes mac;
  return FromHex(mac_hex, &mac) && ConstantTimeEquals(mac, HmacSha256(mac_key, body));
}

bool ParseAcl(const std::string& text, Acl* acl, std::string* body, std::string* mac_hex) {
  const size_t mac_at = text.rfind(kMacField);
  if (mac_at == std::string::npos || text.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0)
    return false;
  *body = text.substr(0, mac_at);
  *mac_hex = text.substr(mac_at + sizeof(kMacField) - 1);

  std::map<std::string, std::string> fields;
  std::istringstream in(body->substr(sizeof(kPrefix) - 1));
  std::string item;
  while (std::getline(in, item, ';')) {
    // The text after the prefix starts with ';', so the first item is empty.
    if (item.empty())
      continue;
    const size_t eq = item.find('=');
    // A repeated name is refused, so a field has one value only. Names not in the list below are
    // accepted and ignored.
    if (eq == std::string::npos || fields.count(item.substr(0, eq)))
      return false;
    fields[item.substr(0, eq)] = item.substr(eq + 1);
  }
  for (const char* name : {"id", "app", "tid", "owner", "modify", "scope", "ids", "seq"}) {
    if (!fields.count(name))
      return false;
  }
  Acl parsed;
  parsed.id = fields["id"];
  parsed.app_id = fields["app"];
  parsed.tid = fields["tid"];
  parsed.owner = fields["owner"];
  parsed.seq = fields["seq"];
  Bytes id_bytes;
  if (parsed.id.size() != 32 || !FromHex(parsed.id, &id_bytes) || !IsAclToken(parsed.app_id) ||
      !IsAclToken(parsed.tid) || !IsAclToken(parsed.owner) || !IsAclToken(parsed.seq) ||
      (fields["modify"] != "0" && fields["modify"] != "1"))
    return false;
  parsed.others_modify_allowed = fields["modify"] == "1";
  const std::string& scope = fields["scope"];
  if (scope == "tenant")
    parsed.scope = Acl::Scope::kTenant;
  else if (scope == "owner")
    parsed.scope = Acl::Scope::kOwner;
  else if (scope == "list")
    parsed.scope = Acl::Scope::kList;
  else
    return false;
  // An empty field yields no items and so an empty list.
  std::istringstream ids(fields["ids"]);
  while (std::getline(ids, item, ',')) {
    const size_t colon = item.find(':');
    uint64_t tid = 0, uid = 0;
    if (colon == std::string::npos || !ParseUint64(item.substr(0, colon), &tid) ||
        !ParseUint64(item.substr(colon + 1), &uid))
      return false;
    parsed.ids.emplace_back(tid, uid);
  }
  *acl = std::move(parsed);
  return true;
}

bool AclAllows(const Acl& acl, const std::string& tid, const std::string& uid) {
  if (acl.tid != tid)
    return false;
  // The tenant was compared first, so an owner id from another tenant does not get here. The owner
  // passes under every scope.
  if (acl.scope == Acl::Scope::kTenant || acl.owner == uid)
    return true;
  if (acl.scope == Acl::Scope::kOwner)
    return false;
  for (const auto& id : acl.ids) {
    // Ids are compared as plain decimal text: the entry 7:12 matches user "12" but not "012".
    if (std::to_string(id.first) == tid && std::to_string(id.second) == uid)
      return true;
  }
  return false;
}

}  // namespace internal
}  // namespace sorrin
