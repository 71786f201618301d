/*
 * Starts usage tracking with two SDK calls, initialisation first and the upload address second,
 * under one fixed channel name.
 */
#include "biz/application/upper_services.h"

#include "YQForPC.h"

namespace biz {
namespace startup {

namespace {

const char kUsageTrackingChannel[] = "channel";

}  // namespace

void InitializeUsageTracking(const std::string& host, const std::string& app_key, const std::string& version) {
  crossinitYQPC(app_key.c_str(), "", version.c_str(), kUsageTrackingChannel);
  setHttpUploadUrl(host.c_str());
}

}  // namespace startup
}  // namespace biz
