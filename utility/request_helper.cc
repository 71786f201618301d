/*
 * Builds the text fields of a signed request: a time stamp, a nonce, and a pair of address texts
 * that are both empty. GetTimeString formats the real-time clock with a zone suffix, while
 * GetNonce joins the monotonic clock to a number from RandomInteger. The only state kept between
 * calls is the C library's generator, which RandomInteger reseeds for the whole process.
 */
#include "utility/request_helper.h"

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/strings/string_number_conversions.h"
#include "base/time/time.h"

namespace utility {

unsigned int RandomInteger(unsigned int min_value, unsigned int max_value) {
  // Seeded from the clock's second on every call: calls within one second give the same number.
  srand(static_cast<unsigned int>(time(nullptr)));
  // The range wraps in unsigned arithmetic; zero stands for the whole unsigned range.
  const unsigned int range = max_value - min_value + 1u;
  const unsigned int drawn = static_cast<unsigned int>(rand());
  // For 1000 to 9999 the range is 9000, so a draw of 12345 leaves 3345 and returns 4345.
  return min_value + (range == 0 ? drawn : drawn % range);
}

std::string GetTimeString(const std::string& type) {
  const bool utc = type == "UTC";
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts;
  if (utc)
    gmtime_r(&now.tv_sec, &parts);
  else
    localtime_r(&now.tv_sec, &parts);

  char offset[32] = "+00:00";
  if (!utc) {
    // tm_gmtoff is in seconds east of UTC. The sign is taken off before dividing, so -12600
    // seconds become -210 minutes and print as "-03:30".
    const long minutes = parts.tm_gmtoff / 60;
    const long magnitude = minutes < 0 ? -minutes : minutes;
    std::snprintf(offset, sizeof(offset), "%c%02ld:%02ld", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  }
  char text[64];
  std::snprintf(text, sizeof(text), "%02d-%02d-%02dT%02d:%02d:%02d.%03ld%s", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, now.tv_nsec / 1000000, offset);
  return text;
}

std::string GetNonce() {
  return base::NumberToString(base::TimeTicks::Now().ToInternalValue()) +
         base::NumberToString(RandomInteger(1000, 9999));
}

std::pair<std::string, std::string> GetLipAndMac() {
  return std::make_pair(std::string(), std::string());
}

}  // namespace utility
