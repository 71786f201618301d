// SM3 digest (GB/T 32905-2016).
#ifndef BIZ_PVNET_SM3_H_
#define BIZ_PVNET_SM3_H_

// Writes the 32-byte SM3 digest of `messageLen` bytes at `message` into `digest` and returns `digest`.
unsigned char* SM3Calc(const unsigned char* message, unsigned int messageLen, unsigned char digest[32]);

#endif  // BIZ_PVNET_SM3_H_
