// The device identifier: its SM3 against OpenSSL's, the hardware texts it collects, and its cache file.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "biz/application/device_info.h"
#include "biz/login/device_id/hardware_probe.h"
#include "biz/login/device_id/ksid_generator.h"
#include "biz/login/device_id/sm3_ksid.h"

namespace uosksid {
namespace {

namespace fs = std::filesystem;

// Checks the device identifier from the bottom up: the SM3 hash and MAC against OpenSSL, the
// parsing of tool output, the generator with its cache file, and finally the probe that runs real
// programs. Generator tests mostly take their hardware from a FakeProbe and keep the file in a
// temporary directory of their own, so the probe's call count tells a cached identifier from a
// computed one. Two tests change process-wide state, the working directory or TMPDIR, and put it
// back before their first check on the results.
std::string Hex(const unsigned char* data, size_t size) {
  std::string out(2 * size, '\0');
  // The converter also writes a closing zero, which lands on the string's own terminator.
  convertUnCharToStr(&out[0], data, static_cast<int>(size));
  out.resize(2 * size);
  return out;
}

// Repeatable text of lowercase letters: "ahovc..." repeats every 26 bytes. As 64 is no multiple of
// 26, neighbouring blocks differ (the second starts with 'g'), so a swapped or repeated block
// changes the digest.
std::string Message(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>('a' + (i * 7) % 26);
  return text;
}

// The pointer is borrowed from `text`. For a temporary, as in Bytes(Message(65)), it is valid only
// until the end of the full expression, which covers the call it is passed to.
const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::string OpenSslSm3(const std::string& text) {
  unsigned char digest[32];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sm3(), nullptr);
  return Hex(digest, size);
}

// The reference value for SM3_MAC; an empty key is passed on with length 0.
std::string OpenSslHmacSm3(const std::string& key, const std::string& text) {
  unsigned char mac[32];
  unsigned int size = 0;
  HMAC(EVP_sm3(), key.data(), static_cast<int>(key.size()), Bytes(text), text.size(), mac, &size);
  return Hex(mac, size);
}

TEST(KsidSm3Test, WholeMessageDigestIsStandardSm3) {
  unsigned char digest[32];
  ASSERT_EQ(0, SM3_HASH(Bytes("abc"), 3, 3, digest, 32, kSm3Whole));
  // The published digest of "abc", a check that doesn't depend on OpenSSL.
  EXPECT_EQ("66C7F0F462EEEDD9D1F2D46BDC10E4E24167C4875CF2F7A2297DA02B8F4BA8E0", Hex(digest, 32));
  // The sizes sit on the padding edges. Padding needs at least 9 bytes, one for the marker bit and
  // eight for the length: 55 + 9 = 64 still fits one block, 56 needs a second; 119 and 120 do the
  // same one block later.
  for (size_t size : {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000}) {
    const std::string text = Message(size);
    ASSERT_EQ(0, SM3_HASH(Bytes(text), size, size, digest, 32, kSm3Whole)) << size;
    EXPECT_EQ(OpenSslSm3(text), Hex(digest, 32)) << size;
  }
}

TEST(KsidSm3Test, BlockModesCarryTheChainingWordsToTheSameDigest) {
  // 209 bytes: three whole blocks and a tail of 17.
  const std::string text = Message(64 * 3 + 17);
  unsigned char state[32];
  // `state` holds the chaining words between calls, so the same buffer must go through all three
  // in this order.
  ASSERT_EQ(0, SM3_HASH(Bytes(text), 64, 0, state, 32, kSm3Start));
  ASSERT_EQ(0, SM3_HASH(Bytes(text) + 64, 128, 0, state, 32, kSm3Continue));
  // The finishing call gets the tail and the length of the whole message, 209, because the padding
  // encodes the total and not the 17 bytes at hand.
  ASSERT_EQ(0, SM3_HASH(Bytes(text) + 192, 17, text.size(), state, 32, kSm3Finish));
  EXPECT_EQ(OpenSslSm3(text), Hex(state, 32));

  const std::string key = "device key";
  ASSERT_EQ(0, SM3_MAC(Bytes(key), key.size(), Bytes(text), 128, 0, state, 32, kSm3Start));
  ASSERT_EQ(0, SM3_MAC(Bytes(key), key.size(), Bytes(text) + 128, 64, 0, state, 32, kSm3Continue));
  // The total is again that of the text alone; the key block that HMAC puts in front is not for
  // the caller to add. The key itself is passed in every call.
  ASSERT_EQ(0, SM3_MAC(Bytes(key), key.size(), Bytes(text) + 192, 17, text.size(), state, 32, kSm3Finish));
  EXPECT_EQ(OpenSslHmacSm3(key, text), Hex(state, 32));
}

TEST(KsidSm3Test, MacIsHmacOverSm3ForShortAndLongKeys) {
  unsigned char mac[32];
  // HMAC pads keys up to the block size of 64 with zeros and hashes longer ones first, so 64 and
  // 65 lie on either side of that switch.
  for (size_t key_size : {0, 16, 64, 65, 100}) {
    // Skipping three letters makes the key start with 'v' and the text with 'a', so mixing up the
    // two arguments can't go unnoticed.
    const std::string key = Message(key_size + 3).substr(3);
    const std::string text = Message(77);
    ASSERT_EQ(0, SM3_MAC(Bytes(key), key.size(), Bytes(text), text.size(), text.size(), mac, 32, kSm3Whole));
    EXPECT_EQ(OpenSslHmacSm3(key, text), Hex(mac, 32)) << key_size;
  }
}

TEST(KsidSm3Test, RefusesBadLengthsAndCutsTheOutput) {
  // One byte more than a digest, so the request for 33 bytes stays inside the array even if it
  // were accepted.
  unsigned char out[33] = {};
  EXPECT_EQ(-1, SM3_HASH(Bytes("abc"), 3, 3, out, 0, kSm3Whole));
  EXPECT_EQ(-1, SM3_HASH(Bytes("abc"), 3, 3, out, 33, kSm3Whole));
  // Start and continue take whole blocks only; 65 bytes would leave one over.
  EXPECT_EQ(-1, SM3_HASH(Bytes(Message(65)), 65, 0, out, 32, kSm3Start));
  EXPECT_EQ(-1, SM3_HASH(Bytes(Message(65)), 65, 0, out, 32, kSm3Continue));
  EXPECT_EQ(-1, SM3_MAC(Bytes("k"), 1, Bytes("abc"), 3, 3, out, 33, kSm3Whole));
  // A shorter output is the front of the full digest: 16 bytes give the first 32 hex digits.
  ASSERT_EQ(0, SM3_HASH(Bytes("abc"), 3, 3, out, 16, kSm3Whole));
  EXPECT_EQ("66C7F0F462EEEDD9D1F2D46BDC10E4E2", Hex(out, 16));
}

TEST(KsidCodingTest, HexRoundTrip) {
  const unsigned char bytes[] = {0x00, 0x0a, 0xff, 0x7f};
  // Eight digits and the closing zero.
  char text[9];
  EXPECT_EQ(4, convertUnCharToStr(text, bytes, 4));
  EXPECT_STREQ("000AFF7F", text);
  unsigned char back[4] = {};
  // Both directions return the number of bytes, 4, not of digits.
  EXPECT_EQ(4, convertStrToUnChar(text, back));
  EXPECT_EQ(0, memcmp(bytes, back, 4));
}

// Hardware as a test wants it: a CPU signature and the output of each tool by program name; a tool not
// listed is missing.
class FakeProbe : public HardwareProbe {
 public:
  // Succeeds even with both registers zero, which is how the tests express a CPU without a
  // signature.
  bool CpuSignature(uint32_t* eax, uint32_t* edx) override {
    // Counted before the outcome is known, so failed lookups count too and `calls == 0` means that
    // no hardware was asked for.
    ++calls;
    *eax = eax_;
    *edx = edx_;
    return true;
  }
  bool RunTool(const std::vector<std::string>& argv, std::string* output) override {
    ++calls;
    // Only the program name decides; the arguments are ignored. One "cat" entry therefore answers
    // for every file read through that tool, which is why a test can put CPU and memory lines into
    // the same text.
    auto it = tools.find(argv[0]);
    if (it == tools.end())
      return false;
    *output = it->second;
    return true;
  }
  bool ReadTextFile(const std::string& path, std::string* content) override {
    ++calls;
    auto it = files.find(path);
    if (it == files.end())
      return false;
    *content = it->second;
    return true;
  }

  // Appears in the device number byte by byte, lowest first: 0x000906ea becomes "EA060900", and
  // the next value "FFFBEBBF".
  uint32_t eax_ = 0x000906ea;
  uint32_t edx_ = 0xbfebfbff;
  // Two serial lines for lshw, of which only the first may reach the device number.
  std::map<std::string, std::string> tools = {
      {"cat", "MemTotal:       16318464 kB\nMemFree:  1 kB\n"},
      {"lshw",
       "       product: Ethernet Controller\n       serial: 52:54:00:12:34:56\n       serial: 00:00:00:00:00:01\n"},
  };
  std::map<std::string, std::string> files;
  int calls = 0;
};

class KsidGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp fills in the X's in place.
    char dir[] = "/tmp/ksid_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
  }
  void TearDown() override {
    // The overload with an error code doesn't throw, so a failed cleanup can't end the test run.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string IdFile() const { return dir_ + "/sm3ksid.data"; }
  // A missing file reads as empty text, which the tests use to show that nothing was written.
  std::string ReadIdFile() const {
    std::ifstream in(IdFile(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void WriteIdFile(const std::string& content) const {
    std::ofstream out(IdFile(), std::ios::binary | std::ios::trunc);
    out << content;
  }
  // Directory order is unspecified; the comparisons hold because they expect a single entry.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    return names;
  }

  std::string dir_;
};

TEST_F(KsidGeneratorTest, DeviceNumberJoinsCpuMemoryAndMac) {
  // The parts are joined in the order CPU, memory, MAC, with spaces and the MAC's colons removed.
  // A part that can't be found is left out without a placeholder.
  struct Case {
    const char* label;
    std::function<void(FakeProbe&)> setup;
    std::string expected;
  } cases[] = {
      {"all found", [](FakeProbe&) {}, "EA060900FFFBEBBF16318464kB525400123456"},
      {"lshw missing", [](FakeProbe& p) { p.tools.erase("lshw"); }, "EA060900FFFBEBBF16318464kB"},
      {"no cpu signature, model from cpuinfo",
       [](FakeProbe& p) {
         p.eax_ = p.edx_ = 0;
         p.tools["cat"] = "model name\t: Intel(R) Xeon(R) CPU\nMemTotal: 8 kB\n";
       },
       "Intel(R)Xeon(R)CPU8kB525400123456"},
      {"cpu model from lscpu",
       [](FakeProbe& p) {
         p.eax_ = p.edx_ = 0;
         // Without "cat" the memory size is gone as well, so the expected text goes straight from
         // the CPU model to the MAC.
         p.tools.erase("cat");
         p.tools["lscpu"] = "Architecture: x86_64\nModel name:   AMD EPYC 7B13\n";
       },
       "AMDEPYC7B13525400123456"},
      {"nothing at all",
       [](FakeProbe& p) {
         p.eax_ = p.edx_ = 0;
         p.tools.clear();
       },
       ""},
  };
  for (Case& c : cases) {
    // A new probe for each case, so that one setup doesn't leak into the next.
    FakeProbe probe;
    c.setup(probe);
    EXPECT_EQ(c.expected, getDeviceNumber(probe)) << c.label;
  }
}

TEST_F(KsidGeneratorTest, IdIsComputedOnceAndThenReadFromItsFile) {
  FakeProbe probe;
  const std::string id = generateKSIDIn(dir_, probe);
  EXPECT_TRUE(IsWellFormedKSID(id)) << id;
  EXPECT_EQ(id, ReadIdFile());
  // No temporary file may remain beside the identifier.
  EXPECT_EQ(std::vector<std::string>{"sm3ksid.data"}, Entries());

  // Different hardware with the file still in place: the stored identifier wins and the probe
  // isn't touched.
  FakeProbe changed;
  changed.tools.erase("lshw");
  EXPECT_EQ(id, generateKSIDIn(dir_, changed));
  EXPECT_EQ(0, changed.calls);

  // Same hardware, no cache: the same identifier again.
  fs::remove(IdFile());
  FakeProbe again;
  EXPECT_EQ(id, generateKSIDIn(dir_, again));
}

// The identifier's file is its owner's alone, also one an earlier version left readable by others.
TEST_F(KsidGeneratorTest, TheIdFileIsTheOwnersAlone) {
  auto mode = [this] { return fs::status(IdFile()).permissions() & fs::perms::all; };
  FakeProbe probe;
  const std::string id = generateKSIDIn(dir_, probe);
  ASSERT_TRUE(IsWellFormedKSID(id));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, mode());
  fs::permissions(IdFile(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // A cached read also has to narrow the mode, not only the write that creates the file.
  FakeProbe cached;
  EXPECT_EQ(id, generateKSIDIn(dir_, cached));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, mode());
  // Now the path that recomputes: replacing a damaged file must not keep its wider permissions.
  WriteIdFile("damaged");
  fs::permissions(IdFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  FakeProbe fresh;
  EXPECT_EQ(id, generateKSIDIn(dir_, fresh));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, mode());
}

TEST_F(KsidGeneratorTest, DamagedCacheIsComputedAgain) {
  FakeProbe probe;
  const std::string id = generateKSIDIn(dir_, probe);
  ASSERT_TRUE(IsWellFormedKSID(id));
  std::string lower = id;
  for (char& c : lower)
    c = static_cast<char>(tolower(c));
  // Each entry breaks one rule of the format, such as length, case or digits. The zero byte needs
  // the explicit length 1, since a plain literal would end before it.
  const std::string damaged[] = {
      id.substr(0, 20),           // a write cut short
      id.substr(1),               // one digit short
      id + "\n",                  // a line end added
      lower,                      // wrong case
      std::string(64, 'G'),       // not hex
      std::string("\0", 1) + id,  // nothing before the zero byte
  };
  for (const std::string& content : damaged) {
    WriteIdFile(content);
    FakeProbe fresh;
    EXPECT_EQ(id, generateKSIDIn(dir_, fresh)) << content;
    // The right identifier alone proves little; the calls show it was computed, and the next check
    // that the file was repaired.
    EXPECT_GT(fresh.calls, 0) << content;
    EXPECT_EQ(id, ReadIdFile()) << content;
  }
}

TEST_F(KsidGeneratorTest, MissingHardwareToolStillGivesAnIdFromTheRest) {
  FakeProbe full;
  const std::string with_mac = generateKSIDIn(dir_, full);
  // With the file left in place the second run would return the first identifier and never look at
  // the tools.
  fs::remove(IdFile());
  FakeProbe no_lshw;
  no_lshw.tools.erase("lshw");
  const std::string without_mac = generateKSIDIn(dir_, no_lshw);
  EXPECT_TRUE(IsWellFormedKSID(without_mac));
  EXPECT_NE(with_mac, without_mac);
  // An identifier from partial hardware is stored like a full one, so it stays in use as long as
  // the file does.
  EXPECT_EQ(without_mac, ReadIdFile());
}

TEST_F(KsidGeneratorTest, NoHardwareAndNoDirectoryGiveAnEmptyIdAndWriteNothing) {
  FakeProbe none;
  none.eax_ = none.edx_ = 0;
  none.tools.clear();
  // An empty device number isn't hashed into an identifier, which would be the same on every such
  // machine.
  EXPECT_EQ("", generateKSIDIn(dir_, none));
  EXPECT_EQ("", ReadIdFile());

  FakeProbe probe;
  EXPECT_EQ("", generateKSIDIn(dir_ + "/missing", probe));
  // The directory is checked before any hardware is queried.
  EXPECT_EQ(0, probe.calls);
}

TEST_F(KsidGeneratorTest, WorkingDirectoryHoldsTheIdFileAndTheDeviceInformationUsesIt) {
  // The working directory is process-wide, so it is restored before the expectations run.
  const fs::path before = fs::current_path();
  const fs::path work = fs::path(dir_) / "work";
  fs::create_directory(work);
  fs::current_path(work);
  InstallAsDeviceIdSource();
  const std::string id = biz::CDeviceInfor::GetDeviceHardIDWithoutCache();
  const std::string again = generateKSID();
  // The source is global too and would otherwise stay installed for later tests.
  biz::CDeviceInfor::SetDeviceIdSource(nullptr);
  fs::current_path(before);

  EXPECT_EQ(id, again);
  // This test reads the real machine, where nothing may be found; the identifier is then empty and
  // no file is expected.
  if (!id.empty()) {
    EXPECT_TRUE(IsWellFormedKSID(id)) << id;
    EXPECT_TRUE(fs::exists(work / "sm3ksid.data"));
  }
  // Not beside the working directory under a name glued together with a backslash.
  EXPECT_EQ(std::vector<std::string>{"work"}, Entries());
}

TEST(KsidParsingTest, ToolOutputIsReducedToTheTextAfterThePattern) {
  // `filter` selects lines, `max_lines` limits how many are looked at (0 sets no limit), and the
  // result is the text after `pattern` without the characters in `dropped`. Other characters stay,
  // as the tab in the first case does. A matching line with nothing after the pattern is passed
  // over, so "Second" is found.
  const struct {
    const char* output;
    const char* filter;
    size_t max_lines;
    const char* pattern;
    const char* dropped;
    const char* expected;
  } cases[] = {
      {"model name\t: Intel(R) Core(TM)\ti7\n", "model name", 0, "model name\t:", " ", "Intel(R)Core(TM)\ti7"},
      {"MemTotal:       16318464 kB\n", "MemTotal:", 0, "MemTotal:", " ", "16318464kB"},
      {"serial: 52:54:00:AB:cd:56\n", "serial", 1, "serial:", " :", "525400ABcd56"},
      // Only the first line that mentions "serial" is looked at.
      {"serialnumber none\nserial: 52:54:00:12:34:56\n", "serial", 1, "serial:", " :", ""},
      {"Model name:\nModel name: Second\n", "Model name:", 0, "Model name:", " ", "Second"},
      {"", "x", 0, "x:", " ", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, ParseToolOutput(c.output, c.filter, c.max_lines, c.pattern, c.dropped)) << c.output;
}

TEST(KsidParsingTest, FurtherCollectorsReadTheirSources) {
  FakeProbe probe;
  // The proc line is skipped as it names no device. From the root entry only the partition's digit
  // is cut, and the "p" before it stays.
  probe.files["/etc/mtab"] = "proc /proc proc rw 0 0\n/dev/nvme0n1p2 / ext4 rw 0 0\n";
  // The placeholder "None" is passed over for the next serial number, which loses its space.
  probe.tools["dmidecode"] = "\tSerial Number: None\n\tSerial Number: BRD 42\n";
  std::string disk, board;
  EXPECT_TRUE(get_disk_name(probe, disk));
  EXPECT_EQ("/dev/nvme0n1p", disk);
  EXPECT_TRUE(get_board_serial_number(probe, board));
  EXPECT_EQ("BRD42", board);
}

TEST(SystemProbeTest, ToolsRunWithoutAShell) {
  HardwareProbe& probe = SystemHardwareProbe();
  std::string output;
  // A shell would run `id`, split at the semicolon and redirect into a file; coming back unchanged
  // shows that the argument reached the program as it was.
  ASSERT_TRUE(probe.RunTool({"echo", "$(id); x > y"}, &output));
  EXPECT_EQ("$(id); x > y\n", output);
  output.clear();
  EXPECT_FALSE(probe.RunTool({"no-such-hardware-tool-42"}, &output));
  // This program exists but exits with a failure status, which counts the same as a missing one.
  EXPECT_FALSE(probe.RunTool({"false"}, &output));
  ASSERT_TRUE(probe.RunTool({"cat", "/proc/meminfo"}, &output));
  EXPECT_NE(std::string::npos, output.find("MemTotal:"));
}

TEST(SystemProbeTest, CaptureFilesStayInTheTempDirectoryAndAreRemoved) {
  char dir[] = "/tmp/ksid_tmp_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const char* old = getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", dir, 1);
  std::string output;
  // The tool lists the very directory meant for its own capture file, so a file still linked there
  // would appear in the output.
  const bool ran = SystemHardwareProbe().RunTool({"ls", "-a", dir}, &output);
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  ASSERT_TRUE(ran);
  // The tool saw its capture file already unlinked, and nothing is left behind.
  EXPECT_EQ(".\n..\n", output);
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove(dir);
}

}  // namespace
}  // namespace uosksid
