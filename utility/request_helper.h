#ifndef UTILITY_REQUEST_HELPER_H_
#define UTILITY_REQUEST_HELPER_H_

#include <string>
#include <utility>

namespace utility {

// Helpers for the time stamp, nonce and address fields of signed gateway requests.

// A number from min_value to max_value inclusive; the C library's generator, seeded from the current second.
unsigned int RandomInteger(unsigned int min_value, unsigned int max_value);

// "YYYY-MM-DDTHH:MM:SS.mmm" followed by the zone offset: "+00:00" when `type` is exactly "UTC",
// otherwise local time with the machine's real offset.
std::string GetTimeString(const std::string& type);

// The monotonic clock in microseconds followed directly by RandomInteger(1000, 9999).
std::string GetNonce();

// Local address list and MAC list for the signature headers; both stay empty.
std::pair<std::string, std::string> GetLipAndMac();

}  // namespace utility

#endif  // UTILITY_REQUEST_HELPER_H_
