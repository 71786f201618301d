// Whether this build runs under a sanitizer (tools/sanitize.sh): its runtime needs what a plain build forbids
// (terabytes of address space, its reports on standard error, its leak check at a process's exit).
#ifndef UTILITY_SANITIZED_BUILD_H_
#define UTILITY_SANITIZED_BUILD_H_

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VONMIR_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VONMIR_SANITIZED_BUILD 1
#endif
#endif

namespace utility {

#ifdef VONMIR_SANITIZED_BUILD
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

}  // namespace utility

#endif  // UTILITY_SANITIZED_BUILD_H_
