#include "biz/im/im_user_id.h"

#include "base/strings/string_number_conversions.h"
#include "biz/application/app_context.h"

namespace biz {

ostrel::yorb::OVXUserId UidToAuid(const int64_t& uid) {
  return ostrel::yorb::OVXUserId{base::NumberToString(static_cast<long long>(uid)),
                                 AppContext::Instance().server_information().GetImDomain()};
}

std::vector<ostrel::yorb::OVXUserId> UidsToAuids(const std::vector<int64_t>& uids) {
  std::vector<ostrel::yorb::OVXUserId> auids;
  auids.reserve(uids.size());
  for (int64_t uid : uids)
    auids.push_back(UidToAuid(uid));
  return auids;
}

}  // namespace biz
