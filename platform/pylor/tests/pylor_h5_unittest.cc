// Temporary keys, header transformation, ACL ciphers and the hash of the SDK stand-in.
#include <cstring>

#include "pylor_test_support.h"

namespace pylor_test {
namespace {

using sorrin::Pylor;

// Tests the calls that work with keys outside a plain conversation: temporary keys, headers
// rewrapped for another conversation, keys bound to an ACL, and the hash. Three small helpers turn
// strings into the pointer and length pairs the SDK takes, and back. The fixture signs in as user
// 1001 of tenant 7, who thereby owns the ACLs made in the tests. File tests encrypt once and then
// change only the header or the ACL, so the same encrypted file shows who can open it.
std::string Bytes(const unsigned char* data, int len) {
  return std::string(reinterpret_cast<const char*>(data), len);
}
// The pointer is into `s` and holds only as long as the string lives unchanged; a temporary lasts
// to the end of the full expression, long enough for one call.
const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
int L(const std::string& s) {
  return static_cast<int>(s.size());
}

class PylorH5Test : public PylorTest {
 protected:
  void SetUp() override {
    PylorTest::SetUp();
    StartSession("7", "1001");
  }

  int Transform(const std::string& header, const std::string& verify, const std::string& target, std::string* out) {
    // Room for the target id plus 512 bytes for the new header.
    std::string area(target.size() + 512, '\0');
    int len = 0;
    // An empty `verify` goes in as null with length 0, meaning that no source conversation is
    // named. A temporary key is accepted that way, a conversation's header is not.
    const int rc = Pylor::H5AppRequest::CipherHeaderTransformer(
        sorrin::TARGET_TYPE_CONVERSATION, U(header), L(header), verify.empty() ? nullptr : U(verify), L(verify),
        U(target), L(target), reinterpret_cast<unsigned char*>(&area[0]), &len);
    if (rc == 0)
      *out = area.substr(0, len);
    return rc;
  }

  int DecryptChatFile(const std::string& cid, const std::string& in, const std::string& out, const std::string& cwk) {
    return Pylor::CipherRequest::DecryptChatFile(cid.data(), L(cid), in.data(), L(in), out.data(), L(out), 0, U(cwk),
                                                 L(cwk));
  }

  // `ids_count` selects the audience: -1 the whole tenant, 0 only the owner, a positive number the
  // users in `ids`. An empty string stands for failure.
  std::string CreateAcl(int ids_count, const Pylor::H5AppRequest::H5AppUserInfo* ids = nullptr) {
    char out[sorrin::H5_ACL_MAX_LENGTH];
    int len = sorrin::H5_ACL_MAX_LENGTH;
    if (Pylor::H5AppRequest::CreateAcl("calendar", 8, true, ids, ids_count, "", 0, out, &len) != 0)
      return std::string();
    return std::string(out, len);
  }
};

TEST_F(PylorH5Test, TemporaryKeyFileOpensInTheConversationItWasWrappedFor) {
  unsigned char lwk[sorrin::TEMP_KEY_MAX_LENGTH];
  int lwk_len = 0;
  ASSERT_EQ(Pylor::H5AppRequest::GenerateTempKey(lwk, &lwk_len), 0);
  const std::string temp_key = Bytes(lwk, lwk_len);

  const std::string data = Pattern(100000), in = Path("video"), enc = Path("video.enc");
  WriteAll(in, data);
  ASSERT_EQ(Pylor::H5AppRequest::GeneralEncryptFile(in.data(), L(in), enc.data(), L(enc), 0, lwk, lwk_len), 0);

  std::string cwk;
  // Rewraps the temporary key for conv-a. The encrypted file stays as it is and opens there with
  // the new header, so sharing it needs no second encryption.
  ASSERT_EQ(Transform(temp_key, "", "conv-a", &cwk), 0);
  ASSERT_EQ(DecryptChatFile("conv-a", enc, Path("dec"), cwk), 0);
  EXPECT_EQ(ReadAll(Path("dec")), data);
  EXPECT_EQ(DecryptChatFile("conv-b", enc, Path("dec2"), cwk), sorrin::RESULT_ERROR_DECRYPT_FAILED);

  const std::string dec3 = Path("dec3");
  // Rewrapping does not use up the temporary key: it still opens the file directly.
  ASSERT_EQ(Pylor::H5AppRequest::GeneralDecryptFile(enc.data(), L(enc), dec3.data(), L(dec3), 0, lwk, lwk_len), 0);
  EXPECT_EQ(ReadAll(dec3), data);
}

TEST_F(PylorH5Test, ForwardedKeyNeedsItsSourceConversation) {
  const std::string data = Pattern(5000), in = Path("img"), enc = Path("img.enc");
  WriteAll(in, data);
  unsigned char header[sorrin::CIPHER_HEADER_LENGTH];
  int header_len = 0;
  ASSERT_EQ(
      Pylor::CipherRequest::EncryptChatFile("conv-a", 6, in.data(), L(in), enc.data(), L(enc), 0, header, &header_len),
      0);
  const std::string cwk_a = Bytes(header, header_len);

  std::string cwk_b;
  // Forwarding from conv-a to conv-b has to name conv-a, since the header can only be opened under
  // the conversation it was made for.
  ASSERT_EQ(Transform(cwk_a, "conv-a", "conv-b", &cwk_b), 0);
  ASSERT_EQ(DecryptChatFile("conv-b", enc, Path("dec"), cwk_b), 0);
  EXPECT_EQ(ReadAll(Path("dec")), data);

  std::string ignored;
  // Three failures, three codes: a wrong source conversation fails to decrypt, a missing one is an
  // input error, and bytes that are no header are refused as such.
  EXPECT_EQ(Transform(cwk_a, "conv-c", "conv-b", &ignored), sorrin::RESULT_ERROR_DECRYPT_FAILED);
  EXPECT_EQ(Transform(cwk_a, "", "conv-b", &ignored), sorrin::RESULT_ERROR_INVALID_INPUT_LENGTH);
  EXPECT_EQ(Transform("not a header", "conv-a", "conv-b", &ignored), sorrin::RESULT_ERROR_INVALID_CIPHER_HEADER);

  unsigned char out[600];
  int out_len = 0;
  // The source conversation is missing here as well, which alone gave an input length error above;
  // the unsupported target type takes precedence.
  EXPECT_EQ(Pylor::H5AppRequest::CipherHeaderTransformer(3, U(cwk_a), L(cwk_a), nullptr, 0, U(std::string("b")), 1, out,
                                                         &out_len),
            sorrin::RESULT_ERROR_UNSUPPORTED_TARGET);
}

TEST_F(PylorH5Test, AclFileAndBufferRoundTrip) {
  const std::string acl = CreateAcl(0);
  ASSERT_FALSE(acl.empty());
  EXPECT_EQ(Pylor::H5AppRequest::RequestKey(acl.data(), L(acl)), 0);

  const std::string data = Pattern(80000), in = Path("doc"), enc = Path("doc.enc"), dec = Path("doc.dec");
  WriteAll(in, data);
  unsigned char header[sorrin::CIPHER_HEADER_LENGTH];
  // Set to the buffer's full size for the file call, while the buffer call further down starts its
  // header length at 0; both are expected to succeed.
  int header_len = sorrin::CIPHER_HEADER_LENGTH;
  ASSERT_EQ(Pylor::H5AppRequest::SymEncryptFile(acl.data(), L(acl), in.data(), L(in), enc.data(), L(enc), 0, header,
                                                &header_len),
            0);
  ASSERT_EQ(Pylor::H5AppRequest::SymDecryptFile(acl.data(), L(acl), enc.data(), L(enc), dec.data(), L(dec), 0, header,
                                                header_len),
            0);
  EXPECT_EQ(ReadAll(dec), data);

  const std::string text = "urgent: meet at 10";
  std::string sealed(text.size() + 512, '\0');
  int sealed_len = 0;
  unsigned char buffer_header[sorrin::CIPHER_HEADER_LENGTH];
  int buffer_header_len = 0;
  ASSERT_EQ(Pylor::H5AppRequest::SymEncryptBuffer(acl.data(), L(acl), U(text), L(text),
                                                  reinterpret_cast<unsigned char*>(&sealed[0]), &sealed_len,
                                                  buffer_header, &buffer_header_len),
            0);
  // `sealed_len` bytes are room enough, as the plain text is taken to be no longer than its sealed
  // form.
  std::string plain(sealed_len, '\0');
  int plain_len = 0;
  ASSERT_EQ(
      Pylor::H5AppRequest::SymDecryptBuffer(acl.data(), L(acl), U(sealed), sealed_len, buffer_header, buffer_header_len,
                                            reinterpret_cast<unsigned char*>(&plain[0]), &plain_len),
      0);
  EXPECT_EQ(plain.substr(0, plain_len), text);

  // The file's header does not open the buffer: each carries its own key.
  EXPECT_EQ(Pylor::H5AppRequest::SymDecryptBuffer(acl.data(), L(acl), U(sealed), sealed_len, header, header_len,
                                                  reinterpret_cast<unsigned char*>(&plain[0]), &plain_len),
            sorrin::RESULT_ERROR_DECRYPT_FAILED);
}

TEST_F(PylorH5Test, AclDecidesWhoGetsTheKey) {
  // Tenant 7, user 1002: the colleague who signs in below.
  Pylor::H5AppRequest::H5AppUserInfo listed[] = {{7, 1002}};
  struct Case {
    const char* name;
    int ids_count;
    const Pylor::H5AppRequest::H5AppUserInfo* ids;
    int for_colleague;
  } cases[] = {
      {"whole tenant", -1, nullptr, 0},
      {"owner only", 0, nullptr, sorrin::RESULT_ERROR_ACL_ACCESS_DENIED},
      {"listed colleague", 1, listed, 0},
  };
  // The ACLs are made while 1001 is still signed in, which makes that user their owner. They keep
  // the order of `cases`, so index i below pairs each with its expected code.
  std::vector<std::string> acls;
  for (const Case& c : cases)
    acls.push_back(CreateAcl(c.ids_count, c.ids));

  ASSERT_EQ(SignIn("7", "1002"), 0);
  ASSERT_EQ(Pylor::FlowRequest::ResourceActive(nullptr, nullptr), 0);
  ASSERT_EQ(Negotiate(), 0);
  for (size_t i = 0; i < acls.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_FALSE(acls[i].empty());
    EXPECT_EQ(Pylor::H5AppRequest::RequestKey(acls[i].data(), L(acls[i])), cases[i].for_colleague);
  }

  // The same user number as the owner but in another tenant. Even the ACL for the whole tenant,
  // `acls[0]`, is denied, so the user number alone gives no access.
  ASSERT_EQ(SignIn("8", "1001"), 0);
  ASSERT_EQ(Pylor::FlowRequest::ResourceActive(nullptr, nullptr), 0);
  ASSERT_EQ(Negotiate(), 0);
  EXPECT_EQ(Pylor::H5AppRequest::RequestKey(acls[0].data(), L(acls[0])), sorrin::RESULT_ERROR_ACL_ACCESS_DENIED);
}

TEST_F(PylorH5Test, EditedAclIsRefused) {
  std::string acl = CreateAcl(0);
  // The scope stands readable in the ACL. This check also makes sure that the replacement below
  // finds its 11 characters.
  ASSERT_NE(acl.find("scope=owner"), std::string::npos);
  acl.replace(acl.find("scope=owner"), 11, "scope=tenant");
  // Widening the scope from owner to tenant has to be noticed even though 1001, the owner, is
  // asking and would get the key with the unedited ACL.
  EXPECT_EQ(Pylor::H5AppRequest::RequestKey(acl.data(), L(acl)), sorrin::RESULT_ERROR_ACL_INVALID);
  EXPECT_EQ(Pylor::H5AppRequest::RequestKey("junk", 4), sorrin::RESULT_ERROR_ACL_INVALID);
}

TEST_F(PylorH5Test, AclArgumentsAreChecked) {
  char out[sorrin::H5_ACL_MAX_LENGTH];
  int len = sorrin::H5_ACL_MAX_LENGTH;
  // An app id containing `;scope=tenant` could pass for a field of the ACL's own text, so it is
  // refused.
  EXPECT_EQ(Pylor::H5AppRequest::CreateAcl("bad app;scope=tenant", 20, true, nullptr, 0, "", 0, out, &len),
            sorrin::RESULT_ERROR_INVALID_INPUT_LENGTH);
  // A count of 2 with a null list is refused instead of being read as an empty one.
  EXPECT_EQ(Pylor::H5AppRequest::CreateAcl("calendar", 8, true, nullptr, 2, "", 0, out, &len),
            sorrin::RESULT_ERROR_INVALID_INPUT_LENGTH);
  len = 10;
  EXPECT_EQ(Pylor::H5AppRequest::CreateAcl("calendar", 8, true, nullptr, 0, "", 0, out, &len),
            sorrin::RESULT_ERROR_OUTPUT_BUFFER_TOO_SMALL);
}

// Uses no fixture, as the hash is expected to work without init or sign-in.
TEST(PylorHashTest, Sm3OfAbcMatchesTheStandardVector) {
  // Twice the digest's size and zeroed, so that byte 32 can show that nothing was written past the
  // 32 bytes asked for.
  unsigned char out[64] = {0};
  ASSERT_EQ(Pylor::Algorithm::Hash(reinterpret_cast<const unsigned char*>("abc"), 3, out, 32), 0);
  static const unsigned char kExpected[32] = {0x66, 0xc7, 0xf0, 0xf4, 0x62, 0xee, 0xed, 0xd9, 0xd1, 0xf2, 0xd4,
                                              0x6b, 0xdc, 0x10, 0xe4, 0xe2, 0x41, 0x67, 0xc4, 0x87, 0x5c, 0xf2,
                                              0xf7, 0xa2, 0x29, 0x7d, 0xa0, 0x2b, 0x8f, 0x4b, 0xa8, 0xe0};
  EXPECT_EQ(std::memcmp(out, kExpected, 32), 0);
  EXPECT_EQ(out[32], 0);
  // One byte more than an SM3 digest has is an error; the output is not padded.
  EXPECT_EQ(Pylor::Algorithm::Hash(reinterpret_cast<const unsigned char*>("abc"), 3, out, 33),
            sorrin::RESULT_ERROR_INVALID_INPUT_LENGTH);
}

}  // namespace
}  // namespace pylor_test
