// The encrypted-message container: its exact bytes, and what a reader accepts and rejects.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "biz/im/im_encrypt.h"

namespace biz {
namespace im_test {
namespace {

const std::string kMagic(
    "\xA1\xBA\xBA"
    "pvxv"
    "\xEC",
    8);

std::string Be32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

std::string Container(uint32_t version, const std::string& cid, const std::string& extension,
                      const std::string& payload) {
  return kMagic + Be32(version) + Be32(static_cast<uint32_t>(cid.size())) + cid +
         Be32(static_cast<uint32_t>(extension.size())) + extension + payload;
}

std::string WriteTempFile(const std::string& name, const std::string& bytes) {
  std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(EncryptMessageTest, WritesTheGoldenBytesAndReadsThemBack) {
  EncryptMessage writer(1, "ab");
  EXPECT_EQ(22, writer.GetHeaderSize());
  std::string payload("P\0Q", 3);
  std::string out = "old";
  ZvcryptoError err;
  ASSERT_TRUE(writer.Write(out, payload, err));
  const std::string golden(
      "\xA1\xBA\xBA"
      "pvxv"
      "\xEC"
      "\x00\x00\x00\x01"
      "\x00\x00\x00\x02"
      "ab"
      "\x00\x00\x00\x00"
      "P\0Q",
      25);
  EXPECT_EQ(golden, out);
  EXPECT_EQ(0, err.code());

  EncryptMessage reader(0, "");
  std::string read_payload;
  ASSERT_TRUE(reader.Read(out, read_payload, err));
  EXPECT_EQ(1u, reader.version());
  EXPECT_EQ("ab", reader.cid());
  EXPECT_EQ("", reader.GetExtention());
  EXPECT_EQ(22, reader.GetHeaderSize());
  EXPECT_EQ(payload, read_payload);
}

TEST(EncryptMessageTest, ReadTakesAnyVersionAnExtensionAndAnEmptyPayload) {
  struct Case {
    std::string input;
    uint32_t version;
    std::string cid;
    uint32_t cid_length;
    std::string extension;
    int header;
    std::string payload;
  };
  const std::string cid255(255, 'c');
  const Case cases[] = {
      {Container(7, "g1", "", ""), 7, "g1", 2, "", 22, ""},
      {Container(1, cid255, "", "x"), 1, cid255, 255, "", 275, "x"},
      {Container(1, "c", std::string("{\"e\"\0}", 6), "pay"), 1, "c", 1, std::string("{\"e\"\0}", 6), 27, "pay"},
      // The cid stops at a zero byte, but all declared bytes belong to the header.
      {Container(1, std::string("ab\0cd", 5), "", "z"), 1, "ab", 5, "", 25, "z"},
  };
  for (const Case& c : cases) {
    EncryptMessage reader(0, "");
    std::string payload;
    ZvcryptoError err;
    ASSERT_TRUE(reader.Read(c.input, payload, err)) << c.cid;
    EXPECT_EQ(c.version, reader.version());
    EXPECT_EQ(c.cid, reader.cid());
    EXPECT_EQ(c.cid_length, reader.cid_length());
    EXPECT_EQ(c.extension, reader.GetExtention());
    EXPECT_EQ(c.header, reader.GetHeaderSize());
    EXPECT_EQ(c.payload, payload);
  }
}

struct BadInput {
  const char* what;
  std::string bytes;
  int code;
  const char* reason;
};

std::vector<BadInput> BadInputs() {
  const std::string good = Container(1, "ab", "ext", "payload");
  std::string bad_magic = good;
  bad_magic[3] = 'P';
  return {
      {"empty", "", -2, "invalid magic code"},
      {"seven magic bytes", kMagic.substr(0, 7), -2, "invalid magic code"},
      {"wrong magic", bad_magic, -2, "invalid magic code"},
      {"inside version", kMagic + std::string(2, '\0'), -1, "invalid parameter"},
      {"inside cid length", kMagic + Be32(1) + std::string(3, '\0'), -1, "invalid parameter"},
      {"cid length 256", kMagic + Be32(1) + Be32(256) + std::string(300, 'c') + Be32(0), -1, "invalid parameter"},
      {"cid shorter than declared", kMagic + Be32(1) + Be32(5) + "abc", -1, "invalid parameter"},
      {"inside extension length", kMagic + Be32(1) + Be32(2) + "ab" + std::string(2, '\0'), -1, "invalid parameter"},
  };
}

TEST(EncryptMessageTest, ReadRejectsShortAndMalformedInput) {
  std::vector<BadInput> cases = BadInputs();
  cases.push_back({"extension shorter than declared", kMagic + Be32(1) + Be32(2) + "ab" + Be32(10) + "abc", -1,
                   "invalid parameter"});
  for (const BadInput& c : cases) {
    EncryptMessage reader(1, "");
    std::string payload = "kept";
    ZvcryptoError err;
    EXPECT_FALSE(reader.Read(c.bytes, payload, err)) << c.what;
    EXPECT_EQ(c.code, err.code()) << c.what;
    EXPECT_EQ(c.reason, err.reason()) << c.what;
    EXPECT_EQ("kept", payload) << c.what;
  }
}

TEST(EncryptMessageTest, RejectedCidLengthStaysInTheRecord) {
  EncryptMessage reader(1, "");
  std::string payload;
  ZvcryptoError err;
  EXPECT_FALSE(reader.Read(kMagic + Be32(1) + Be32(256) + std::string(260, 'c'), payload, err));
  EXPECT_EQ(256u, reader.cid_length());
}

TEST(EncryptMessageTest, FileHeaderRejectsTheSameInputs) {
  for (const BadInput& c : BadInputs()) {
    const std::string path = WriteTempFile("bad_container", c.bytes);
    EncryptMessage reader(1, "");
    ZvcryptoError err;
    EXPECT_FALSE(reader.ReadFileHeader(path, err)) << c.what;
    EXPECT_EQ(c.code, err.code()) << c.what;
    EXPECT_EQ(c.reason, err.reason()) << c.what;
    std::remove(path.c_str());
  }
}

// The header length is where the ciphertext starts, so it must step over an extension as Read does.
TEST(EncryptMessageTest, FileHeaderLengthIncludesTheExtension) {
  struct Case {
    std::string extension;
    int header;
  };
  const Case cases[] = {{"", 23}, {"{\"encryptMeta\":{}}", 23 + 18}};
  for (const Case& c : cases) {
    const std::string bytes = Container(3, "g12", c.extension, std::string(1000, 'x'));
    const std::string path = WriteTempFile("container", bytes);
    EncryptMessage reader(1, "");
    ZvcryptoError err;
    ASSERT_TRUE(reader.ReadFileHeader(path, err));
    EXPECT_EQ(3u, reader.version());
    EXPECT_EQ("g12", reader.cid());
    EXPECT_EQ(c.extension.size(), reader.extention_length());
    EXPECT_EQ(c.header, reader.GetHeaderSize());
    EncryptMessage from_memory(1, "");
    std::string payload;
    ASSERT_TRUE(from_memory.Read(bytes, payload, err));
    EXPECT_EQ(from_memory.GetHeaderSize(), reader.GetHeaderSize());
    std::remove(path.c_str());
  }
}

TEST(EncryptMessageTest, MissingFileFailsWithoutTouchingTheError) {
  EncryptMessage reader(1, "");
  ZvcryptoError err;
  err.setCode(5);
  EXPECT_FALSE(reader.ReadFileHeader(::testing::TempDir() + "no/such/file", err));
  EXPECT_EQ(5, err.code());
  EXPECT_EQ("", err.reason());
}

}  // namespace
}  // namespace im_test
}  // namespace biz
