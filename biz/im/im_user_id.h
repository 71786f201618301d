// Engine user ids of the client's numeric user ids.
#ifndef BIZ_IM_IM_USER_ID_H_
#define BIZ_IM_IM_USER_ID_H_

#include <cstdint>
#include <vector>

#include "davidi/ovx_types.h"

namespace biz {

// The uid in decimal, in the IM domain of the server information.
ostrel::yorb::OVXUserId UidToAuid(const int64_t& uid);
// One engine id per uid, in order, repeats included.
std::vector<ostrel::yorb::OVXUserId> UidsToAuids(const std::vector<int64_t>& uids);

}  // namespace biz

#endif  // BIZ_IM_IM_USER_ID_H_
