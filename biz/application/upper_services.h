// Usage tracking as start-up needs it, until the usage-tracking facade takes over.
#ifndef BIZ_APPLICATION_UPPER_SERVICES_H_
#define BIZ_APPLICATION_UPPER_SERVICES_H_

#include <string>

namespace biz {
namespace startup {

// Starts the usage-tracking SDK and gives it the collector address.
void InitializeUsageTracking(const std::string& host, const std::string& app_key, const std::string& version);

}  // namespace startup
}  // namespace biz

#endif  // BIZ_APPLICATION_UPPER_SERVICES_H_
