// The encrypted-message container: its exact bytes, and what a reader accepts and rejects. Any chat partner
// writes these bytes, so a hostile header must fail without allocating what it declares: this program counts
// the largest allocation made while a reader runs (its own operator new, hence a program of its own).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "base/base64.h"
#include "biz/im/im_encrypt.h"

namespace {

// Counting is on only while a measured call runs, so allocations by the test framework and the
// test's own setup are left out. Both atomics are constant-initialized, which matters because
// operator new can run before main, during the setup of other globals.
std::atomic<bool> g_counting{false};
std::atomic<size_t> g_largest{0};

// Records the size before calling malloc, so a huge request counts even if the system refuses it.
void* Allocate(size_t size) noexcept {
  if (g_counting.load(std::memory_order_relaxed)) {
    size_t seen = g_largest.load(std::memory_order_relaxed);
    // Raises the maximum without a lock. When the exchange fails, it reloads seen with the current
    // value, and the loop ends as soon as that is at least size.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
  }
  // malloc(0) may return null, which the callers would take for running out of memory, so an empty
  // request asks for one byte.
  return std::malloc(size ? size : 1);
}

}  // namespace

// This replaces the allocator of the whole program. The standard array forms forward to these
// operators, so strings, vectors and stream buffers are measured as well. Memory comes from
// malloc, hence every delete below must end in free.
void* operator new(size_t size) {
  if (void* p = Allocate(size))
    return p;
  throw std::bad_alloc();
}
// The nothrow form reports failure as null instead of throwing, but is measured in the same way.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
// The language calls this form when a constructor throws after a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace biz {
namespace im_test {
namespace {

const std::string kMagic(
    "\xA1\xBA\xBA"
    "pvxv"
    "\xEC",
    8);

// Writes the most significant byte first, so 256 becomes 00 00 01 00. The braces build the string
// from a list of characters, which keeps zero bytes that a C string would end at.
std::string Be32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

// Layout: 8 magic bytes, version, cid length, cid, extension length, extension, payload. The fixed
// fields take 8 + 3 * 4 = 20 bytes, the base of every header size expected below. The payload has
// no length of its own and runs to the end. Both lengths are taken from the strings, so inputs
// whose lengths lie are put together by hand from kMagic and Be32.
std::string Container(uint32_t version, const std::string& cid, const std::string& extension,
                      const std::string& payload) {
  return kMagic + Be32(version) + Be32(static_cast<uint32_t>(cid.size())) + cid +
         Be32(static_cast<uint32_t>(extension.size())) + extension + payload;
}

std::string WriteTempFile(const std::string& name, const std::string& bytes) {
  std::string path = ::testing::TempDir() + name;
  // The stream is a temporary that closes at the end of this statement, so the bytes are in the
  // file before the path is returned. An existing file of that name is overwritten.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(EncryptMessageTest, WritesTheGoldenBytesAndReadsThemBack) {
  EncryptMessage writer(1, "ab");
  EXPECT_EQ(22, writer.GetHeaderSize());
  std::string payload("P\0Q", 3);
  // Old content in the output shows that Write replaces the string and doesn't append to it.
  std::string out = "old";
  ZvcryptoError err;
  ASSERT_TRUE(writer.Write(out, payload, err));
  // The literal is split before "ab" because a and b are hex digits and would otherwise be read as
  // part of the \x02 escape. The explicit length 25 = 8 + 4 + 4 + 2 + 4 + 3 keeps the zero bytes.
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

  // The reader starts with a different version and cid, so the values checked below can only come
  // from the bytes.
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
  // Header sizes are 20 plus the declared lengths: 20 + 2 = 22, 20 + 255 = 275, 20 + 1 + 6 = 27
  // and 20 + 5 = 25. A cid of 255 bytes is the longest accepted. Unlike the cid, an extension
  // keeps its embedded zero byte.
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

// Inputs shared by the memory and the file reader, which must agree on code and reason. A magic
// that is short or wrong gives -2; once the 8 bytes match, a bad or cut field gives -1. In the 256
// case all declared bytes are there, so the limit on the cid length alone rejects it.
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
  // The magic, version and cid are sound here, so the failure comes from the last header field: 10
  // bytes declared, 3 present.
  cases.push_back({"extension shorter than declared", kMagic + Be32(1) + Be32(2) + "ab" + Be32(10) + "abc", -1,
                   "invalid parameter"});
  for (const BadInput& c : cases) {
    EncryptMessage reader(1, "");
    // A failed Read must leave the caller's payload as it was, hence a start value that can be
    // recognized.
    std::string payload = "kept";
    ZvcryptoError err;
    EXPECT_FALSE(reader.Read(c.bytes, payload, err)) << c.what;
    EXPECT_EQ(c.code, err.code()) << c.what;
    EXPECT_EQ(c.reason, err.reason()) << c.what;
    EXPECT_EQ("kept", payload) << c.what;
  }
}

// A failed Read doesn't roll back the fields it has already parsed, so the getters describe an
// accepted container only after Read has returned true.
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
  // The fixed 20 bytes and the 3 of "g12" make 23; the JSON text adds its 18 characters.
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
    // Reading the same bytes from memory ties the two readers together: an offset that differed
    // between them would start the ciphertext at the wrong byte.
    EncryptMessage from_memory(1, "");
    std::string payload;
    ASSERT_TRUE(from_memory.Read(bytes, payload, err));
    EXPECT_EQ(from_memory.GetHeaderSize(), reader.GetHeaderSize());
    std::remove(path.c_str());
  }
}

// The largest single allocation `run` makes.
template <typename Run>
size_t LargestAllocation(Run run) {
  // The maximum is cleared before counting starts and read after it stops, so the result covers
  // this run and nothing before it.
  g_largest = 0;
  g_counting = true;
  run();
  g_counting = false;
  return g_largest;
}

// Room for the small strings and the file buffer a reader may need itself, yet far below the
// gigabytes that the largest lengths declare.
constexpr size_t kSmall = 64 << 10;

// Declared lengths the input does not hold, or that would wrap the header length, fail at once with -1 and
// allocate nothing near what they declare.
TEST(EncryptMessageTest, HostileLengthsFailWithoutAllocatingThem) {
  const uint32_t kCap = EncryptMessage::kMaxExtentionLength;
  const std::string cid255(255, 'c');
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string from_chat;
  // What a chat partner can put in a 44-character encrypted text.
  const std::string text = base::Base64Encode(kMagic + Be32(1) + Be32(0) + Be32(0xFFFFFFF0u) + std::string(13, 'x'));
  ASSERT_EQ(44u, text.size());
  ASSERT_TRUE(base::Base64Decode(text, &from_chat));
  // Each row aims at a different check. 0x7FFFFFFF still fits an int, but adding the 22 other
  // header bytes doesn't. Eight declared bytes with seven present is the closest miss. With kCap +
  // 1 bytes really there, only the cap can refuse the input.
  const Case cases[] = {
      {"44-character text", from_chat},
      {"extension 2^32-1, nothing behind", kMagic + Be32(1) + Be32(0) + Be32(0xFFFFFFFFu)},
      {"extension above int", kMagic + Be32(1) + Be32(2) + "ab" + Be32(0x7FFFFFFFu) + "payload"},
      // 275 + E is 2^32: a header length of 0 in 32 bits.
      {"header length wraps to 0", kMagic + Be32(1) + Be32(255) + cid255 + Be32(0xFFFFFFFFu - 274) + "payload"},
      {"extension one byte longer than the input", kMagic + Be32(1) + Be32(0) + Be32(8) + "1234567"},
      {"extension above the cap, all there", kMagic + Be32(1) + Be32(0) + Be32(kCap + 1) + std::string(kCap + 1, 'e')},
      {"cid length 2^32-1", kMagic + Be32(1) + Be32(0xFFFFFFFFu) + "abc"},
  };
  for (const Case& c : cases) {
    EncryptMessage reader(1, "");
    std::string payload = "kept";
    ZvcryptoError err;
    // Starts as true, so the check for false below holds only if the reader itself returned it.
    bool read = true;
    // Just the call is measured; the input, the reader and the error object are built beforehand.
    // The limit and the result are checked separately, since a reader could refuse the input after
    // allocating too much.
    EXPECT_LT(LargestAllocation([&] { read = reader.Read(c.bytes, payload, err); }), kSmall) << c.what;
    EXPECT_FALSE(read) << c.what;
    EXPECT_EQ(-1, err.code()) << c.what;
    EXPECT_EQ("kept", payload) << c.what;

    // The same bytes go through the file reader, which has to compare the declared lengths with
    // what the file holds.
    const std::string path = WriteTempFile("hostile_container", c.bytes);
    EncryptMessage file_reader(1, "");
    ZvcryptoError file_err;
    EXPECT_LT(LargestAllocation([&] { read = file_reader.ReadFileHeader(path, file_err); }), kSmall) << c.what;
    EXPECT_FALSE(read) << c.what;
    EXPECT_EQ(-1, file_err.code()) << c.what;
    std::remove(path.c_str());
  }

  // The largest extension accepted still gives a header length that fits an int.
  const std::string biggest = Container(1, cid255, std::string(kCap, 'e'), "p");
  EncryptMessage reader(1, "");
  std::string payload;
  ZvcryptoError err;
  ASSERT_TRUE(reader.Read(biggest, payload, err));
  // 20 fixed bytes, the longest cid and the largest extension together. Raising
  // kMaxExtentionLength must keep this sum within an int, the type GetHeaderSize is compared as.
  EXPECT_EQ(static_cast<int>(20 + 255 + kCap), reader.GetHeaderSize());
  EXPECT_EQ("p", payload);
  const std::string path = WriteTempFile("biggest_container", biggest);
  EncryptMessage file_reader(1, "");
  ASSERT_TRUE(file_reader.ReadFileHeader(path, err));
  EXPECT_EQ(reader.GetHeaderSize(), file_reader.GetHeaderSize());
  std::remove(path.c_str());
}

// Every cut of a container inside its header fails with the code of the field it cuts; a cut in the payload
// only shortens the payload.
TEST(EncryptMessageTest, EveryTruncationIsRefusedOrShortensThePayload) {
  const std::string extension = "{\"x\":1}";
  const std::string whole = Container(1, "g7", extension, "cipher");
  // 20 + 2 + 7 = 29, and the six payload bytes bring the whole container to 35.
  const size_t header = 20 + 2 + extension.size();
  // The upper bound is inclusive, so the uncut container is tested too.
  for (size_t length = 0; length <= whole.size(); ++length) {
    const std::string cut = whole.substr(0, length);
    EncryptMessage reader(1, "");
    std::string payload;
    ZvcryptoError err;
    const bool read = reader.Read(cut, payload, err);
    // Cutting at exactly 29 bytes succeeds with an empty payload; 28 is the longest cut that
    // fails.
    EXPECT_EQ(length >= header, read) << length;
    if (length < header) {
      // Cuts of 0 to 7 bytes break the magic and give -2; those of 8 to 28 break a later field and
      // give -1.
      EXPECT_EQ(length < 8 ? -2 : -1, err.code()) << length;
    } else {
      EXPECT_EQ(whole.substr(header, length - header), payload) << length;
    }
    const std::string path = WriteTempFile("cut_container", cut);
    EncryptMessage file_reader(1, "");
    ZvcryptoError file_err;
    // The file reader returns no payload, so only its success and header size are compared. A cut
    // inside the payload must not make it fail.
    EXPECT_EQ(length >= header, file_reader.ReadFileHeader(path, file_err)) << length;
    if (length >= header) {
      EXPECT_EQ(static_cast<int>(header), file_reader.GetHeaderSize()) << length;
    }
    std::remove(path.c_str());
  }
}

TEST(EncryptMessageTest, MissingFileFailsWithoutTouchingTheError) {
  EncryptMessage reader(1, "");
  ZvcryptoError err;
  // A value set beforehand shows that a file which can't be opened leaves the error alone, unlike
  // malformed content. Callers must go by the return value, because the code may be left over from
  // an earlier call.
  err.setCode(5);
  EXPECT_FALSE(reader.ReadFileHeader(::testing::TempDir() + "no/such/file", err));
  EXPECT_EQ(5, err.code());
  EXPECT_EQ("", err.reason());
}

}  // namespace
}  // namespace im_test
}  // namespace biz
