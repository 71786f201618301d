/*
** AES (FIPS-197) over the precomputed tables of aes_tables.c: each round is
** sixteen table look-ups and XORs on four little-endian column words.
** Decryption uses the equivalent inverse cipher, whose schedule carries
** InvMixColumns of the middle round keys.
*/
#include "sqlite/codec/aes.h"

/* Expands a 128-bit key into a schedule for one direction, then runs single 16-byte blocks through
   that schedule. A key function must fill the context before the block function of the same
   direction reads it. The decryption schedule is derived from the encryption one but differs in
   order and content, so the two can't be swapped. Block functions only read the context and the
   constant tables, so nothing carries over from one block to the next. */
#define BYTE0(w) ((uint8_t)(w))
#define BYTE1(w) ((uint8_t)((w) >> 8))
#define BYTE2(w) ((uint8_t)((w) >> 16))
#define BYTE3(w) ((uint8_t)((w) >> 24))

/* Assembling by bytes makes the result independent of the host's byte order and of p's alignment:
   bytes 01 02 03 04 give 0x04030201. */
static uint32_t loadWord(const unsigned char *p){
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static void storeWord(unsigned char *p, uint32_t w){
  p[0] = BYTE0(w);
  p[1] = BYTE1(w);
  p[2] = BYTE2(w);
  p[3] = BYTE3(w);
}

/* This also bounds the schedule reads: 14 rounds use 4*(14+1) = 60 words, exactly the size of ks. */
static int validRounds(uint32_t rounds){
  return rounds==10 || rounds==12 || rounds==14;
}

/* SubWord(RotWord(w)): the rotation is folded into which table takes which byte. */
static uint32_t subRotWord(uint32_t w){
  /* For w = 0x04030201, tables 0 to 3 take bytes 02, 03, 04 and 01. */
  return aes_fl_tab[0][BYTE1(w)] ^ aes_fl_tab[1][BYTE2(w)]
       ^ aes_fl_tab[2][BYTE3(w)] ^ aes_fl_tab[3][BYTE0(w)];
}

static uint32_t invMixColumn(uint32_t w){
  return aes_im_tab[0][BYTE0(w)] ^ aes_im_tab[1][BYTE1(w)]
       ^ aes_im_tab[2][BYTE2(w)] ^ aes_im_tab[3][BYTE3(w)];
}

int aes_encrypt_key128(const unsigned char key[AES_KEY_SIZE_128], aes_encrypt_ctx *ctx){
  uint32_t *w = ctx->ks;
  int i;
  for(i=0; i<4; i++) w[i] = loadWord(key + 4*i);
  for(i=4; i<44; i++){
    uint32_t t = w[i-1];
    /* Every fourth word starts a new round key: i=4 uses constant 0 and i=40 uses constant 9, the
       last entry. */
    if( (i & 3)==0 ) t = subRotWord(t) ^ aes_rcon_tab[i/4 - 1];
    w[i] = w[i-4] ^ t;
  }
  ctx->rounds = 10;
  return 0;
}

int aes_decrypt_key128(const unsigned char key[AES_KEY_SIZE_128], aes_decrypt_ctx *ctx){
  aes_encrypt_ctx enc;
  int r, j;
  aes_encrypt_key128(key, &enc);
  /* Round keys in reverse order; all but the first and last go through InvMixColumns. */
  for(r=0; r<=10; r++){
    for(j=0; j<4; j++){
      /* Only the rounds are reversed, not the words within one: r=0 reads words 40 to 43, r=10
         words 0 to 3. */
      uint32_t k = enc.ks[4*(10 - r) + j];
      /* aes_decrypt adds a middle key after InvMixColumns instead of before it, so the key needs
         the same transform. */
      ctx->ks[4*r + j] = (r==0 || r==10) ? k : invMixColumn(k);
    }
  }
  ctx->rounds = 10;
  return 0;
}

int aes_encrypt(const unsigned char in[AES_BLOCK_SIZE], unsigned char out[AES_BLOCK_SIZE],
                const aes_encrypt_ctx *ctx){
  const uint32_t *k = ctx->ks;
  uint32_t s0, s1, s2, s3, t0, t1, t2, t3;
  uint32_t r;
  if( !validRounds(ctx->rounds) ) return 1;

  s0 = loadWord(in)      ^ k[0];
  s1 = loadWord(in + 4)  ^ k[1];
  s2 = loadWord(in + 8)  ^ k[2];
  s3 = loadWord(in + 12) ^ k[3];
  /* Runs rounds-1 times (9 for a 128-bit key); the last round follows separately. */
  for(r=1; r<ctx->rounds; r++){
    k += 4;
    /* ShiftRows lies in the choice of words: byte n of column c comes from column (c+n) mod 4. */
    t0 = aes_ft_tab[0][BYTE0(s0)] ^ aes_ft_tab[1][BYTE1(s1)]
       ^ aes_ft_tab[2][BYTE2(s2)] ^ aes_ft_tab[3][BYTE3(s3)] ^ k[0];
    t1 = aes_ft_tab[0][BYTE0(s1)] ^ aes_ft_tab[1][BYTE1(s2)]
       ^ aes_ft_tab[2][BYTE2(s3)] ^ aes_ft_tab[3][BYTE3(s0)] ^ k[1];
    t2 = aes_ft_tab[0][BYTE0(s2)] ^ aes_ft_tab[1][BYTE1(s3)]
       ^ aes_ft_tab[2][BYTE2(s0)] ^ aes_ft_tab[3][BYTE3(s1)] ^ k[2];
    t3 = aes_ft_tab[0][BYTE0(s3)] ^ aes_ft_tab[1][BYTE1(s0)]
       ^ aes_ft_tab[2][BYTE2(s1)] ^ aes_ft_tab[3][BYTE3(s2)] ^ k[3];
    /* Each new column needs bytes of all four old ones, so the state is replaced only now. */
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  k += 4;
  /* The last round has no MixColumns, hence the other table set. */
  t0 = aes_fl_tab[0][BYTE0(s0)] ^ aes_fl_tab[1][BYTE1(s1)]
     ^ aes_fl_tab[2][BYTE2(s2)] ^ aes_fl_tab[3][BYTE3(s3)] ^ k[0];
  t1 = aes_fl_tab[0][BYTE0(s1)] ^ aes_fl_tab[1][BYTE1(s2)]
     ^ aes_fl_tab[2][BYTE2(s3)] ^ aes_fl_tab[3][BYTE3(s0)] ^ k[1];
  t2 = aes_fl_tab[0][BYTE0(s2)] ^ aes_fl_tab[1][BYTE1(s3)]
     ^ aes_fl_tab[2][BYTE2(s0)] ^ aes_fl_tab[3][BYTE3(s1)] ^ k[2];
  t3 = aes_fl_tab[0][BYTE0(s3)] ^ aes_fl_tab[1][BYTE1(s0)]
     ^ aes_fl_tab[2][BYTE2(s1)] ^ aes_fl_tab[3][BYTE3(s2)] ^ k[3];
  /* All input is already in the state words, which is why out may overlay in. */
  storeWord(out,      t0);
  storeWord(out + 4,  t1);
  storeWord(out + 8,  t2);
  storeWord(out + 12, t3);
  return 0;
}

int aes_decrypt(const unsigned char in[AES_BLOCK_SIZE], unsigned char out[AES_BLOCK_SIZE],
                const aes_decrypt_ctx *ctx){
  const uint32_t *k = ctx->ks;
  uint32_t s0, s1, s2, s3, t0, t1, t2, t3;
  uint32_t r;
  if( !validRounds(ctx->rounds) ) return 1;

  s0 = loadWord(in)      ^ k[0];
  s1 = loadWord(in + 4)  ^ k[1];
  s2 = loadWord(in + 8)  ^ k[2];
  s3 = loadWord(in + 12) ^ k[3];
  for(r=1; r<ctx->rounds; r++){
    k += 4;
    /* The rows shift the opposite way from encryption: byte n of column c comes from column (c-n)
       mod 4. */
    t0 = aes_it_tab[0][BYTE0(s0)] ^ aes_it_tab[1][BYTE1(s3)]
       ^ aes_it_tab[2][BYTE2(s2)] ^ aes_it_tab[3][BYTE3(s1)] ^ k[0];
    t1 = aes_it_tab[0][BYTE0(s1)] ^ aes_it_tab[1][BYTE1(s0)]
       ^ aes_it_tab[2][BYTE2(s3)] ^ aes_it_tab[3][BYTE3(s2)] ^ k[1];
    t2 = aes_it_tab[0][BYTE0(s2)] ^ aes_it_tab[1][BYTE1(s1)]
       ^ aes_it_tab[2][BYTE2(s0)] ^ aes_it_tab[3][BYTE3(s3)] ^ k[2];
    t3 = aes_it_tab[0][BYTE0(s3)] ^ aes_it_tab[1][BYTE1(s2)]
       ^ aes_it_tab[2][BYTE2(s1)] ^ aes_it_tab[3][BYTE3(s0)] ^ k[3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  k += 4;
  t0 = aes_il_tab[0][BYTE0(s0)] ^ aes_il_tab[1][BYTE1(s3)]
     ^ aes_il_tab[2][BYTE2(s2)] ^ aes_il_tab[3][BYTE3(s1)] ^ k[0];
  t1 = aes_il_tab[0][BYTE0(s1)] ^ aes_il_tab[1][BYTE1(s0)]
     ^ aes_il_tab[2][BYTE2(s3)] ^ aes_il_tab[3][BYTE3(s2)] ^ k[1];
  t2 = aes_il_tab[0][BYTE0(s2)] ^ aes_il_tab[1][BYTE1(s1)]
     ^ aes_il_tab[2][BYTE2(s0)] ^ aes_il_tab[3][BYTE3(s3)] ^ k[2];
  t3 = aes_il_tab[0][BYTE0(s3)] ^ aes_il_tab[1][BYTE1(s2)]
     ^ aes_il_tab[2][BYTE2(s1)] ^ aes_il_tab[3][BYTE3(s0)] ^ k[3];
  storeWord(out,      t0);
  storeWord(out + 4,  t1);
  storeWord(out + 8,  t2);
  storeWord(out + 12, t3);
  return 0;
}

void gen_tabs(void){
}
