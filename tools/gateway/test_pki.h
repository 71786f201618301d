// A throw-away certificate authority and server certificate, made at run time for the local gateway.
#ifndef TOOLS_GATEWAY_TEST_PKI_H_
#define TOOLS_GATEWAY_TEST_PKI_H_

#include <openssl/types.h>

#include <string>
#include <vector>

namespace gateway {

class TestPki {
 public:
  // `server_names`: the names the server certificate is valid for; entries that parse as IP addresses become
  // IP subject-alternative names, the others DNS names.
  explicit TestPki(std::vector<std::string> server_names = {"127.0.0.1", "localhost"});
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  bool valid() const { return server_cert_ != nullptr; }
  X509* server_cert() const { return server_cert_; }
  EVP_PKEY* server_key() const { return server_key_; }

  // Writes the CA certificate as PEM into `path`.
  bool WriteCaFile(const std::string& path) const;
  std::string CaPem() const;

 private:
  EVP_PKEY* ca_key_ = nullptr;
  X509* ca_cert_ = nullptr;
  EVP_PKEY* server_key_ = nullptr;
  X509* server_cert_ = nullptr;
};

}  // namespace gateway

#endif  // TOOLS_GATEWAY_TEST_PKI_H_
