/*
 * Hashes a whole message in one call. SM3Calc loads the start state, feeds full 64-byte blocks to
 * SM3ProcessMessageBlock, then pads the tail into one or two more blocks and writes the state out
 * big-endian. The context carries the chain: a compression reads messageBlock and folds its result
 * into intermediateHash, so blocks must go in message order. The arithmetic relies on unsigned int
 * being 32 bits wide, with sums wrapping.
 */
#include "biz/pvnet/sm3.h"

#include <cstdint>
#include <cstring>

namespace {

const unsigned int kInitialValue[8] = {0x7380166f, 0x4914b2b9, 0x172442d7, 0xda8a0600,
                                       0xa96f30bc, 0x163138aa, 0xe38dee4d, 0xb0fb0e4e};

unsigned int RotateLeft(unsigned int x, int n) {
  n &= 31;
  // A count of 0 is split off because x >> 32 is undefined; rounds 0 and 32 reach it through
  // RotateLeft(T(j), j).
  return n == 0 ? x : (x << n) | (x >> (32 - n));
}

unsigned int LoadBigEndian(const unsigned char* p) {
  // The casts come before the shifts: an unsigned char promotes to int, and 0x80 << 24 does not
  // fit in one.
  return (static_cast<unsigned int>(p[0]) << 24) | (static_cast<unsigned int>(p[1]) << 16) |
         (static_cast<unsigned int>(p[2]) << 8) | p[3];
}

}  // namespace

unsigned int T(int i) {
  return i < 16 ? 0x79cc4519 : 0x7a879d8a;
}

unsigned int FF(unsigned int X, unsigned int Y, unsigned int Z, int i) {
  return i < 16 ? X ^ Y ^ Z : (X & Y) | (X & Z) | (Y & Z);
}

unsigned int GG(unsigned int X, unsigned int Y, unsigned int Z, int i) {
  return i < 16 ? X ^ Y ^ Z : (X & Y) | (~X & Z);
}

unsigned int P0(unsigned int X) {
  return X ^ RotateLeft(X, 9) ^ RotateLeft(X, 17);
}

unsigned int P1(unsigned int X) {
  return X ^ RotateLeft(X, 15) ^ RotateLeft(X, 23);
}

void ReverseWord(unsigned int* word) {
  const unsigned int w = *word;
  *word = (w >> 24) | ((w >> 8) & 0xff00) | ((w << 8) & 0xff0000) | (w << 24);
}

void SM3Init(SM3Context* context) {
  memcpy(context->intermediateHash, kInitialValue, sizeof(kInitialValue));
  memset(context->messageBlock, 0, sizeof(context->messageBlock));
}

void SM3ProcessMessageBlock(SM3Context* context) {
  // 68 words, because W1[63] needs W[67].
  unsigned int W[68];
  unsigned int W1[64];
  for (int j = 0; j < 16; ++j)
    W[j] = LoadBigEndian(context->messageBlock + 4 * j);
  for (int j = 16; j < 68; ++j)
    W[j] = P1(W[j - 16] ^ W[j - 9] ^ RotateLeft(W[j - 3], 15)) ^ RotateLeft(W[j - 13], 7) ^ W[j - 6];
  for (int j = 0; j < 64; ++j)
    W1[j] = W[j] ^ W[j + 4];

  unsigned int* V = context->intermediateHash;
  unsigned int A = V[0], B = V[1], C = V[2], D = V[3], E = V[4], F = V[5], G = V[6], H = V[7];
  for (int j = 0; j < 64; ++j) {
    const unsigned int SS1 = RotateLeft(RotateLeft(A, 12) + E + RotateLeft(T(j), j), 7);
    const unsigned int SS2 = SS1 ^ RotateLeft(A, 12);
    const unsigned int TT1 = FF(A, B, C, j) + D + SS2 + W1[j];
    const unsigned int TT2 = GG(E, F, G, j) + H + SS1 + W[j];
    // Both sums are complete before the registers shift, and a register is copied on before it is
    // overwritten: D takes C before C takes the rotated B.
    D = C;
    C = RotateLeft(B, 9);
    B = A;
    A = TT1;
    H = G;
    G = RotateLeft(F, 19);
    F = E;
    E = P0(TT2);
  }
  V[0] ^= A;
  V[1] ^= B;
  V[2] ^= C;
  V[3] ^= D;
  V[4] ^= E;
  V[5] ^= F;
  V[6] ^= G;
  V[7] ^= H;
}

unsigned char* SM3Calc(const unsigned char* message, unsigned int messageLen, unsigned char digest[32]) {
  SM3Context context;
  SM3Init(&context);
  unsigned int remaining = messageLen;
  for (; remaining >= 64; remaining -= 64, message += 64) {
    memcpy(context.messageBlock, message, 64);
    SM3ProcessMessageBlock(&context);
  }
  // The last bytes, 0x80, zeros, then the bit length in the final 8 bytes of a block. The bit length is
  // taken in 64 bits so that every length this interface can name is hashed as the standard says.
  memset(context.messageBlock, 0, 64);
  // With nothing left over the copy is skipped, so an empty message may come with a null pointer.
  if (remaining > 0)
    memcpy(context.messageBlock, message, remaining);
  context.messageBlock[remaining] = 0x80;
  // Marker and length need 9 bytes: a tail of 55 fills the block exactly (55 + 1 + 8), while a
  // tail of 56 pushes the length into a second block.
  if (remaining >= 56) {
    SM3ProcessMessageBlock(&context);
    memset(context.messageBlock, 0, 64);
  }
  const uint64_t bits = static_cast<uint64_t>(messageLen) * 8;
  // Byte 63 gets the lowest 8 bits: a 3-byte message has 24 bits, so its last block ends in 0x18
  // after seven zeros.
  for (int k = 0; k < 8; ++k)
    context.messageBlock[63 - k] = static_cast<unsigned char>(bits >> (8 * k));
  SM3ProcessMessageBlock(&context);

  for (int k = 0; k < 8; ++k) {
    const unsigned int word = context.intermediateHash[k];
    digest[4 * k] = static_cast<unsigned char>(word >> 24);
    digest[4 * k + 1] = static_cast<unsigned char>(word >> 16);
    digest[4 * k + 2] = static_cast<unsigned char>(word >> 8);
    digest[4 * k + 3] = static_cast<unsigned char>(word);
  }
  return digest;
}
