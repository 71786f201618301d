// SM3 digest (GB/T 32905-2016), self-contained so that the password digest never depends on the SM3
// support of the libcrypto found at run time.
#ifndef BIZ_PVNET_SM3_H_
#define BIZ_PVNET_SM3_H_

// The hash state and the 64-byte block being filled.
struct SM3Context {
  unsigned int intermediateHash[8];
  unsigned char messageBlock[64];
};

// Writes the 32-byte SM3 digest of `messageLen` bytes at `message` into `digest` and returns `digest`.
unsigned char* SM3Calc(const unsigned char* message, unsigned int messageLen, unsigned char digest[32]);

// Loads the standard initial value into the hash state.
void SM3Init(SM3Context* context);
// Compresses the block held in `messageBlock` into the hash state.
void SM3ProcessMessageBlock(SM3Context* context);
// Swaps the byte order of `*word`.
void ReverseWord(unsigned int* word);

// The round constant and the boolean functions of round `i` (0-63), and the two permutations.
unsigned int T(int i);
unsigned int FF(unsigned int X, unsigned int Y, unsigned int Z, int i);
unsigned int GG(unsigned int X, unsigned int Y, unsigned int Z, int i);
unsigned int P0(unsigned int X);
unsigned int P1(unsigned int X);

#endif  // BIZ_PVNET_SM3_H_
