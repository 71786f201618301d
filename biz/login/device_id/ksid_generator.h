// The device identifier: 64 upper-case hex digits, the SM3 digest of the machine's CPU, memory and network
// texts between two fixed salts, computed once and cached in "sm3ksid.data" in the working directory. It is
// the device id of sign-in, encryption, the IM engine and crash reports, so it must not change between starts.
#ifndef BIZ_LOGIN_DEVICE_ID_KSID_GENERATOR_H_
#define BIZ_LOGIN_DEVICE_ID_KSID_GENERATOR_H_

#include <cstdio>
#include <string>

namespace uosksid {

class HardwareProbe;

// The cached identifier, or a new one from the hardware; empty when the id file cannot be created, the
// hardware yields nothing, or hashing fails. Not for two threads at once: the device information holds
// its lock around every call.
std::string generateKSID();
// The same in `directory`, asking `probe`.
std::string generateKSIDIn(const std::string& directory, HardwareProbe& probe);

// Makes this generator the identifier source of biz::CDeviceInfor; done at library load.
void InstallAsDeviceIdSource();

// The CPU, memory and MAC texts run together, each only when found.
std::string getDeviceNumber();
std::string getDeviceNumber(HardwareProbe& probe);

// Whether `text` has the identifier's form: exactly 64 upper-case hex digits.
bool IsWellFormedKSID(const std::string& text);

// The whole content from the start of `file`, cut at the first zero byte.
std::string readDataFromFile(FILE* file);
// False, with a line on standard output, for no data or a short write.
bool writeDataToFile(FILE* file, const unsigned char* data, size_t length);
// Two "%02X" digits per byte into `out` (room for 2 * length + 1); returns the byte count.
int convertUnCharToStr(char* out, const unsigned char* data, int length);
// The reverse, two hex digits per byte; returns the byte count.
int convertStrToUnChar(const char* text, unsigned char* out);

}  // namespace uosksid

#endif  // BIZ_LOGIN_DEVICE_ID_KSID_GENERATOR_H_
