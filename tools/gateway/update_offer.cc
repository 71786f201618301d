/*
 * Composes the JSON text of one release offer and, independently of it, the key such an offer is
 * looked up by.
 */
#include "tools/gateway/update_offer.h"

#include <fstream>

#include "tools/gateway/config_centre_service.h"
#include "tools/gateway/gateway_envelope.h"

namespace gateway {

std::string UpdateOfferJson(const std::string& version, const std::string& base_url) {
  const std::string description = "[" + JsonString("本地网关的演示版本") + "]";
  std::string json = "{\"package\":{\"version\":" + JsonString(version) + ",\"description\":" + description + "}";
  for (const char* arch : {"amd64", "arm64", "mips64el", "loongarch64"}) {
    // Version "1.2.0" on amd64 gives "vonmirgov_1.2.0_amd64.deb".
    const std::string file = "vonmirgov_" + version + "_" + arch + ".deb";
    json += std::string(",\"") + arch + "\":{\"version\":" + JsonString(version) + ",\"description\":" + description +
            ",\"url\":" + JsonString(base_url + "packages/" + file) +
            ",\"md5\":" + JsonString(ConfigCentreService::Md5Hex(file)) + "}";
  }
  return json + "}";
}

std::string UpdateKey(const std::string& os_release_file) {
  std::ifstream in(os_release_file);
  std::string line;
  while (std::getline(in, line)) {
    // Matching from the first character passes over "VERSION_ID=" and "ID_LIKE="; the first hit
    // decides, so ID=debian yields "debian_update".
    if (line.compare(0, 3, "ID=") != 0)
      continue;
    // Quotes stay: the client's key keeps them too.
    return line.substr(3) + "_update";
  }
  return "_update";
}

}  // namespace gateway
