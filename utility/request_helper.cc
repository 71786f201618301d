#include "utility/request_helper.h"

#include <sys/random.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/strings/string_number_conversions.h"
#include "base/time/time.h"

namespace utility {

namespace {

uint32_t RandomWord() {
  uint32_t word = 0;
  for (;;) {
    const ssize_t got = getrandom(&word, sizeof(word), 0);
    if (got == static_cast<ssize_t>(sizeof(word)))
      return word;
    if (got < 0 && errno != EINTR)
      std::abort();  // the kernel's generator is always there on supported systems
  }
}

}  // namespace

unsigned int RandomInteger(unsigned int min_value, unsigned int max_value) {
  // The range wraps in unsigned arithmetic; zero stands for the whole unsigned range.
  const uint32_t range = static_cast<uint32_t>(max_value - min_value + 1u);
  if (range == 0)
    return RandomWord();
  // Rejection keeps every value of the range equally likely.
  const uint32_t limit = std::numeric_limits<uint32_t>::max() - std::numeric_limits<uint32_t>::max() % range;
  uint32_t word;
  do {
    word = RandomWord();
  } while (word >= limit);
  return min_value + word % range;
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
