// Byte buffers and texts of the crypto service, and their memory. Every record and data block is allocated
// zero-filled with crypto_malloc and released with crypto_free; a buffer handed out through an out-parameter
// belongs to the caller, who releases it with crypto_buffer_free.
#ifndef BIZ_CRYPTO_CRYPTO_RECORDS_H_
#define BIZ_CRYPTO_CRYPTO_RECORDS_H_

#include <cstddef>
#include <cstdint>

typedef char crypto_char;
typedef unsigned char crypto_byte;

typedef struct cs_string_ {
  crypto_char* p_str;  // NUL-terminated copy owned by the record; null when empty
  uint64_t p_len;      // without the NUL
} crypto_string;

typedef struct cs_buffer_ {
  crypto_byte* p_buf;  // owned by the record; null for a zero size
  uint64_t p_size;
} crypto_buffer;

void* crypto_malloc(size_t size);
void crypto_free(void* p);

crypto_string* crypto_string_alloc(const char* p);
void crypto_string_copy(cs_string_* psrc, cs_string_* pdes);
void crypto_string_copy(const char* psrc, cs_string_* pdes);
void crypto_string_free(cs_string_* p);

cs_buffer_* crypto_buffer_alloc(unsigned long size);
// `bytes` must hold `size` bytes.
cs_buffer_* crypto_buffer_alloc(const unsigned char* bytes, unsigned long size);
cs_buffer_* crypto_buffer_alloc(cs_buffer_* psrc);
void crypto_buffer_free(cs_buffer_* p);
void crypto_buffer_copy(const unsigned char* bytes, unsigned long size, cs_buffer_* pdes);
void crypto_buffer_copy(cs_buffer_* psrc, cs_buffer_* pdes);

#endif  // BIZ_CRYPTO_CRYPTO_RECORDS_H_
