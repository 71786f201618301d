// The release entry the configuration centre of the local gateway offers a client that checks for updates: the
// value of "<os>_update" (the os as /etc/os-release names it), with the same version for every architecture.
#ifndef TOOLS_GATEWAY_UPDATE_OFFER_H_
#define TOOLS_GATEWAY_UPDATE_OFFER_H_

#include <string>

namespace gateway {

// {"package":{"version":...,"description":[...]},"amd64":{...,"url":...,"md5":...},...}; the package URLs lie
// under `base_url` (ending in "/").
std::string UpdateOfferJson(const std::string& version, const std::string& base_url);
// "<ID of os_release_file>_update"; "_update" when the file or its ID line is missing.
std::string UpdateKey(const std::string& os_release_file = "/etc/os-release");

}  // namespace gateway

#endif  // TOOLS_GATEWAY_UPDATE_OFFER_H_
