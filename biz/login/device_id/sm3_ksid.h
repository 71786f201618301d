// The device identifier's own SM3 (GB/T 32905), with the block-wise modes that let a caller hash a message
// in pieces and carry the eight chaining words between calls.
#ifndef BIZ_LOGIN_DEVICE_ID_SM3_KSID_H_
#define BIZ_LOGIN_DEVICE_ID_SM3_KSID_H_

#include <cstddef>
#include <cstdint>

namespace uosksid {

const unsigned int kSm3DigestLength = 32;
const unsigned int kSm3BlockLength = 64;

struct SM3_state {
  uint32_t V[8];                         // chaining words
  unsigned char block[kSm3BlockLength];  // bytes not yet compressed
  unsigned int num;                      // how many of them
};

// The modes of SM3_HASH and SM3_MAC.
enum SM3Mode {
  kSm3Whole = 0,     // `total` bytes at once; the first `out_len` digest bytes go to `out`
  kSm3Start = 1,     // `length` bytes (whole blocks) from the start; the chaining words go to `out` (32 bytes)
  kSm3Continue = 2,  // further whole blocks from the chaining words in `out`, written back there
  kSm3Finish = 3,    // the last `length` bytes from the chaining words in `out`; `total` is the whole
                     // message length; the digest goes to `out`
};

// 0, or -1 when `out_len` is not 1 to 32, a block mode's `length` is not a multiple of 64, or the mode is
// unknown.
int SM3_HASH(const unsigned char* data, unsigned int length, unsigned long long total, unsigned char* out,
             unsigned int out_len, int mode);
// HMAC (RFC 2104) over SM3 in the same modes; a key longer than a block is hashed first. In kSm3Finish,
// `total` counts the message only.
int SM3_MAC(const unsigned char* key, unsigned int key_len, const unsigned char* data, unsigned int length,
            unsigned long long total, unsigned char* out, unsigned int out_len, int mode);

void SM3_Init(SM3_state* state);
void SM3_Update(SM3_state* state, const unsigned char* data, size_t length);
// Pads with the bit length of `total_bytes` (the whole message, however it was fed) and writes 32 bytes.
void SM3_Final(SM3_state* state, unsigned long long total_bytes, unsigned char digest[kSm3DigestLength]);
void SM3_compress(uint32_t V[8], const unsigned char block[kSm3BlockLength]);
void msg_expand(const unsigned char block[kSm3BlockLength], uint32_t W[68], uint32_t W1[64]);
uint32_t FF(uint32_t x, uint32_t y, uint32_t z, int round);
uint32_t GG(uint32_t x, uint32_t y, uint32_t z, int round);

}  // namespace uosksid

#endif  // BIZ_LOGIN_DEVICE_ID_SM3_KSID_H_
