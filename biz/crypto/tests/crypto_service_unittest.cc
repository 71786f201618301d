// The crypto service over the SDK stand-in: guards in their order, the flows of creation, activation and
// negotiation, and round trips of texts and files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "biz/crypto/crypto_service.h"
#include "biz/crypto/crypto_service_testing.h"
#include "biz/testing/wait.h"
#include "pylor/pylor_testing.h"

namespace {

using biz_testing::WaitUntil;

// A file that is missing reads as an empty string, so a comparison with the expected data fails
// instead of throwing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the file is
// complete when the SDK opens it.
void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// The i / 300 term keeps the pattern from simply repeating every 256 bytes, so that misplaced
// blocks show up in a comparison. Byte 44 is 308 & 0xff = 52, while byte 300, 256 further on, is
// 2101 & 0xff = 53.
std::string Pattern(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i)
    out[i] = static_cast<char>((i * 7 + i / 300) & 0xff);
  return out;
}

// Borrows the string's storage without copying. The string has to outlive the record, and the
// record must not go to crypto_string_free, which would release memory it does not own.
crypto_string Counted(const std::string& text) {
  return crypto_string{const_cast<char*>(text.c_str()), text.size()};
}

std::string Bytes(const cs_buffer_* b) {
  return std::string(reinterpret_cast<const char*>(b->p_buf), b->p_size);
}

// Copies the bytes into a new record that the caller frees with crypto_buffer_free.
cs_buffer_* Buffer(const std::string& bytes) {
  return crypto_buffer_alloc(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

class CryptoServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    crypto_testing::Reset();
    sorrin::testing::Reset();
    // Has to follow the service's reset, which puts the product's 100 ms back; with 1 ms the tests
    // do not wait long for the negotiation thread.
    crypto_testing::SetNegotiationPollInterval(std::chrono::milliseconds(1));
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/crypto_service_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }

  void TearDown() override {
    crypto_testing::Reset();
    sorrin::testing::Reset();
    // With an error code to fill, remove_all reports a failed clean-up there instead of throwing
    // out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  int Create(int type = service_type_zv) {
    // A named string, because the parameter record only points into it and it has to live until
    // create_crypto returns.
    const std::string host = "https://127.0.0.1:9";
    service_param param{Counted(host), Counted(dir_)};
    return create_crypto(type, &param);
  }

  int Activate(const std::string& tid = "7", const std::string& uid = "1001") {
    const std::string ksid = "0123456789ABCDEF", token = "access-token";
    service_activate_param param{Counted(tid), Counted(uid), Counted(ksid), Counted(token), true};
    return activate_crypto(&param);
  }

  // Created, activated and negotiated.
  void Start() {
    ASSERT_EQ(Create(), 0);
    ASSERT_EQ(Activate(), 0);
    // Activation returns before the keys are agreed, so its 0 is not enough: a cipher call made
    // right away could still answer -512.
    ASSERT_TRUE(WaitUntil(crypto_testing::IsNegotiated));
  }

  std::string dir_;
};

// Each function meets its argument check first, then its own state guard; with good arguments in an activated
// service whose keys are not negotiated, the SDK's own answer comes through.
TEST_F(CryptoServiceTest, GuardsAnswerInTheirOrder) {
  // The content is arbitrary: the table expects only guard codes, so no call gets as far as
  // decrypting it.
  const std::string cipher(40, 'x');
  // One function under test. `call` runs it with good or bad arguments, and the three codes are
  // what it must answer to bad arguments, to good ones before activation, and to good ones without
  // negotiated keys.
  struct Case {
    const char* name;
    std::function<int(bool good)> call;
    int bad_args;
    int not_created;
    int not_negotiated;
  };
  const int kBad = -522, kNoUser = -511, kNoKeys = -512;
  // Returns a string by value; the temporary lives until the end of the full call expression, so
  // the c_str() taken from it stays valid. The empty path is the bad argument, while "absent"
  // passes the argument check although no such file exists.
  auto file = [this](bool good) { return good ? Path("absent") : std::string(); };
  // The two state columns differ by function. Most go from -511 to -512 once activated, but
  // regist_conv_key, generate_temp_key and transform_cipher_header answer -512 in both states, and
  // the two general file ciphers -511 in both.
  const Case cases[] = {
      {"encrypt_text",
       [](bool good) {
         cs_buffer_* out = nullptr;
         return encrypt_text(good ? "c1" : "", "hi", &out);
       },
       kBad, kNoUser, kNoKeys},
      {"decrypt_text",
       [&](bool good) {
         cs_buffer_* in = good ? Buffer(cipher) : crypto_buffer_alloc(0UL);
         cs_buffer_* out = nullptr;
         const int rc = decrypt_text("c1", in, &out);
         crypto_buffer_free(in);
         return rc;
       },
       kBad, kNoUser, kNoKeys},
      {"encrypt_file offset", [&](bool good) { return encrypt_file("c1", file(good).c_str(), "/tmp/x", 0UL); }, kBad,
       kNoUser, kNoKeys},
      {"decrypt_file offset", [&](bool good) { return decrypt_file("c1", file(good).c_str(), "/tmp/x", 0UL); }, kBad,
       kNoUser, kNoKeys},
      {"encrypt_file cwk",
       [&](bool good) {
         cs_buffer_* cwk = nullptr;
         return encrypt_file("c1", "/tmp/a", "/tmp/x", good ? &cwk : static_cast<cs_buffer_**>(nullptr));
       },
       kBad, kNoUser, kNoKeys},
      {"decrypt_file cwk",
       [&](bool good) {
         cs_buffer_* cwk = Buffer("key");
         const int rc = decrypt_file("c1", "/tmp/a", "/tmp/x", good ? cwk : static_cast<cs_buffer_*>(nullptr));
         crypto_buffer_free(cwk);
         return rc;
       },
       kBad, kNoUser, kNoKeys},
      {"regist_conv_key", [](bool good) { return regist_conv_key(good ? "c1" : nullptr); }, kBad, kNoKeys, kNoKeys},
      {"generate_temp_key",
       [](bool good) {
         cs_buffer_* key = nullptr;
         return generate_temp_key(good ? &key : nullptr);
       },
       kBad, kNoKeys, kNoKeys},
      {"transform_cipher_header",
       [](bool good) {
         cs_buffer_* header = Buffer("h");
         cs_buffer_* verify = crypto_buffer_alloc(0UL);
         cs_buffer_* target = Buffer("c2");
         cs_buffer_* out = nullptr;
         // An empty verify buffer counts as a good argument; only the null pointer is turned down.
         const int rc = transform_cipher_header(4, header, good ? verify : nullptr, target, &out);
         crypto_buffer_free(header);
         crypto_buffer_free(verify);
         crypto_buffer_free(target);
         return rc;
       },
       kBad, kNoKeys, kNoKeys},
      {"general_encrypt_file",
       [](bool good) {
         cs_buffer_* key = Buffer("k");
         const int rc = general_encrypt_file("/tmp/a", "/tmp/x", good ? key : nullptr);
         crypto_buffer_free(key);
         return rc;
       },
       kBad, kNoUser, kNoUser},
      {"general_decrypt_file",
       [](bool good) {
         cs_buffer_* key = Buffer("k");
         const int rc = general_decrypt_file(good ? "/tmp/a" : "", "/tmp/x", key);
         crypto_buffer_free(key);
         return rc;
       },
       kBad, kNoUser, kNoUser},
      {"decrypt_oganization",
       [](bool good) {
         cs_buffer_* out = nullptr;
         return decrypt_oganization("7", good ? "tag" : "", "cipher", &out);
       },
       kBad, kNoUser, kNoKeys},
  };
  // The ACL and symmetric calls have no argument check of their own.
  const Case unchecked[] = {
      {"encrypt_sym_file",
       [](bool) {
         std::string h;
         return encrypt_sym_file("acl", "/tmp/a", "/tmp/x", 0, h);
       },
       0, kNoUser, kNoKeys},
      {"decrypt_sym_file", [](bool) { return decrypt_sym_file("acl", "/tmp/a", "/tmp/x", 0, "h"); }, 0, kNoUser,
       kNoKeys},
      {"decrypt_sym_buffer",
       [](bool) {
         std::string p;
         return decrypt_sym_buffer("acl", "h", "data", p);
       },
       0, kNoUser, kNoKeys},
      {"ZVCreateH5Acl",
       [](bool) {
         std::string acl;
         return ZVCreateH5Acl("calendar", true, nullptr, 0, "", acl);
       },
       0, kNoUser, kNoKeys},
      {"ZVRequestH5Key", [](bool) { return ZVRequestH5Key("acl"); }, 0, kNoUser, kNoKeys},
  };

  // Runs both tables in the current state of the service. The member pointer names the column that
  // holds the expected codes, so one loop serves all three states.
  auto check_all = [&](int Case::*column, const char* state) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + state);
      // Bad arguments must give -522 in every state, which shows that the argument check comes
      // before the state guard.
      EXPECT_EQ(c.call(false), kBad);
      EXPECT_EQ(c.call(true), c.*column);
    }
    // The bad_args column is only a filler for these functions and is not read, as there is no bad
    // call to make.
    for (const Case& c : unchecked) {
      SCOPED_TRACE(std::string(c.name) + " " + state);
      EXPECT_EQ(c.call(true), c.*column);
    }
  };
  check_all(&Case::not_created, "before creation");

  ASSERT_EQ(Create(), 0);
  sorrin::testing::SetActivationRefused(true);
  // A refused activation must leave the guards as they were before creation, hence the same column
  // is checked again.
  EXPECT_EQ(Activate(), -511);
  check_all(&Case::not_created, "after a failed activation");

  sorrin::testing::SetActivationRefused(false);
  sorrin::testing::SetNegotiationRefused(true);
  ASSERT_EQ(Activate(), 0);
  // Until the negotiation thread has stopped waiting, a false flag could just mean that the answer
  // is still on its way.
  ASSERT_TRUE(WaitUntil([] { return crypto_testing::FinishedNegotiationWaits() == 1; }));
  ASSERT_FALSE(crypto_testing::IsNegotiated());
  check_all(&Case::not_negotiated, "activated, keys not negotiated");
}

TEST_F(CryptoServiceTest, EncryptTextClearsItsOutputOnlyAfterGoodArguments) {
  // Its address is neither null nor a result, so an untouched out-parameter can be told from a
  // cleared one. It is never freed.
  cs_buffer_ sentinel{};
  cs_buffer_* out = &sentinel;
  EXPECT_EQ(encrypt_text("", "hi", &out), -522);
  EXPECT_EQ(out, &sentinel);
  // The arguments are good but nothing is activated: the call fails, yet the output has already
  // been cleared.
  EXPECT_EQ(encrypt_text("c1", "hi", &out), -511);
  EXPECT_EQ(out, nullptr);

  // decrypt_text differs here: failing with the same code, it leaves the caller's pointer alone.
  cs_buffer_* decrypted = &sentinel;
  cs_buffer_* in = Buffer("abc");
  EXPECT_EQ(decrypt_text("c1", in, &decrypted), -511);
  EXPECT_EQ(decrypted, &sentinel);
  crypto_buffer_free(in);
}

TEST_F(CryptoServiceTest, CreationHappensOnceAndMustSucceed) {
  EXPECT_EQ(Activate(), -1);
  sorrin::testing::SetInitThrows(true);
  // An exception from the SDK's start-up must come back as a failure code and leave nothing
  // created, so that activation still answers -1 and a later creation can succeed.
  EXPECT_NE(Create(), 0);
  EXPECT_FALSE(crypto_testing::IsCreated());
  EXPECT_EQ(Activate(), -1);

  sorrin::testing::SetInitThrows(false);
  ASSERT_EQ(Create(), 0);
  // Counted after the successful creation, so the earlier failed attempt does not matter. The
  // second create_crypto has to answer 0 without initialising the SDK again.
  const int inits = sorrin::testing::CallCount("Init");
  EXPECT_EQ(Create(), 0);
  EXPECT_EQ(sorrin::testing::CallCount("Init"), inits);

  EXPECT_EQ(destroy_crypto(), 0);
  EXPECT_FALSE(crypto_testing::IsCreated());
  // Destroying a service that is already gone is a success too.
  EXPECT_EQ(destroy_crypto(), 0);
}

TEST_F(CryptoServiceTest, ActivationOnlyAsksForResourcesWhenNeeded) {
  ASSERT_EQ(Create(), 0);
  ASSERT_EQ(Activate(), 0);
  EXPECT_EQ(sorrin::testing::CallCount("ResourceActive"), 1);
  ASSERT_TRUE(WaitUntil(crypto_testing::IsNegotiated));

  // The next login of the same user on this device is already activated.
  ASSERT_EQ(Activate(), 0);
  EXPECT_EQ(sorrin::testing::CallCount("ResourceActive"), 1);
  EXPECT_TRUE(crypto_testing::IsActivated());

  // A refused login withdraws the earlier activation: although keys had been negotiated before,
  // encryption goes back to -511.
  sorrin::testing::SetActivationRefused(true);
  EXPECT_EQ(Activate(), -511);
  EXPECT_FALSE(crypto_testing::IsActivated());
  cs_buffer_* out = nullptr;
  EXPECT_EQ(encrypt_text("c1", "hi", &out), -511);
}

TEST_F(CryptoServiceTest, NegotiationWaitIsBoundedAndALateResultStillCounts) {
  // Replaces the 1 ms of the set-up. The 50 pauses expected below would take about 5 seconds at
  // the product's 100 ms.
  crypto_testing::SetNegotiationPollInterval(std::chrono::milliseconds(0));
  ASSERT_EQ(Create(), 0);
  // Must come before the activation, or the SDK could report its result before it is held back.
  sorrin::testing::HoldCallbacks(true);
  ASSERT_EQ(Activate(), 0);
  ASSERT_TRUE(WaitUntil([] { return crypto_testing::FinishedNegotiationWaits() == 1; }));
  EXPECT_EQ(crypto_testing::LastNegotiationPauses(), 50);
  EXPECT_FALSE(crypto_testing::IsNegotiated());

  // The thread has already given up, so it is the SDK's report alone that sets the flag; no new
  // activation is needed.
  sorrin::testing::HoldCallbacks(false);
  EXPECT_TRUE(WaitUntil(crypto_testing::IsNegotiated));
}

TEST_F(CryptoServiceTest, LostKeysAreNegotiatedAgain) {
  Start();
  const int negotiations = sorrin::testing::CallCount("Negotiation");
  // Neither of these two states may start a negotiation, so the count has to stay at its starting
  // value.
  EXPECT_EQ(CbCipherStateNotify(-511), 0);
  EXPECT_EQ(CbCipherStateNotify(0), 0);
  EXPECT_EQ(sorrin::testing::CallCount("Negotiation"), negotiations);

  // The SDK reports the lost channel itself; the service negotiates again and encryption works afterwards.
  sorrin::testing::DropChannel();
  ASSERT_TRUE(WaitUntil([&] { return sorrin::testing::CallCount("Negotiation") > negotiations; }));
  cs_buffer_* out = nullptr;
  // The count rises when a negotiation is started, not when it is finished, so encryption is tried
  // until it works. A failed try leaves the output null and therefore leaks nothing.
  ASSERT_TRUE(WaitUntil([&] { return encrypt_text("c1", "hi", &out) == 0; }));
  crypto_buffer_free(out);
}

TEST_F(CryptoServiceTest, BlackBoxIsNotOffered) {
  unsigned char value[8] = {0};
  // err starts at 5 so that the 0 expected afterwards proves the callback wrote it.
  int len = 8, err = 5;
  EXPECT_EQ(CbBlackBoxRead(1, value, &len, value, &err), -1);
  EXPECT_EQ(err, 0);
  err = 5;
  EXPECT_EQ(CbBlackBoxWrite(1, value, 1, value, &err), -1);
  EXPECT_EQ(err, 0);
}

TEST_F(CryptoServiceTest, TextRoundTripsOnlyInItsConversation) {
  Start();
  cs_buffer_* cipher = nullptr;
  ASSERT_EQ(encrypt_text("conv-1", "meeting at nine", &cipher), 0);
  ASSERT_NE(cipher, nullptr);
  EXPECT_EQ(Bytes(cipher).find("nine"), std::string::npos);

  cs_buffer_* plain = nullptr;
  ASSERT_EQ(decrypt_text("conv-1", cipher, &plain), 0);
  EXPECT_EQ(Bytes(plain), "meeting at nine");
  crypto_buffer_free(plain);

  cs_buffer_ sentinel{};
  plain = &sentinel;
  // The ciphertext is bound to its conversation id: the same bytes under another id fail, and the
  // output keeps the sentinel.
  EXPECT_EQ(decrypt_text("conv-2", cipher, &plain), sorrin::RESULT_ERROR_DECRYPT_FAILED);
  EXPECT_EQ(plain, &sentinel);
  crypto_buffer_free(cipher);
}

TEST_F(CryptoServiceTest, FilesRoundTripAndReportTheSdkOutcome) {
  Start();
  const std::string data = Pattern(150000);
  WriteAll(Path("photo"), data);

  cs_buffer_* cwk = nullptr;
  ASSERT_EQ(encrypt_file("conv-1", Path("photo").c_str(), Path("photo.enc").c_str(), &cwk), 0);
  ASSERT_NE(cwk, nullptr);
  EXPECT_LE(cwk->p_size, 256u);
  ASSERT_EQ(decrypt_file("conv-1", Path("photo.enc").c_str(), Path("photo.dec").c_str(), cwk), 0);
  EXPECT_EQ(ReadAll(Path("photo.dec")), data);
  EXPECT_EQ(decrypt_file("conv-2", Path("photo.enc").c_str(), Path("other.dec").c_str(), cwk),
            sorrin::RESULT_ERROR_DECRYPT_FAILED);
  crypto_buffer_free(cwk);

  // The waiting form: a container header precedes the cipher data.
  const std::string container(23, 'H');
  // The 23 header bytes must be in the file before encryption, which writes its data from that
  // offset on and has to preserve them. Decryption is given the same offset to skip them.
  WriteAll(Path("file.enc"), container);
  ASSERT_EQ(encrypt_file("conv-1", Path("photo").c_str(), Path("file.enc").c_str(), container.size()), 0);
  EXPECT_EQ(ReadAll(Path("file.enc")).substr(0, container.size()), container);
  ASSERT_EQ(decrypt_file("conv-1", Path("file.enc").c_str(), Path("file.dec").c_str(), container.size()), 0);
  EXPECT_EQ(ReadAll(Path("file.dec")), data);
  // A failure the SDK reports later is the answer, not a success.
  EXPECT_EQ(decrypt_file("conv-2", Path("file.enc").c_str(), Path("file2.dec").c_str(), container.size()),
            sorrin::RESULT_ERROR_DECRYPT_FAILED);
  // 0UL selects the offset form; a plain 0 would be ambiguous with the form that takes a buffer
  // pointer.
  EXPECT_EQ(encrypt_file("conv-1", Path("absent").c_str(), Path("x.enc").c_str(), 0UL), sorrin::RESULT_ERROR_FILE_IO);
  // Records are released after failed requests as well as after successful ones.
  EXPECT_EQ(crypto_testing::PendingRequests(), 0u);
}

TEST_F(CryptoServiceTest, TemporaryKeyAndForwardedKeysOpenInTheTargetConversation) {
  Start();
  const std::string data = Pattern(70000);
  WriteAll(Path("video"), data);

  cs_buffer_* lwk = nullptr;
  ASSERT_EQ(generate_temp_key(&lwk), 0);
  // The file is encrypted once under the temporary key. From here on only the small key header is
  // wrapped anew for each conversation, and video.enc itself stays as it is.
  ASSERT_EQ(general_encrypt_file(Path("video").c_str(), Path("video.enc").c_str(), lwk), 0);
  // Wrapping the temporary key for a conversation needs no proof of a source conversation, so the
  // verify buffer is empty.
  cs_buffer_* no_verify = crypto_buffer_alloc(0UL);
  cs_buffer_* conv1 = Buffer("conv-1");
  cs_buffer_* cwk1 = nullptr;
  ASSERT_EQ(transform_cipher_header(4, lwk, no_verify, conv1, &cwk1), 0);
  ASSERT_EQ(decrypt_file("conv-1", Path("video.enc").c_str(), Path("video.dec").c_str(), cwk1), 0);
  EXPECT_EQ(ReadAll(Path("video.dec")), data);
  ASSERT_EQ(general_decrypt_file(Path("video.enc").c_str(), Path("video2.dec").c_str(), lwk), 0);
  EXPECT_EQ(ReadAll(Path("video2.dec")), data);

  // Forwarding re-wraps the key for the target; the source conversation proves the caller may take it.
  cs_buffer_* conv2 = Buffer("conv-2");
  cs_buffer_* cwk2 = nullptr;
  ASSERT_EQ(transform_cipher_header(4, cwk1, conv1, conv2, &cwk2), 0);
  ASSERT_EQ(decrypt_file("conv-2", Path("video.enc").c_str(), Path("video3.dec").c_str(), cwk2), 0);
  EXPECT_EQ(ReadAll(Path("video3.dec")), data);
  // The header made for conv-2 does not open in conv-1, although both headers lead to the same
  // file key.
  EXPECT_EQ(decrypt_file("conv-1", Path("video.enc").c_str(), Path("video4.dec").c_str(), cwk2),
            sorrin::RESULT_ERROR_DECRYPT_FAILED);

  cs_buffer_* untouched = nullptr;
  // cwk1 belongs to conv-1, so naming conv-2 as its source fails and no new header is handed out.
  EXPECT_EQ(transform_cipher_header(4, cwk1, conv2, conv2, &untouched), sorrin::RESULT_ERROR_DECRYPT_FAILED);
  EXPECT_EQ(untouched, nullptr);
  for (cs_buffer_* b : {lwk, no_verify, conv1, cwk1, conv2, cwk2})
    crypto_buffer_free(b);
}

TEST_F(CryptoServiceTest, FileWaitIsBoundedAndTheRecordOutlivesIt) {
  Start();
  WriteAll(Path("doc"), Pattern(1000));
  crypto_testing::SetFileWaitLimit(std::chrono::milliseconds(20));
  // With the report held back, encrypt_file can only run into the 20 ms limit and answer -1.
  sorrin::testing::HoldCallbacks(true);
  EXPECT_EQ(encrypt_file("conv-1", Path("doc").c_str(), Path("doc.enc").c_str(), 0UL), -1);
  // The SDK still holds the record as its handle, so the record has to survive the caller's
  // return; it goes away once the report arrives.
  EXPECT_EQ(crypto_testing::PendingRequests(), 1u);
  sorrin::testing::HoldCallbacks(false);
  EXPECT_TRUE(WaitUntil([] { return crypto_testing::PendingRequests() == 0; }));
}

TEST_F(CryptoServiceTest, GroupKeyRequestOutlivesItsCaller) {
  Start();
  sorrin::testing::HoldCallbacks(true);
  for (const char* cid : {"conv-1", "conv-2"})
    EXPECT_EQ(regist_conv_key(cid), 0);
  // The calls have returned 0 without any report, and each request has a record of its own.
  EXPECT_EQ(crypto_testing::PendingRequests(), 2u);
  sorrin::testing::HoldCallbacks(false);
  EXPECT_TRUE(WaitUntil([] { return crypto_testing::PendingRequests() == 0; }));
}

TEST_F(CryptoServiceTest, AclIsMadeOnceAndRetriedAfterFailure) {
  // Before creation the answer is empty and the SDK is not asked at all.
  EXPECT_EQ(get_todo_acl(), "");
  EXPECT_EQ(sorrin::testing::CallCount("CreateAcl"), 0);

  Start();
  const std::string todo = get_todo_acl();
  ASSERT_FALSE(todo.empty());
  EXPECT_EQ(get_todo_acl(), todo);
  EXPECT_EQ(sorrin::testing::CallCount("CreateAcl"), 1);
  // The second get_todo_acl came from the cache, so the list was created once and its key
  // requested once.
  EXPECT_EQ(sorrin::testing::CallCount("RequestKey"), 1);

  // A list whose key cannot be had is not kept; the next call makes a new one.
  sorrin::testing::SetKeyRequestRefused(true);
  EXPECT_EQ(get_private_acl(), "");
  EXPECT_EQ(sorrin::testing::CallCount("CreateAcl"), 2);
  sorrin::testing::SetKeyRequestRefused(false);
  const std::string personal = get_private_acl();
  EXPECT_FALSE(personal.empty());
  EXPECT_EQ(sorrin::testing::CallCount("CreateAcl"), 3);
  EXPECT_NE(get_public_acl(), personal);
}

TEST_F(CryptoServiceTest, AclFilesAndBuffersRoundTrip) {
  Start();
  const std::string acl = get_todo_acl();
  const std::string data = Pattern(90000);
  WriteAll(Path("todo"), data);
  std::string header;
  ASSERT_EQ(encrypt_sym_file(acl, Path("todo"), Path("todo.enc"), 0, header), 0);
  EXPECT_LE(header.size(), 256u);
  ASSERT_EQ(decrypt_sym_file(acl, Path("todo.enc"), Path("todo.dec"), 0, header), 0);
  EXPECT_EQ(ReadAll(Path("todo.dec")), data);
  // A header made under one access list must not open under another.
  EXPECT_NE(decrypt_sym_file(get_public_acl(), Path("todo.enc"), Path("todo2.dec"), 0, header), 0);

  const std::string notice = "urgent notice body";
  // The buffers are larger than needed, 18 + 512 bytes for the text, because the SDK reports the
  // real lengths only afterwards; substr cuts both to those lengths before decryption.
  std::string sealed(notice.size() + 512, '\0'), buffer_header(256, '\0');
  int sealed_len = 0, buffer_header_len = 0;
  // The service offers no buffer encryption, so the test calls the SDK directly to get something
  // to decrypt.
  ASSERT_EQ(sorrin::Pylor::H5AppRequest::SymEncryptBuffer(
                acl.data(), static_cast<int>(acl.size()), reinterpret_cast<const unsigned char*>(notice.data()),
                static_cast<int>(notice.size()), reinterpret_cast<unsigned char*>(&sealed[0]), &sealed_len,
                reinterpret_cast<unsigned char*>(&buffer_header[0]), &buffer_header_len),
            0);
  std::string plain = "unchanged";
  ASSERT_EQ(decrypt_sym_buffer(acl, buffer_header.substr(0, buffer_header_len), sealed.substr(0, sealed_len), plain),
            0);
  EXPECT_EQ(plain, notice);
}

TEST_F(CryptoServiceTest, OrganisationDataDecrypts) {
  Start();
  const std::string name = "Bureau of Statistics";
  unsigned char sealed[128];
  int sealed_len = 0;
  ASSERT_EQ(sorrin::testing::EncryptOrganization("7", "dept", reinterpret_cast<const unsigned char*>(name.data()),
                                                 static_cast<int>(name.size()), sealed, &sealed_len),
            0);
  const std::string data(reinterpret_cast<char*>(sealed), sealed_len);
  cs_buffer_* out = nullptr;
  ASSERT_EQ(decrypt_oganization("7", "dept", data, &out), 0);
  EXPECT_EQ(Bytes(out), name);
  crypto_buffer_free(out);
  out = nullptr;
  EXPECT_EQ(decrypt_oganization("7", "other", data, &out), sorrin::RESULT_ERROR_DECRYPT_FAILED);
  EXPECT_EQ(out, nullptr);
}

TEST_F(CryptoServiceTest, Sm3HashIsTheBase64OfTheStandardDigest) {
  struct Case {
    int type;
    std::string input;
    std::string expected;
  } cases[] = {
      {service_type_none, "abc", "Zsfw9GLu7dnR8tRr3BDk4kFnxIdc8veiKX2gK49LqOA="},
      {service_type_zv, "abc", "Zsfw9GLu7dnR8tRr3BDk4kFnxIdc8veiKX2gK49LqOA="},
      {service_type_none, "", "GrIdg1XPoX+OYRlIMegajyK+yMco/vt0ftA161CCqis="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // create_crypto does nothing while a service exists, so without this reset the later cases
    // would keep running with the first type.
    crypto_testing::Reset();
    ASSERT_EQ(Create(c.type), 0);
    cs_buffer_* in = Buffer(c.input);
    // Works after creation alone, with no activation. An empty input still yields a digest and not
    // null: 32 bytes make 11 Base64 groups of 4, thus 44 characters.
    cs_buffer_* out = sm3_hash(in);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(out), c.expected);
    crypto_buffer_free(in);
    crypto_buffer_free(out);
  }
}

}  // namespace
