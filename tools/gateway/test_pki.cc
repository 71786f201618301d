/*
 * Creates a CA and a server certificate signed by it, all in memory, when the object is
 * constructed. Each failed step returns early and leaves the server certificate null, which is
 * what valid() reports, so check that before using the object. The export methods give out the CA
 * certificate alone, which a client needs to verify the server.
 */
#include "tools/gateway/test_pki.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace gateway {

namespace {

// Sixteen bytes hold the larger result, an IPv6 address.
bool IsIpAddress(const std::string& name) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

// The context lets OpenSSL derive "hash" from the subject's public key and "keyid" from the
// issuer's key identifier, so both must be set beforehand.
bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext)
    return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so this one is freed whether or not adding worked.
  X509_EXTENSION_free(ext);
  return ok;
}

// The result is unsigned and has no issuer yet; the caller sets both and owns the certificate.
X509* NewCert(EVP_PKEY* key, const std::string& common_name) {
  X509* cert = X509_new();
  if (!cert)
    return nullptr;
  unsigned char serial[8];
  RAND_bytes(serial, sizeof(serial));
  // With the top bit clear, the DER integer needs no leading zero byte and stays within eight
  // bytes.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof(serial), nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  // Versions count from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  // Starting an hour back tolerates a peer whose clock runs slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("vonmir test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                             -1, 0);
  return cert;
}

}  // namespace

TestPki::TestPki(std::vector<std::string> server_names) {
  ca_key_ = EVP_EC_gen("P-256");
  server_key_ = EVP_EC_gen("P-256");
  if (!ca_key_ || !server_key_)
    return;

  ca_cert_ = NewCert(ca_key_, "vonmir test CA");
  if (!ca_cert_)
    return;
  X509_set_issuer_name(ca_cert_, X509_get_subject_name(ca_cert_));
  // Signing comes last because the signature covers the extensions; && stops at the first failure.
  bool ok = AddExtension(ca_cert_, ca_cert_, NID_basic_constraints, "critical,CA:TRUE") &&
            AddExtension(ca_cert_, ca_cert_, NID_key_usage, "critical,keyCertSign,cRLSign") &&
            AddExtension(ca_cert_, ca_cert_, NID_subject_key_identifier, "hash") &&
            X509_sign(ca_cert_, ca_key_, EVP_sha256()) > 0;
  if (!ok)
    return;

  std::string alt_names;
  for (const std::string& name : server_names) {
    if (!alt_names.empty())
      alt_names += ",";
    alt_names += (IsIpAddress(name) ? "IP:" : "DNS:") + name;
  }
  X509* cert = NewCert(server_key_, server_names.empty() ? "server" : server_names.front());
  if (!cert)
    return;
  X509_set_issuer_name(cert, X509_get_subject_name(ca_cert_));
  // "keyid" copies the subject key identifier added to the CA above, so the CA has to be finished
  // first.
  ok = AddExtension(cert, ca_cert_, NID_basic_constraints, "critical,CA:FALSE") &&
       AddExtension(cert, ca_cert_, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
       AddExtension(cert, ca_cert_, NID_ext_key_usage, "serverAuth") &&
       AddExtension(cert, ca_cert_, NID_authority_key_identifier, "keyid") &&
       (alt_names.empty() || AddExtension(cert, ca_cert_, NID_subject_alt_name, alt_names)) &&
       X509_sign(cert, ca_key_, EVP_sha256()) > 0;
  if (!ok) {
    X509_free(cert);
    return;
  }
  // Assigned only once signed, so valid() cannot report a half-built certificate.
  server_cert_ = cert;
}

// OpenSSL's free functions accept null, so an object whose construction stopped early is destroyed
// the same way.
TestPki::~TestPki() {
  X509_free(server_cert_);
  EVP_PKEY_free(server_key_);
  X509_free(ca_cert_);
  EVP_PKEY_free(ca_key_);
}

std::string TestPki::CaPem() const {
  if (!ca_cert_)
    return std::string();
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, ca_cert_);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  // The BIO owns the buffer, so the text is copied before the BIO is freed.
  std::string pem(data, size > 0 ? size : 0);
  BIO_free(bio);
  return pem;
}

bool TestPki::WriteCaFile(const std::string& path) const {
  const std::string pem = CaPem();
  if (pem.empty())
    return false;
  FILE* file = fopen(path.c_str(), "wb");
  if (!file)
    return false;
  bool ok = fwrite(pem.data(), 1, pem.size(), file) == pem.size();
  // fclose runs first so that the file is closed even after a short write, and its result catches
  // errors in flushing buffered data.
  return fclose(file) == 0 && ok;
}

}  // namespace gateway
