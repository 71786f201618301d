// Access lists of web applications. The text is made and checked by the SDK only: a line of fields followed by
// a MAC under the tenant's key, so an edited list is refused.
//
// Form: "pylor-acl/1;id=<32 hex>;app=<app id>;tid=<tenant>;owner=<user>;modify=<0|1>;scope=<tenant|owner|list>;
// ids=<tid>:<uid>,...;seq=<sequence>;mac=<64 hex>"
#ifndef PYLOR_SRC_ACL_H_
#define PYLOR_SRC_ACL_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "primitives.h"

namespace sorrin {
namespace internal {

struct Acl {
  enum class Scope { kTenant, kOwner, kList };

  std::string id;
  std::string app_id;
  std::string tid;
  std::string owner;
  bool others_modify_allowed = false;
  Scope scope = Scope::kOwner;
  std::vector<std::pair<uint64_t, uint64_t>> ids;
  std::string seq;
};

// Characters allowed in the free fields (app id, sequence, tenant and user ids).
bool IsAclToken(const std::string& text);

// The text without its MAC field, which the caller appends with AppendAclMac.
std::string FormatAclBody(const Acl& acl);
std::string AppendAclMac(const std::string& body, const Bytes& mac_key);
// False when the text is malformed; the MAC it carries is checked with CheckAclMac.
bool ParseAcl(const std::string& text, Acl* acl, std::string* body, std::string* mac_hex);
bool CheckAclMac(const std::string& body, const std::string& mac_hex, const Bytes& mac_key);

// Whether the user `tid`/`uid` may use the ACL's key.
bool AclAllows(const Acl& acl, const std::string& tid, const std::string& uid);

}  // namespace internal
}  // namespace sorrin

#endif  // PYLOR_SRC_ACL_H_
