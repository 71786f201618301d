/*
 * Builds the strings that identify the computer and keeps the hardware id and the model in
 * process-wide caches, guarded by one lock. The hardware id comes from the installed source
 * function when that returns text, else from a MAC address with a fixed text behind it; the device
 * id is a digest of that, and the device name extends the model. The MAC search tries IPv4
 * interfaces, then Ethernet interfaces in general, then the machine id file. A source has to be
 * installed before the first request for the hardware id, because a cached fallback is not
 * replaced later.
 */
#include "biz/application/device_info.h"

#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/logging.h"
#include "base/sys_info.h"
#include "utility/md5_hash.h"

namespace biz {

// Recursive, so a source function called while it is held can come back into this class on the
// same thread without a deadlock.
std::recursive_mutex CDeviceInfor::lock_;

namespace {

// Pads a 12-digit MAC address to the length of a normal hardware id.
const char kMacHardIdSuffix[] = "B7C8CCCCC8420E1ED239DC9F3D9D65BEE7592F979AC7E61F729F";
const char kMachineIdFile[] = "/etc/machine-id";
const size_t kMacBytes = 6;

// Null until a source is installed; read and written under lock_.
CDeviceInfor::DeviceIdSource g_device_id_source = nullptr;
// Empty means not computed yet, so an empty answer from the source is not remembered as a result.
std::string g_hard_id_cache;
std::string g_model_cache;

std::string FormatMac(const unsigned char* bytes) {
  char text[2 * kMacBytes + 1];
  // Each call writes two digits and a terminator, which the next call overwrites: byte 5 fills
  // positions 10 and 11 and puts the last terminator at 12, the end of the array. The padding
  // keeps 0x0A as "0A", so the length stays 12.
  for (size_t i = 0; i < kMacBytes; ++i)
    snprintf(text + 2 * i, 3, "%02X", bytes[i]);
  return std::string(text, 2 * kMacBytes);
}

// The first listed IPv4 interface that is not the loopback and has a hardware address.
bool FindIpv4InterfaceMac(unsigned char mac[kMacBytes]) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  char buffer[1024];
  struct ifconf conf;
  conf.ifc_len = sizeof(buffer);
  conf.ifc_buf = buffer;
  bool found = false;
  if (ioctl(fd, SIOCGIFCONF, &conf) == 0) {
    const struct ifreq* it = conf.ifc_req;
    // The ioctl has replaced ifc_len with the number of bytes it filled in, so the division gives
    // the entry count: 80 bytes of 40-byte entries are two interfaces.
    const struct ifreq* end = it + conf.ifc_len / sizeof(struct ifreq);
    for (; it != end && !found; ++it) {
      struct ifreq request;
      memset(&request, 0, sizeof(request));
      memcpy(request.ifr_name, it->ifr_name, IFNAMSIZ);
      if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        LOG(ERROR) << "GetDeviceMacAddress Failed";
        continue;
      }
      if (request.ifr_flags & IFF_LOOPBACK)
        continue;
      // This answer lands in the same union as the flags and overwrites them, so the loopback test
      // has to come first.
      if (ioctl(fd, SIOCGIFHWADDR, &request) == 0) {
        memcpy(mac, request.ifr_hwaddr.sa_data, kMacBytes);
        found = true;
      }
    }
  }
  close(fd);
  return found;
}

// A file that is missing or cannot be read gives an empty string, not an error.
std::string ReadFirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// Interfaces without an IPv4 address (cable out, radio off) still carry their hardware address;
// if_nameindex lists them in index order, so the choice does not change from start to start.
bool FindAnyInterfaceMac(unsigned char mac[kMacBytes]) {
  struct if_nameindex* names = if_nameindex();
  if (!names)
    return false;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  bool found = false;
  // An entry with index 0 ends the array. The descriptor is tested here too, so a failed socket
  // skips the loop but still reaches the call that frees the list.
  for (struct if_nameindex* it = names; fd >= 0 && it->if_index != 0 && !found; ++it) {
    struct ifreq request;
    memset(&request, 0, sizeof(request));
    strncpy(request.ifr_name, it->if_name, IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0 || (request.ifr_flags & IFF_LOOPBACK))
      continue;
    // Other link types, tunnels for example, may carry addresses that are not six bytes of
    // Ethernet MAC.
    if (ioctl(fd, SIOCGIFHWADDR, &request) != 0 || request.ifr_hwaddr.sa_family != ARPHRD_ETHER)
      continue;
    static const unsigned char kZero[kMacBytes] = {};
    if (memcmp(request.ifr_hwaddr.sa_data, kZero, kMacBytes) == 0)
      continue;
    memcpy(mac, request.ifr_hwaddr.sa_data, kMacBytes);
    found = true;
  }
  if (fd >= 0)
    close(fd);
  if_freenameindex(names);
  return found;
}

// The machine id is fixed at installation; its first 12 hex digits stand in for a MAC.
std::string MacFromMachineId() {
  std::string id = ReadFirstLine(kMachineIdFile);
  // A missing or short file ends in twelve zeros, which keeps the result at 12 digits.
  if (id.size() < 2 * kMacBytes)
    return std::string(2 * kMacBytes, '0');
  id.resize(2 * kMacBytes);
  for (char& c : id) {
    if (!isxdigit(static_cast<unsigned char>(c)))
      return std::string(2 * kMacBytes, '0');
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  }
  return id;
}

}  // namespace

void CDeviceInfor::SetDeviceIdSource(DeviceIdSource source) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  g_device_id_source = source;
}

std::string CDeviceInfor::GetDeviceHardID() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (g_hard_id_cache.empty() && g_device_id_source)
    g_hard_id_cache = g_device_id_source();
  // The 12 MAC digits and the 52 of the suffix make 64, the length of the component's own ids.
  if (g_hard_id_cache.empty())
    g_hard_id_cache = GetDeviceMacAddress() + kMacHardIdSuffix;
  return g_hard_id_cache;
}

std::string CDeviceInfor::GetDeviceHardIDWithoutCache() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return g_device_id_source ? g_device_id_source() : std::string();
}

std::string CDeviceInfor::GetDeviceID() {
  return utility::Md5Hash::GetMD5(GetDeviceHardID(), false);
}

std::string CDeviceInfor::GetDeviceModel() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (g_model_cache.empty())
    g_model_cache = base::SysInfo::OperatingSystemName();
  return g_model_cache;
}

std::string CDeviceInfor::GetDeviceName() {
  return GetDeviceModel() + " Native";
}

std::string CDeviceInfor::GetDeviceMacAddress() {
  // Not initialised: the finders fill it only when they return true, so it may be read only after
  // that.
  unsigned char mac[kMacBytes];
  if (FindIpv4InterfaceMac(mac))
    return FormatMac(mac);
  if (FindAnyInterfaceMac(mac))
    return FormatMac(mac);
  return MacFromMachineId();
}

// Clears the cached values but leaves the installed source, which the next hardware id request
// asks again.
void CDeviceInfor::ResetCacheForTesting() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  g_hard_id_cache.clear();
  g_model_cache.clear();
}

}  // namespace biz
