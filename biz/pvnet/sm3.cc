#include "biz/pvnet/sm3.h"

#include <openssl/evp.h>

#include <cstring>

unsigned char* SM3Calc(const unsigned char* message, unsigned int messageLen, unsigned char digest[32]) {
  unsigned int size = 0;
  if (EVP_Digest(message, messageLen, digest, &size, EVP_sm3(), nullptr) != 1 || size != 32) {
    memset(digest, 0, 32);
    return nullptr;
  }
  return digest;
}
