// What the client says about the computer it runs on: hardware id, device id, model, name and MAC.
#ifndef BIZ_APPLICATION_DEVICE_INFO_H_
#define BIZ_APPLICATION_DEVICE_INFO_H_

#include <mutex>
#include <string>

namespace biz {

class CDeviceInfor {
 public:
  // The device identifier component (64 upper-case hex digits, or empty when it cannot make one).
  // The login subsystem installs it at library load; until then the MAC-based id stands in.
  using DeviceIdSource = std::string (*)();
  static void SetDeviceIdSource(DeviceIdSource source);

  // Computed once per process: the identifier component's id, else the MAC address followed by a
  // fixed text, 64 digits either way.
  static std::string GetDeviceHardID();
  // A fresh id from the identifier component, possibly empty; no cache, no MAC fallback.
  static std::string GetDeviceHardIDWithoutCache();
  // The system's own MD5 variant of the hardware id, 32 lower-case hex digits.
  static std::string GetDeviceID();
  static std::string GetDeviceModel();
  static std::string GetDeviceName();
  // 12 upper-case hex digits of the first non-loopback IPv4 interface. With none, a stable
  // stand-in: another interface's hardware address, else one derived from the machine id.
  static std::string GetDeviceMacAddress();

  static void ResetCacheForTesting();

 private:
  static std::recursive_mutex lock_;
};

}  // namespace biz

#endif  // BIZ_APPLICATION_DEVICE_INFO_H_
