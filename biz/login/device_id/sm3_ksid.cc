/*
 * Computes SM3 digests and HMACs, in one call or in pieces. SM3_Update gathers bytes into 64-byte
 * blocks, SM3_compress mixes a full block into the chaining words, and SM3_Final pads and writes
 * the digest. SM3_HASH and SM3_MAC wrap these in modes: either Whole alone, or Start, any number
 * of Continue calls and then Finish. Nothing is kept here between calls; the caller's `out` buffer
 * carries the 32 chaining bytes and must be passed on unchanged.
 */
#include "biz/login/device_id/sm3_ksid.h"

#include <algorithm>
#include <cstring>

#include "biz/pvnet/sm3.h"

namespace uosksid {

namespace {

const uint32_t kIv[8] = {0x7380166f, 0x4914b2b9, 0x172442d7, 0xda8a0600,
                         0xa96f30bc, 0x163138aa, 0xe38dee4d, 0xb0fb0e4e};
const unsigned char kInnerPad = 0x36;
const unsigned char kOuterPad = 0x5c;

uint32_t Rotl(uint32_t x, int n) {
  // A shift by 32 bits is undefined in C++, so a rotation by 0 is answered apart.
  n &= 31;
  return n == 0 ? x : (x << n) | (x >> (32 - n));
}

uint32_t LoadBigEndian(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void StoreBigEndian(uint32_t v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

void StoreChaining(const uint32_t V[8], unsigned char* out) {
  for (int i = 0; i < 8; ++i)
    StoreBigEndian(V[i], out + 4 * i);
}

void LoadChaining(const unsigned char* in, SM3_state* state) {
  for (int i = 0; i < 8; ++i)
    state->V[i] = LoadBigEndian(in + 4 * i);
  // The saved words always stem from whole blocks, so no bytes are pending.
  state->num = 0;
}

bool BadOutLength(unsigned int out_len) {
  return out_len < 1 || out_len > kSm3DigestLength;
}

bool IsBlockMode(int mode) {
  return mode == kSm3Start || mode == kSm3Continue;
}

void Digest(const unsigned char* data, size_t length, unsigned char digest[kSm3DigestLength]) {
  SM3_state state;
  SM3_Init(&state);
  SM3_Update(&state, data, length);
  SM3_Final(&state, length, digest);
}

// The 64-byte HMAC key block XORed with `pad`.
void PaddedKey(const unsigned char* key, unsigned int key_len, unsigned char pad, unsigned char out[kSm3BlockLength]) {
  unsigned char normal[kSm3BlockLength] = {};
  // A key of exactly 64 bytes is used as it stands; a shorter one is filled up with zeros, as is
  // the 32-byte digest of a longer one.
  if (key_len > kSm3BlockLength)
    Digest(key, key_len, normal);
  else if (key_len > 0)
    memcpy(normal, key, key_len);
  for (unsigned int i = 0; i < kSm3BlockLength; ++i)
    out[i] = normal[i] ^ pad;
}

// The outer hash of HMAC over an inner digest.
void OuterHash(const unsigned char* key, unsigned int key_len, const unsigned char inner[kSm3DigestLength],
               unsigned char* out, unsigned int out_len) {
  unsigned char block[kSm3BlockLength];
  PaddedKey(key, key_len, kOuterPad, block);
  SM3_state state;
  SM3_Init(&state);
  SM3_Update(&state, block, sizeof(block));
  SM3_Update(&state, inner, kSm3DigestLength);
  unsigned char digest[kSm3DigestLength];
  SM3_Final(&state, kSm3BlockLength + kSm3DigestLength, digest);
  memcpy(out, digest, out_len);
}

}  // namespace

uint32_t FF(uint32_t x, uint32_t y, uint32_t z, int round) {
  return ::FF(x, y, z, round);
}

uint32_t GG(uint32_t x, uint32_t y, uint32_t z, int round) {
  return ::GG(x, y, z, round);
}

void msg_expand(const unsigned char block[kSm3BlockLength], uint32_t W[68], uint32_t W1[64]) {
  // W1[63] needs W[67], which is why the expansion runs to 68 words.
  for (int j = 0; j < 16; ++j)
    W[j] = LoadBigEndian(block + 4 * j);
  for (int j = 16; j < 68; ++j)
    W[j] = ::P1(W[j - 16] ^ W[j - 9] ^ Rotl(W[j - 3], 15)) ^ Rotl(W[j - 13], 7) ^ W[j - 6];
  for (int j = 0; j < 64; ++j)
    W1[j] = W[j] ^ W[j + 4];
}

// One compression step, shared with the client's SM3 digest.
void SM3_compress(uint32_t V[8], const unsigned char block[kSm3BlockLength]) {
  SM3Context context;
  memcpy(context.intermediateHash, V, sizeof(context.intermediateHash));
  memcpy(context.messageBlock, block, kSm3BlockLength);
  SM3ProcessMessageBlock(&context);
  memcpy(V, context.intermediateHash, sizeof(context.intermediateHash));
}

void SM3_Init(SM3_state* state) {
  memcpy(state->V, kIv, sizeof(kIv));
  state->num = 0;
}

void SM3_Update(SM3_state* state, const unsigned char* data, size_t length) {
  while (length > 0) {
    // `num` is below 64 on entry and on return. 100 bytes fed into an empty state compress one
    // block and leave 36; of 30 more, 28 complete the next block and 2 stay.
    const size_t take = std::min<size_t>(length, kSm3BlockLength - state->num);
    memcpy(state->block + state->num, data, take);
    state->num += static_cast<unsigned int>(take);
    data += take;
    length -= take;
    if (state->num == kSm3BlockLength) {
      SM3_compress(state->V, state->block);
      state->num = 0;
    }
  }
}

void SM3_Final(SM3_state* state, unsigned long long total_bytes, unsigned char digest[kSm3DigestLength]) {
  const unsigned long long bits = total_bytes * 8;
  state->block[state->num++] = 0x80;
  // After the 0x80 byte, 8 bytes must remain for the length. A tail of 55 bytes makes `num` 56 and
  // fits; 56 bytes make it 57, so this block is zero-filled and compressed and the length goes
  // into another.
  if (state->num > kSm3BlockLength - 8) {
    memset(state->block + state->num, 0, kSm3BlockLength - state->num);
    SM3_compress(state->V, state->block);
    state->num = 0;
  }
  memset(state->block + state->num, 0, kSm3BlockLength - 8 - state->num);
  // The bit length is stored big-endian: 3 bytes are 24 bits, so the last byte of the block is
  // 0x18.
  for (int i = 0; i < 8; ++i)
    state->block[kSm3BlockLength - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  SM3_compress(state->V, state->block);
  state->num = 0;
  StoreChaining(state->V, digest);
}

int SM3_HASH(const unsigned char* data, unsigned int length, unsigned long long total, unsigned char* out,
             unsigned int out_len, int mode) {
  // The block modes must end on a block boundary because `out` has no room for bytes still
  // waiting.
  if (BadOutLength(out_len) || (IsBlockMode(mode) && length % kSm3BlockLength != 0))
    return -1;
  SM3_state state;
  unsigned char digest[kSm3DigestLength];
  switch (mode) {
    case kSm3Whole:
      // `length` is not used here; `total` alone sets how much of `data` is read.
      Digest(data, total, digest);
      memcpy(out, digest, out_len);
      return 0;
    case kSm3Start:
      // This mode and the next write 32 bytes whatever `out_len` says, and Finish reads 32 back,
      // so `out` must have that room.
      SM3_Init(&state);
      SM3_Update(&state, data, length);
      StoreChaining(state.V, out);
      return 0;
    case kSm3Continue:
      LoadChaining(out, &state);
      SM3_Update(&state, data, length);
      StoreChaining(state.V, out);
      return 0;
    case kSm3Finish:
      LoadChaining(out, &state);
      SM3_Update(&state, data, length);
      SM3_Final(&state, total, digest);
      memcpy(out, digest, out_len);
      return 0;
    default:
      return -1;
  }
}

int SM3_MAC(const unsigned char* key, unsigned int key_len, const unsigned char* data, unsigned int length,
            unsigned long long total, unsigned char* out, unsigned int out_len, int mode) {
  if (BadOutLength(out_len) || (IsBlockMode(mode) && length % kSm3BlockLength != 0))
    return -1;
  SM3_state state;
  unsigned char inner_block[kSm3BlockLength];
  unsigned char inner[kSm3DigestLength];
  switch (mode) {
    case kSm3Whole:
      PaddedKey(key, key_len, kInnerPad, inner_block);
      SM3_Init(&state);
      SM3_Update(&state, inner_block, sizeof(inner_block));
      SM3_Update(&state, data, total);
      // The padded key block counts as hashed input: a 100-byte message is finished as 164 bytes.
      SM3_Final(&state, kSm3BlockLength + total, inner);
      OuterHash(key, key_len, inner, out, out_len);
      return 0;
    case kSm3Start:
      PaddedKey(key, key_len, kInnerPad, inner_block);
      SM3_Init(&state);
      SM3_Update(&state, inner_block, sizeof(inner_block));
      SM3_Update(&state, data, length);
      StoreChaining(state.V, out);
      return 0;
    case kSm3Continue:
      // The key is already mixed into the chaining words, so going on is the same as for a plain
      // hash.
      return SM3_HASH(data, length, total, out, out_len, mode);
    case kSm3Finish:
      // The outer hash needs the key again, as the chaining words cannot give it back; it must be
      // the one given at the start.
      LoadChaining(out, &state);
      SM3_Update(&state, data, length);
      SM3_Final(&state, kSm3BlockLength + total, inner);
      OuterHash(key, key_len, inner, out, out_len);
      return 0;
    default:
      return -1;
  }
}

}  // namespace uosksid
