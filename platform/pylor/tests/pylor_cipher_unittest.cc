// Conversation ciphers of the SDK stand-in: texts and files under each conversation's key.
#include "pylor_test_support.h"

namespace pylor_test {
namespace {

using sorrin::Pylor;

// Exercises the conversation cipher calls in a signed-in session that SetUp prepares for each
// test. Four helpers wrap the text and synchronous file calls: they size the buffers, turn raw
// lengths into strings and hand back the result code, filling the caller's string only on success.
// Text tests pass the cipher along in memory, while file tests go through files in the test's
// folder and carry the returned key header separately to decryption. The asynchronous file test
// calls the SDK directly and waits on an Outcome.
class PylorCipherTest : public PylorTest {
 protected:
  void SetUp() override {
    PylorTest::SetUp();
    StartSession();
  }

  int EncryptText(const std::string& cid, const std::string& text, std::string* cipher) {
    std::string out(text.size() + sorrin::CHAT_CIPHER_OVERHEAD_MAX, '\0');
    // Zero on entry makes no claim about the room in `out`, and the call is still expected to
    // succeed. A positive value is taken as the room, as OutputRoomIsRespected shows with 8.
    int len = 0;
    const int rc = Pylor::CipherRequest::EncryptChat(cid.data(), static_cast<int>(cid.size()), text.data(),
                                                     static_cast<int>(text.size()),
                                                     reinterpret_cast<unsigned char*>(&out[0]), &len);
    if (rc == 0)
      *cipher = out.substr(0, len);
    return rc;
  }

  int DecryptText(const std::string& cid, const std::string& cipher, std::string* plain) {
    // The cipher's own size is room enough, as the plain text is taken to be no longer than its
    // cipher.
    std::string out(cipher.size(), '\0');
    int len = 0;
    const int rc = Pylor::CipherRequest::DecryptChat(
        cid.data(), static_cast<int>(cid.size()), reinterpret_cast<const unsigned char*>(cipher.data()),
        static_cast<int>(cipher.size()), reinterpret_cast<unsigned char*>(&out[0]), &len);
    if (rc == 0)
      *plain = out.substr(0, len);
    return rc;
  }

  int EncryptFile(const std::string& cid, const std::string& in, const std::string& out, std::string* cwk) {
    unsigned char header[sorrin::CIPHER_HEADER_LENGTH];
    int len = 0;
    const int rc = Pylor::CipherRequest::EncryptChatFile(cid.data(), static_cast<int>(cid.size()), in.data(),
                                                         static_cast<int>(in.size()), out.data(),
                                                         static_cast<int>(out.size()), 0, header, &len);
    if (rc == 0)
      cwk->assign(reinterpret_cast<char*>(header), len);
    return rc;
  }

  int DecryptFile(const std::string& cid, const std::string& in, const std::string& out, const std::string& cwk) {
    return Pylor::CipherRequest::DecryptChatFile(cid.data(), static_cast<int>(cid.size()), in.data(),
                                                 static_cast<int>(in.size()), out.data(), static_cast<int>(out.size()),
                                                 0, reinterpret_cast<const unsigned char*>(cwk.data()),
                                                 static_cast<int>(cwk.size()));
  }
};

TEST_F(PylorCipherTest, TextDecryptsOnlyUnderItsConversation) {
  std::string cipher, plain;
  ASSERT_EQ(EncryptText("conv-a", "你好, world", &cipher), 0);
  // Only the ASCII part is searched for, which is enough to show that the text does not stand
  // readable in the cipher.
  EXPECT_EQ(cipher.find("world"), std::string::npos);
  EXPECT_EQ(DecryptText("conv-a", cipher, &plain), 0);
  EXPECT_EQ(plain, "你好, world");
  EXPECT_EQ(DecryptText("conv-b", cipher, &plain), sorrin::RESULT_ERROR_DECRYPT_FAILED);

  std::string again;
  ASSERT_EQ(EncryptText("conv-a", "你好, world", &again), 0);
  // The same text under the same key gives another cipher each time, so ciphers cannot be compared
  // to find equal texts.
  EXPECT_NE(again, cipher);
}

// Each client has a store of its own; a key server folder both name is where a tenant's root is made once.
TEST_F(PylorCipherTest, ClientsNamingOneKeyServerFolderReadEachOthersTexts) {
  const std::string keys = "file://" + Path("keys");
  const std::string other_keys = "file://" + Path("other-keys");
  const std::string server = "https://127.0.0.1";
  struct Case {
    std::string writer_host;
    std::string reader_host;
    int expected;
  };
  const Case cases[] = {
      {keys, keys, 0},
      {keys, server, sorrin::RESULT_ERROR_DECRYPT_FAILED},
      {server, server, sorrin::RESULT_ERROR_DECRYPT_FAILED},
      {keys, other_keys, sorrin::RESULT_ERROR_DECRYPT_FAILED},
  };
  int client = 0;
  // A fresh process with a base directory of its own, signed in as `uid` of tenant 7 against `host`.
  auto start = [&](const std::string& host, const std::string& uid) {
    sorrin::testing::Reset();
    // The counter gives each start a new folder: the first case uses client-1 to write and
    // client-2 to read, the last client-7 and client-8. Nothing a writer stored in its base
    // directory can then reach the reader, which leaves the key server folder as the only link.
    const std::string base = Path("client-" + std::to_string(++client));
    ASSERT_EQ(Pylor::getInstance()->Init(nullptr, nullptr, nullptr, base.c_str(), static_cast<int>(base.size())), 0);
    ASSERT_EQ(Pylor::getInstance()->SetHost(host.c_str()), 0);
    ASSERT_EQ(SignIn("7", uid), 0);
    ASSERT_EQ(Pylor::FlowRequest::ResourceActive(nullptr, nullptr), 0);
    ASSERT_EQ(Negotiate(), 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer_host + " to " + c.reader_host);
    start(c.writer_host, "1001");
    std::string cipher, plain;
    // Writer and reader name the same conversation id, so a failure to read can only come from
    // differing keys.
    ASSERT_EQ(EncryptText("1001:1002", "来自 A", &cipher), 0);
    start(c.reader_host, "1002");
    EXPECT_EQ(DecryptText("1001:1002", cipher, &plain), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(plain, "来自 A");
    }
  }
  // Only an absolute folder names one.
  EXPECT_NE(Pylor::getInstance()->SetHost("file://keys"), 0);
}

TEST_F(PylorCipherTest, AlteredTextIsRefused) {
  std::string cipher, plain;
  ASSERT_EQ(EncryptText("conv-a", "pay 100", &cipher), 0);
  // Covers the first byte, one inside and the last one. XOR with 1 changes the byte whatever its
  // value, so no pass can leave the cipher as it was.
  for (size_t at : {size_t{0}, size_t{5}, cipher.size() - 1}) {
    std::string bad = cipher;
    bad[at] ^= 1;
    EXPECT_EQ(DecryptText("conv-a", bad, &plain), sorrin::RESULT_ERROR_DECRYPT_FAILED) << at;
  }
  // A shortened cipher gives the same code as an altered one, not a length error.
  EXPECT_EQ(DecryptText("conv-a", cipher.substr(0, 20), &plain), sorrin::RESULT_ERROR_DECRYPT_FAILED);
}

TEST_F(PylorCipherTest, OutputRoomIsRespected) {
  unsigned char out[8];
  // On entry `len` tells the room. The 5 bytes of "hello" would fit in 8 by themselves; it is the
  // cipher's overhead that does not.
  int len = sizeof(out);
  EXPECT_EQ(Pylor::CipherRequest::EncryptChat("c", 1, "hello", 5, out, &len),
            sorrin::RESULT_ERROR_OUTPUT_BUFFER_TOO_SMALL);
  EXPECT_EQ(Pylor::CipherRequest::EncryptChat("", 0, "hello", 5, out, &len), sorrin::RESULT_ERROR_INVALID_INPUT_LENGTH);
}

TEST_F(PylorCipherTest, FilesRoundTripWithWrappedKey) {
  // Sizes around the 64 KiB chunk edges, and the empty file.
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65536 * 2 + 7}}) {
    SCOPED_TRACE(size);
    const std::string data = Pattern(size);
    // The paths are the same for each size, so from the second pass on both calls write over files
    // that already exist.
    WriteAll(Path("plain"), data);
    std::string cwk;
    ASSERT_EQ(EncryptFile("conv-a", Path("plain"), Path("enc"), &cwk), 0);
    EXPECT_LE(cwk.size(), static_cast<size_t>(sorrin::CIPHER_HEADER_LENGTH));
    ASSERT_EQ(DecryptFile("conv-a", Path("enc"), Path("dec"), cwk), 0);
    EXPECT_EQ(ReadAll(Path("dec")), data);
  }
}

TEST_F(PylorCipherTest, FileUnderAnotherConversationFailsWithoutOutput) {
  WriteAll(Path("plain"), Pattern(1000));
  std::string cwk;
  ASSERT_EQ(EncryptFile("conv-a", Path("plain"), Path("enc"), &cwk), 0);
  EXPECT_EQ(DecryptFile("conv-b", Path("enc"), Path("dec"), cwk), sorrin::RESULT_ERROR_DECRYPT_FAILED);
  // A failed decryption must leave no output file behind, so a caller cannot mistake a partial one
  // for the result.
  EXPECT_FALSE(std::filesystem::exists(Path("dec")));
}

TEST_F(PylorCipherTest, CutOrAlteredFileIsRefused) {
  // Two full chunks and a last one of 100 bytes. The offsets below count on 18 bytes before the
  // first chunk and 16 added to each. Dropping 100 + 16 from the end therefore removes exactly the
  // last chunk, and both cuts leave only whole chunks: the missing end itself has to be noticed.
  const std::string data = Pattern(65536 * 2 + 100);
  WriteAll(Path("plain"), data);
  std::string cwk;
  ASSERT_EQ(EncryptFile("conv-a", Path("plain"), Path("enc"), &cwk), 0);
  const std::string cipher = ReadAll(Path("enc"));

  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"last chunk dropped", cipher.substr(0, cipher.size() - 100 - 16)},
      {"cut at a chunk edge", cipher.substr(0, 18 + 65536 + 16)},
      {"flipped byte",
       [&] {
         std::string c = cipher;
         // The second chunk starts at 18 + 65536 + 16 = 65570, so byte 70000 lies within it. The
         // first chunk is intact, and the failure comes only after it, yet no output may remain.
         c[70000] ^= 0x40;
         return c;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(Path("bad"), c.content);
    EXPECT_EQ(DecryptFile("conv-a", Path("bad"), Path("dec"), cwk), sorrin::RESULT_ERROR_DECRYPT_FAILED);
    EXPECT_FALSE(std::filesystem::exists(Path("dec")));
  }
}

TEST_F(PylorCipherTest, AsyncFileKeepsTheBytesBeforeItsOffset) {
  const std::string data = Pattern(70000);
  const std::string container = "CONTAINER-HEADER";
  WriteAll(Path("plain"), data);
  // The target exists beforehand with 16 bytes in it, and that length is passed as the offset;
  // encryption must write behind them.
  WriteAll(Path("enc"), container);
  const std::string cid = "conv-a", in = Path("plain"), enc = Path("enc"), dec = Path("dec");

  Outcome encrypted;
  ASSERT_EQ(Pylor::CipherRequest::EncryptChatFile(&encrypted, &Outcome::OnFile, cid.data(), 6, in.data(),
                                                  static_cast<int>(in.size()), enc.data(), static_cast<int>(enc.size()),
                                                  container.size()),
            0);
  // The call's own 0 means only that the request was taken. The result arrives through the
  // Outcome, which must stay alive until it has been reported.
  ASSERT_EQ(encrypted.Wait(), 0);
  EXPECT_NE(encrypted.thread, std::this_thread::get_id());
  EXPECT_EQ(ReadAll(enc).substr(0, container.size()), container);

  Outcome decrypted;
  // No key header is passed here: conversation, file and offset are enough for this overload.
  ASSERT_EQ(Pylor::CipherRequest::DecryptChatFile(&decrypted, &Outcome::OnFile, cid.data(), 6, enc.data(),
                                                  static_cast<int>(enc.size()), dec.data(),
                                                  static_cast<int>(dec.size()), container.size()),
            0);
  ASSERT_EQ(decrypted.Wait(), 0);
  EXPECT_EQ(ReadAll(dec), data);

  Outcome wrong;
  // A wrong conversation is not noticed when the request is made: the call returns 0 and the
  // failure comes with the report.
  ASSERT_EQ(Pylor::CipherRequest::DecryptChatFile(&wrong, &Outcome::OnFile, "conv-b", 6, enc.data(),
                                                  static_cast<int>(enc.size()), dec.data(),
                                                  static_cast<int>(dec.size()), container.size()),
            0);
  EXPECT_EQ(wrong.Wait(), sorrin::RESULT_ERROR_DECRYPT_FAILED);
}

TEST_F(PylorCipherTest, MissingSourceIsAnIoError) {
  std::string cwk;
  EXPECT_EQ(EncryptFile("conv-a", Path("absent"), Path("enc"), &cwk), sorrin::RESULT_ERROR_FILE_IO);
  WriteAll(Path("plain"), "x");
  // Source and target may not be the same file; the check below shows that the refusal comes
  // before anything is overwritten.
  EXPECT_EQ(EncryptFile("conv-a", Path("plain"), Path("plain"), &cwk), sorrin::RESULT_ERROR_INVALID_INPUT_LENGTH);
  EXPECT_EQ(ReadAll(Path("plain")), "x");
}

TEST_F(PylorCipherTest, OrganisationDataOpensUnderItsTag) {
  const std::string plain = "Department of Records";
  unsigned char sealed[128];
  int sealed_len = 0;
  ASSERT_EQ(sorrin::testing::EncryptOrganization("7", "org-tag", reinterpret_cast<const unsigned char*>(plain.data()),
                                                 static_cast<int>(plain.size()), sealed, &sealed_len),
            0);

  unsigned char out[64];
  int out_len = 64;
  ASSERT_EQ(Pylor::CipherRequest::DecryptOrganization(nullptr, nullptr, "7", 1, "org-tag", 7, sealed, sealed_len, out,
                                                      &out_len),
            0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), out_len), plain);

  // `out_len` is the room on entry and the length on return, so it is set anew before each call.
  out_len = 64;
  EXPECT_EQ(Pylor::CipherRequest::DecryptOrganization(nullptr, nullptr, "7", 1, "other", 5, sealed, sealed_len, out,
                                                      &out_len),
            sorrin::RESULT_ERROR_DECRYPT_FAILED);
  // The plain text has 21 bytes, so 4 are too few even with the right tag.
  out_len = 4;
  EXPECT_EQ(Pylor::CipherRequest::DecryptOrganization(nullptr, nullptr, "7", 1, "org-tag", 7, sealed, sealed_len, out,
                                                      &out_len),
            sorrin::RESULT_ERROR_OUTPUT_BUFFER_TOO_SMALL);
}

}  // namespace
}  // namespace pylor_test
