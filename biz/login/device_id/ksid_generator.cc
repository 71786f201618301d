/*
 * Returns the device identifier, from its cache file when that holds a well-formed one and
 * otherwise freshly computed. generateKSIDIn drives the whole path: it reads the file, collects
 * the hardware texts, hashes them between the salts, turns the digest into hex and replaces the
 * file. A cached identifier is not compared with the hardware, so it survives a change of parts
 * for as long as the file does. Failures before the identifier exists give an empty string.
 */
#include "biz/login/device_id/ksid_generator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "biz/login/device_id/hardware_probe.h"
#include "biz/login/device_id/sm3_ksid.h"

namespace uosksid {

namespace {

const char kIdFileName[] = "sm3ksid.data";
// Fixed on every installation: the identifier only stays stable while these stay as they are.
const char kSaltPrefix[] = "vonmir.ksid";
const char kSaltSuffix[] = "device.salt";
const size_t kKsidLength = 2 * kSm3DigestLength;

// The new identifier reaches the id file whole or not at all: written beside it, then renamed over it.
bool ReplaceIdFile(const std::string& path, const std::string& id) {
  // The temporary file sits in the same directory because rename can replace a file in one step
  // only within one file system.
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) {
    printf("create temp KSID file failed errno = %d reason = %s \n", errno, strerror(errno));
    return false;
  }
  // The device's identifier is its owner's alone, as every other file of the client.
  fchmod(fd, 0600);
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  bool ok = writeDataToFile(file, reinterpret_cast<const unsigned char*>(id.data()), id.size());
  // `ok` stands last in these conditions so that the calls still run after an earlier failure,
  // above all fclose, which releases the descriptor.
  ok = fflush(file) == 0 && ok;
  // The bytes must be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  ok = fsync(fileno(file)) == 0 && ok;
  ok = fclose(file) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    printf("rename KSID file failed errno = %d reason = %s \n", errno, strerror(errno));
    ok = false;
  }
  if (!ok)
    unlink(temp.c_str());
  return ok;
}

std::string WorkingDirectory() {
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  return error ? std::string() : cwd.string();
}

}  // namespace

std::string generateKSID() {
  const std::string directory = WorkingDirectory();
  if (directory.empty()) {
    printf("create .data file failed\n");
    printf("open fail errno = %d reason = %s \n", errno, strerror(errno));
    return std::string();
  }
  return generateKSIDIn(directory, SystemHardwareProbe());
}

std::string generateKSIDIn(const std::string& directory, HardwareProbe& probe) {
  const std::string path = directory + "/" + kIdFileName;
  // On a first start this creates an empty file, which reads as no identifier. A file that cannot
  // be opened ends the call before the hardware is asked.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // A file an earlier version left readable by others is the owner's alone from now on.
  if (fd >= 0)
    fchmod(fd, 0600);
  FILE* file = fd >= 0 ? fdopen(fd, "ab+") : nullptr;
  if (!file && fd >= 0)
    close(fd);
  if (!file) {
    printf("create .data file failed\n");
    printf("open fail errno = %d reason = %s \n", errno, strerror(errno));
    return std::string();
  }
  const std::string cached = readDataFromFile(file);
  fclose(file);
  if (IsWellFormedKSID(cached)) {
    printf("read cache KSID seccessful\n");
    return cached;
  }
  if (!cached.empty())
    printf("cached KSID is damaged, computing it again\n");

  const std::string device_info = getDeviceNumber(probe);
  if (device_info.empty()) {
    printf("failed to generate deviceInfo\n");
    return std::string();
  }
  const std::string salted = kSaltPrefix + device_info + kSaltSuffix;
  unsigned char digest[kSm3DigestLength];
  if (SM3_HASH(reinterpret_cast<const unsigned char*>(salted.data()), static_cast<unsigned int>(salted.size()),
               salted.size(), digest, kSm3DigestLength, kSm3Whole) != 0) {
    printf("failed when SM3_HASH\n");
    return std::string();
  }
  char hex[kKsidLength + 1];
  convertUnCharToStr(hex, digest, kSm3DigestLength);
  const std::string id(hex, kKsidLength);
  // A failed write still yields the identifier; the next start computes the same one again.
  ReplaceIdFile(path, id);
  return id;
}

std::string getDeviceNumber() {
  return getDeviceNumber(SystemHardwareProbe());
}

// No separator stands between the texts and a missing one leaves no gap, so "EA060900FFFBEBBF",
// "16318464kB" and "001a2b3c4d5e" become one run. The order is part of the hashed input and so of
// the identifier.
std::string getDeviceNumber(HardwareProbe& probe) {
  std::string device_info;
  std::string text;
  if (get_cpu_str(probe, text)) {
    printf("cpu_str: %s\n", text.c_str());
    device_info += text;
  }
  text.clear();
  if (get_mem_total_by_system(probe, text)) {
    printf("mem_total: %s\n", text.c_str());
    device_info += text;
  }
  text.clear();
  if (get_mac_address_by_system(probe, text)) {
    printf("mac_addr: %s\n", text.c_str());
    device_info += text;
  }
  return device_info;
}

// A trailing newline or a lower-case digit makes the check fail, and generateKSIDIn then computes
// the identifier again.
bool IsWellFormedKSID(const std::string& text) {
  if (text.size() != kKsidLength)
    return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
      return false;
  return true;
}

std::string readDataFromFile(FILE* file) {
  std::string data;
  // Append mode does not settle where reading starts, so the position is set first.
  if (fseek(file, 0, SEEK_SET) != 0)
    return data;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0)
    data.append(buffer, count);
  const size_t zero = data.find('\0');
  if (zero != std::string::npos)
    data.resize(zero);
  return data;
}

bool writeDataToFile(FILE* file, const unsigned char* data, size_t length) {
  if (length == 0) {
    printf("write 0 lenght data to file\n");
    return false;
  }
  if (fwrite(data, 1, length, file) != length) {
    printf("write failed due to count not match leng\n");
    return false;
  }
  return true;
}

int convertUnCharToStr(char* out, const unsigned char* data, int length) {
  // Each snprintf writes two digits and a zero that the next pair overwrites; the last zero ends
  // the text. Bytes 0x0A and 0xFF give "0AFF".
  for (int i = 0; i < length; ++i)
    snprintf(out + 2 * i, 3, "%02X", data[i]);
  return length;
}

int convertStrToUnChar(const char* text, unsigned char* out) {
  // An odd last digit is ignored: "0AF" gives the one byte 0x0A. A pair that cannot be read as hex
  // gives 0.
  const int count = static_cast<int>(strlen(text) / 2);
  for (int i = 0; i < count; ++i) {
    unsigned int byte = 0;
    sscanf(text + 2 * i, "%02X", &byte);
    out[i] = static_cast<unsigned char>(byte);
  }
  return count;
}

}  // namespace uosksid
