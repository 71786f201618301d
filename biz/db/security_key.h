#ifndef BIZ_DB_SECURITY_KEY_H_
#define BIZ_DB_SECURITY_KEY_H_

#include <cstdint>
#include <string>

// The machine's pass phrase: the processor's identification (CPUID function 0: EAX, EBX, ECX, EDX) as four
// unsigned decimal numbers written one after the other. Derived at every call, never stored.
std::string generatePassword();

// Keys of the client's databases. They are derived again at each start and never stored, so the
// derivation is a stored format: changing any step makes every existing database unreadable.
namespace security_key {

// Opens the global key-value database and the per-user contact database.
std::string GlobalDBKey();

// Opens the user's key-value database: the client's digest of the user id (32 lower-case hexadecimal
// digits; nothing for an empty id) followed by the global key.
std::string UserDBKey(const std::string& uid);

// Milliseconds since the Unix epoch.
int64_t GetTimeStamp();

}  // namespace security_key

#endif  // BIZ_DB_SECURITY_KEY_H_
