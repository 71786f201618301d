/*
 * Computes a 128-bit digest with the MD5 round structure over 64-bit words. Update gathers input
 * into 64-byte blocks and passes each full one to Transform, which mixes it into the four state
 * words; Final pads through Update and writes out the low 32 bits of each word. The bit count
 * doubles as the buffer position, so counter and buffer must change together. One object serves
 * one message: Final changes the state, and GetMD5 takes a fresh object for each text.
 */
#include "utility/md5_hash.h"

#include <cstdio>
#include <cstring>

namespace utility {

namespace {

// Bitwise functions on all 64 bits: the complement sets the upper half too, which is part of the
// variant.
inline uint64_t F(uint64_t x, uint64_t y, uint64_t z) {
  // Bit by bit, x chooses: y where x is 1, z where it is 0.
  return (x & y) | (~x & z);
}
inline uint64_t G(uint64_t x, uint64_t y, uint64_t z) {
  return (x & z) | (y & ~z);
}
inline uint64_t H(uint64_t x, uint64_t y, uint64_t z) {
  return x ^ y ^ z;
}
inline uint64_t I(uint64_t x, uint64_t y, uint64_t z) {
  return y ^ (x | ~z);
}

// Rotation written for 32-bit words but applied to the whole 64-bit value, without masking.
inline uint64_t Rotate(uint64_t a, unsigned s) {
  // Bits shifted past bit 31 stay in the upper half, and upper bits come down with the right
  // shift. Rotate(0x80000000, 4) gives 0x800000008, where a 32-bit rotation would give 8.
  return (a << s) | (a >> (32 - s));
}

// Only the first word named changes; the calls pass a, d, c, b in turn, so each step builds on the
// word just written.
#define MD5_STEP(f, a, b, c, d, x, s, t) \
  do {                                   \
    (a) += f((b), (c), (d)) + (x) + (t); \
    (a) = Rotate((a), (s));              \
    (a) += (b);                          \
  } while (0)

// One 1 bit, then zeros. Final takes at most 64 bytes of it, when 56 bytes are waiting.
const unsigned char kPadding[64] = {0x80};

}  // namespace

Md5Hash::Md5Hash() {
  std::memset(m_lpszBuffer, 0, sizeof(m_lpszBuffer));
  m_nCount[0] = m_nCount[1] = 0;
  m_lMD5[0] = 0x67452301;
  m_lMD5[1] = 0xefcdab89;
  m_lMD5[2] = 0x98badcfe;
  m_lMD5[3] = 0x10325476;
}

void Md5Hash::Update(const unsigned char* input, unsigned long length) {
  // Bytes already waiting in the buffer, read before the count moves on: after 70 bytes the count
  // is 560 bits and the index 6.
  size_t index = static_cast<size_t>((m_nCount[0] >> 3) & 0x3f);
  const uint64_t bits = static_cast<uint64_t>(length) << 3;
  m_nCount[0] += bits;
  if (m_nCount[0] < bits)
    ++m_nCount[1];
  // The bits of the length above the low 32, which Final writes as the second half of the length
  // field: 2^29 bytes are 2^32 bits, so this adds 1.
  m_nCount[1] += static_cast<uint64_t>(length) >> 29;

  const size_t part = 64 - index;
  size_t i = 0;
  // With 60 bytes waiting and 100 new ones, 4 complete the buffer, 64 are transformed straight
  // from the input and the last 32 go to the buffer's start.
  if (length >= part) {
    std::memcpy(&m_lpszBuffer[index], input, part);
    Transform(m_lpszBuffer);
    for (i = part; i + 63 < length; i += 64)
      Transform(&input[i]);
    index = 0;
  }
  if (length > i)
    std::memcpy(&m_lpszBuffer[index], &input[i], length - i);
}

std::string Md5Hash::Final(bool bHex) {
  // The length is taken before padding, because the Update calls below advance the counters too.
  unsigned char bits[8];
  for (int i = 0; i < 4; ++i) {
    bits[i] = static_cast<unsigned char>(m_nCount[0] >> (8 * i));
    bits[4 + i] = static_cast<unsigned char>(m_nCount[1] >> (8 * i));
  }
  const size_t index = static_cast<size_t>((m_nCount[0] >> 3) & 0x3f);
  // Pads to 56 bytes modulo 64, always by at least one byte: index 55 takes 1, index 56 takes 64.
  // The 8 length bytes then complete a block, so Transform has run on everything before the digest
  // is read.
  const size_t pad_length = index < 56 ? 56 - index : 120 - index;
  Update(kPadding, pad_length);
  Update(bits, 8);

  unsigned char digest[16];
  for (int w = 0; w < 4; ++w) {
    for (int i = 0; i < 4; ++i)
      digest[w * 4 + i] = static_cast<unsigned char>(m_lMD5[w] >> (8 * i));
  }
  if (bHex)
    return std::string(reinterpret_cast<const char*>(digest), sizeof(digest));
  std::string hex;
  hex.reserve(32);
  char two[3];
  for (unsigned char byte : digest) {
    // The precision keeps a leading zero, so byte 0x0a gives "0a"; only the two digits are
    // appended, not the terminator.
    std::snprintf(two, sizeof(two), "%.2x", byte);
    hex.append(two, 2);
  }
  return hex;
}

std::string Md5Hash::GetMD5(const std::string& text, bool bHex) {
  Md5Hash hash;
  hash.Update(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return hash.Final(bHex);
}

void Md5Hash::Transform(const unsigned char block[64]) {
  uint64_t a = m_lMD5[0], b = m_lMD5[1], c = m_lMD5[2], d = m_lMD5[3];
  uint64_t x[16];
  // Words are assembled low byte first, whatever the host's byte order: bytes 01 02 03 04 give
  // 0x04030201. The upper halves start at zero.
  for (int i = 0; i < 16; ++i) {
    x[i] = static_cast<uint64_t>(block[i * 4]) | (static_cast<uint64_t>(block[i * 4 + 1]) << 8) |
           (static_cast<uint64_t>(block[i * 4 + 2]) << 16) | (static_cast<uint64_t>(block[i * 4 + 3]) << 24);
  }

  MD5_STEP(F, a, b, c, d, x[0], 7, 0xd76aa478);
  MD5_STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756);
  MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070db);
  MD5_STEP(F, b, c, d, a, x[3], 22, 0xc1bdceee);
  MD5_STEP(F, a, b, c, d, x[4], 7, 0xf57c0faf);
  MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787c62a);
  MD5_STEP(F, c, d, a, b, x[6], 17, 0xa8304613);
  MD5_STEP(F, b, c, d, a, x[7], 22, 0xfd469501);
  MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098d8);
  MD5_STEP(F, d, a, b, c, x[9], 12, 0x8b44f7af);
  MD5_STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1);
  MD5_STEP(F, b, c, d, a, x[11], 22, 0x895cd7be);
  MD5_STEP(F, a, b, c, d, x[12], 7, 0x6b901122);
  MD5_STEP(F, d, a, b, c, x[13], 12, 0xfd987193);
  MD5_STEP(F, c, d, a, b, x[14], 17, 0xa679438e);
  MD5_STEP(F, b, c, d, a, x[15], 22, 0x49b40821);

  // The second round starts at word 1 and goes on by 5 modulo 16; the third starts at 5 and goes
  // by 3, the fourth at 0 by 7. Each round uses every word once.
  MD5_STEP(G, a, b, c, d, x[1], 5, 0xf61e2562);
  MD5_STEP(G, d, a, b, c, x[6], 9, 0xc040b340);
  MD5_STEP(G, c, d, a, b, x[11], 14, 0x265e5a51);
  MD5_STEP(G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
  MD5_STEP(G, a, b, c, d, x[5], 5, 0xd62f105d);
  MD5_STEP(G, d, a, b, c, x[10], 9, 0x02441453);
  MD5_STEP(G, c, d, a, b, x[15], 14, 0xd8a1e681);
  MD5_STEP(G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
  MD5_STEP(G, a, b, c, d, x[9], 5, 0x21e1cde6);
  MD5_STEP(G, d, a, b, c, x[14], 9, 0xc33707d6);
  MD5_STEP(G, c, d, a, b, x[3], 14, 0xf4d50d87);
  MD5_STEP(G, b, c, d, a, x[8], 20, 0x455a14ed);
  MD5_STEP(G, a, b, c, d, x[13], 5, 0xa9e3e905);
  MD5_STEP(G, d, a, b, c, x[2], 9, 0xfcefa3f8);
  MD5_STEP(G, c, d, a, b, x[7], 14, 0x676f02d9);
  MD5_STEP(G, b, c, d, a, x[12], 20, 0x8d2a4c8a);

  MD5_STEP(H, a, b, c, d, x[5], 4, 0xfffa3942);
  MD5_STEP(H, d, a, b, c, x[8], 11, 0x8771f681);
  MD5_STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122);
  MD5_STEP(H, b, c, d, a, x[14], 23, 0xfde5380c);
  MD5_STEP(H, a, b, c, d, x[1], 4, 0xa4beea44);
  MD5_STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9);
  MD5_STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60);
  MD5_STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70);
  MD5_STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6);
  MD5_STEP(H, d, a, b, c, x[0], 11, 0xeaa127fa);
  MD5_STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085);
  MD5_STEP(H, b, c, d, a, x[6], 23, 0x04881d05);
  MD5_STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039);
  MD5_STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5);
  MD5_STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8);
  MD5_STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665);

  MD5_STEP(I, a, b, c, d, x[0], 6, 0xf4292244);
  MD5_STEP(I, d, a, b, c, x[7], 10, 0x432aff97);
  MD5_STEP(I, c, d, a, b, x[14], 15, 0xab9423a7);
  MD5_STEP(I, b, c, d, a, x[5], 21, 0xfc93a039);
  MD5_STEP(I, a, b, c, d, x[12], 6, 0x655b59c3);
  MD5_STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92);
  MD5_STEP(I, c, d, a, b, x[10], 15, 0xffeff47d);
  MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845dd1);
  MD5_STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4f);
  MD5_STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
  MD5_STEP(I, c, d, a, b, x[6], 15, 0xa3014314);
  MD5_STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1);
  MD5_STEP(I, a, b, c, d, x[4], 6, 0xf7537e82);
  MD5_STEP(I, d, a, b, c, x[11], 10, 0xbd3af235);
  MD5_STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
  MD5_STEP(I, b, c, d, a, x[9], 21, 0xeb86d391);

  // Added without masking: cutting these sums to 32 bits would change the digests.
  m_lMD5[0] += a;
  m_lMD5[1] += b;
  m_lMD5[2] += c;
  m_lMD5[3] += d;
}

#undef MD5_STEP

}  // namespace utility
