/*
 * Checks how CDeviceInfor obtains and caches the hardware ID, and how the device ID and MAC
 * address relate to it. Tests plug in a source function that counts its calls, which makes cache
 * hits visible, and the fixture clears cache and counter around each test. The MAC address is
 * compared with what the machine itself reports, and once more in forked children that have a
 * network namespace of their own.
 */
#include <dirent.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <set>
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "biz/application/device_info.h"
#include "gtest/gtest.h"
#include "utility/md5_hash.h"

namespace biz {
namespace {

// Raised by both sources and reset in SetUp, so it counts the calls of the current test only.
int g_source_calls = 0;

std::string FixedSource() {
  ++g_source_calls;
  // As long as the MAC-based fallback ID, which is also 64 characters.
  return std::string(64, 'A');
}

std::string EmptySource() {
  ++g_source_calls;
  return std::string();
}

// An empty text passes, so callers check the length first. The casts matter because the ctype
// functions are undefined for negative char values.
bool IsUpperHex(const std::string& text) {
  for (char c : text) {
    if (!isxdigit(static_cast<unsigned char>(c)) || islower(static_cast<unsigned char>(c)))
      return false;
  }
  return true;
}

class DeviceInfoTest : public testing::Test {
 protected:
  void SetUp() override {
    g_source_calls = 0;
    CDeviceInfor::ResetCacheForTesting();
  }
  void TearDown() override {
    // Takes the test's source away before clearing the cache, so neither the function nor an ID it
    // supplied reaches the next test.
    CDeviceInfor::SetDeviceIdSource(nullptr);
    CDeviceInfor::ResetCacheForTesting();
  }
};

TEST_F(DeviceInfoTest, IdentifierComponentIdIsAskedOnceAndKept) {
  CDeviceInfor::SetDeviceIdSource(&FixedSource);
  EXPECT_EQ(std::string(64, 'A'), CDeviceInfor::GetDeviceHardID());
  EXPECT_EQ(std::string(64, 'A'), CDeviceInfor::GetDeviceHardID());
  EXPECT_EQ(1, g_source_calls);
  // Without the cache the component is asked again.
  EXPECT_EQ(std::string(64, 'A'), CDeviceInfor::GetDeviceHardIDWithoutCache());
  EXPECT_EQ(2, g_source_calls);
}

TEST_F(DeviceInfoTest, EmptyIdentifierFallsBackToMacBasedIdOfTheSameLength) {
  CDeviceInfor::SetDeviceIdSource(&EmptySource);
  std::string id = CDeviceInfor::GetDeviceHardID();
  ASSERT_EQ(64u, id.size());
  EXPECT_TRUE(IsUpperHex(id));
  // The fallback ID begins with the 12 digits of the MAC address.
  EXPECT_EQ(CDeviceInfor::GetDeviceMacAddress(), id.substr(0, 12));
  EXPECT_EQ(id, CDeviceInfor::GetDeviceHardID());
  // The uncached call passes on the empty answer of the source without falling back.
  EXPECT_EQ("", CDeviceInfor::GetDeviceHardIDWithoutCache());
}

TEST_F(DeviceInfoTest, DeviceIdIsTheDigestVariantOfTheHardwareId) {
  CDeviceInfor::SetDeviceIdSource(&FixedSource);
  std::string id = CDeviceInfor::GetDeviceID();
  // The digest is taken over the 64-character hardware ID and written as 32 lower-case digits.
  EXPECT_EQ(utility::Md5Hash::GetMD5(std::string(64, 'A'), false), id);
  ASSERT_EQ(32u, id.size());
  for (char c : id)
    EXPECT_TRUE(isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'));
  EXPECT_EQ(id, CDeviceInfor::GetDeviceID());
}

TEST_F(DeviceInfoTest, ModelAndNameComeFromTheSystem) {
  EXPECT_EQ("Linux", CDeviceInfor::GetDeviceModel());
  EXPECT_EQ("Linux Native", CDeviceInfor::GetDeviceName());
}

// Drops separators and stops at the limit: "02:42:ac:11:00:02" with limit 12 gives "0242AC110002".
// Fewer digits in the input give a shorter result.
std::string UpperHexDigits(const std::string& text, size_t limit) {
  std::string digits;
  for (char c : text) {
    if (digits.size() < limit && isxdigit(static_cast<unsigned char>(c)))
      digits.push_back(static_cast<char>(toupper(static_cast<unsigned char>(c))));
  }
  return digits;
}

TEST_F(DeviceInfoTest, MacAddressIsOneOfTheMachinesOwn) {
  std::set<std::string> known;
  std::string machine_id;
  // The machine ID is a candidate too, since the MAC address is taken from it when no interface
  // qualifies.
  if (base::ReadFileToString(base::FilePath("/etc/machine-id"), &machine_id))
    known.insert(UpperHexDigits(machine_id, 12));
  if (DIR* net = opendir("/sys/class/net")) {
    // Entries without a readable address file, "." and ".." among them, add nothing.
    while (struct dirent* entry = readdir(net)) {
      std::string address;
      if (base::ReadFileToString(base::FilePath("/sys/class/net").Append(entry->d_name).Append("address"), &address))
        known.insert(UpperHexDigits(address, 12));
    }
    closedir(net);
  }
  std::string mac = CDeviceInfor::GetDeviceMacAddress();
  ASSERT_EQ(12u, mac.size());
  EXPECT_TRUE(IsUpperHex(mac));
  EXPECT_EQ(1u, known.count(mac)) << mac;
}

// In a network namespace of its own the process sees only a loopback that is down: no interface
// qualifies, and the MAC must still be a stable text rather than whatever the stack held.
std::string MacInEmptyNetworkNamespace() {
  // Failures come back as the words "pipe" or "unshare", which cannot be mistaken for a 12-digit
  // MAC address.
  int fds[2];
  if (pipe(fds) != 0)
    return "pipe";
  // unshare() would change the test process for good, and a new user namespace requires a
  // single-threaded caller, which a freshly forked child is.
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string mac = "unshare";
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0)
      mac = CDeviceInfor::GetDeviceMacAddress();
    ssize_t written = write(fds[1], mac.data(), mac.size());
    _exit(written == static_cast<ssize_t>(mac.size()) ? 0 : 1);
  }
  // The parent has to close its write end, or read() would never report the end and the loop would
  // hang.
  close(fds[1]);
  std::string result;
  char buffer[64];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
    result.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

TEST_F(DeviceInfoTest, NoQualifyingInterfaceStillGivesAStableMac) {
  std::string first = MacInEmptyNetworkNamespace();
  if (first == "unshare")
    GTEST_SKIP() << "no user and network namespaces here";
  ASSERT_EQ(12u, first.size()) << first;
  EXPECT_TRUE(IsUpperHex(first));
  // A second child with a namespace of its own must arrive at the same text.
  EXPECT_EQ(first, MacInEmptyNetworkNamespace());

  std::string machine_id;
  // Without a machine ID of at least 12 characters, only the form and the stability are checked.
  if (base::ReadFileToString(base::FilePath("/etc/machine-id"), &machine_id) && machine_id.size() >= 12) {
    EXPECT_EQ(UpperHexDigits(machine_id, 12), first);
  }
}

}  // namespace
}  // namespace biz
