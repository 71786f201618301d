/*
** AES block cipher (FIPS-197) in table-driven form, used by the page codec.
** The key schedules and the one-block functions keep the C names the engine's
** codec and other libraries of the process call them by.
*/
#ifndef VONMIR_SQLITE_CODEC_AES_H
#define VONMIR_SQLITE_CODEC_AES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AES_BLOCK_SIZE 16
#define AES_KEY_SIZE_128 16

/* Room for the longest schedule (14 rounds); a 128-bit key fills 44 words and 10 rounds. */
#define AES_SCHEDULE_WORDS 60

typedef struct aes_encrypt_ctx {
  uint32_t ks[AES_SCHEDULE_WORDS];
  uint32_t rounds;
} aes_encrypt_ctx;

typedef struct aes_decrypt_ctx {
  uint32_t ks[AES_SCHEDULE_WORDS];
  uint32_t rounds;
} aes_decrypt_ctx;

/* Both return 0. */
int aes_encrypt_key128(const unsigned char key[AES_KEY_SIZE_128], aes_encrypt_ctx *ctx);
int aes_decrypt_key128(const unsigned char key[AES_KEY_SIZE_128], aes_decrypt_ctx *ctx);

/* One block; in and out may be the same buffer. Return 0, or 1 when the schedule's
** round count is not 10, 12 or 14 (out is then left unchanged). */
int aes_encrypt(const unsigned char in[AES_BLOCK_SIZE], unsigned char out[AES_BLOCK_SIZE],
                const aes_encrypt_ctx *ctx);
int aes_decrypt(const unsigned char in[AES_BLOCK_SIZE], unsigned char out[AES_BLOCK_SIZE],
                const aes_decrypt_ctx *ctx);

/* The tables are precomputed; kept for callers that expect to prepare them. Does nothing. */
void gen_tabs(void);

/* The fixed tables (aes_tables.c). Column words are little-endian: byte 0 is the low byte. */
extern const uint8_t aes_sbox[256];
extern const uint8_t aes_inv_sbox[256];
extern const uint32_t aes_ft_tab[4][256];
extern const uint32_t aes_it_tab[4][256];
extern const uint32_t aes_fl_tab[4][256];
extern const uint32_t aes_il_tab[4][256];
extern const uint32_t aes_im_tab[4][256];
extern const uint32_t aes_rcon_tab[10];

#ifdef __cplusplus
}
#endif

#endif /* VONMIR_SQLITE_CODEC_AES_H */
