// Where the device identifier's hardware facts come from, and the collectors that read them. The system
// probe asks the processor and runs the query tools without a shell; tests install probes of their own.
#ifndef BIZ_LOGIN_DEVICE_ID_HARDWARE_PROBE_H_
#define BIZ_LOGIN_DEVICE_ID_HARDWARE_PROBE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace uosksid {

class HardwareProbe {
 public:
  virtual ~HardwareProbe();

  // EAX and EDX of CPUID leaf 1; false where the instruction does not exist.
  virtual bool CpuSignature(uint32_t* eax, uint32_t* edx);
  // Runs `argv` (its first element looked up on PATH) with no shell in between. The standard output goes to
  // a file made with mkstemp in the temp directory, which is read into `output` and removed. False when the
  // program is missing, cannot start or exits with a status other than 0.
  virtual bool RunTool(const std::vector<std::string>& argv, std::string* output);
  virtual bool ReadTextFile(const std::string& path, std::string* content);
  // The hardware address of a network interface as 12 lower-case hex digits.
  virtual bool InterfaceAddress(const std::string& interface_name, std::string* hex);
};

// The probe of this machine; lives until exit.
HardwareProbe& SystemHardwareProbe();

// The collectors: each is true when its text came out non-empty.
//
// CPU: the CPUID signature as 16 upper-case hex digits, else the first model name that a query yields.
bool get_cpu_str(HardwareProbe& probe, std::string& out);
bool get_cpu_id_by_asm(HardwareProbe& probe, std::string& out);
bool get_cpu_model_by_cat(HardwareProbe& probe, std::string& out);
bool get_cpu_model_by_system_1(HardwareProbe& probe, std::string& out);
bool get_cpu_model_by_system_2(HardwareProbe& probe, std::string& out);
// Installed memory as the number followed by its unit ("16318464kB").
bool get_mem_total_by_system(HardwareProbe& probe, std::string& out);
// The first network serial (MAC) that lshw lists, 12 hex digits in the tool's case.
bool get_mac_address_by_system(HardwareProbe& probe, std::string& out);

// Offered beside the generator, not used by it.
bool get_cpu_id_by_system(HardwareProbe& probe, std::string& out);
bool get_mac_address_by_ioctl(HardwareProbe& probe, std::string& out);
// The device of the root file system without its partition number ("/dev/sda").
bool get_disk_name(HardwareProbe& probe, std::string& out);
bool get_board_serial_number(HardwareProbe& probe, std::string& out);

// The text after `pattern` in the lines of `output` that contain `filter` (the first `max_lines` of them
// when not 0), without the characters in `dropped`; the first line that yields text wins.
std::string ParseToolOutput(const std::string& output, const std::string& filter, size_t max_lines,
                            const std::string& pattern, const std::string& dropped);

}  // namespace uosksid

#endif  // BIZ_LOGIN_DEVICE_ID_HARDWARE_PROBE_H_
