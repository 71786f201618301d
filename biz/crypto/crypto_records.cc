/*
 * Builds, copies and releases counted text and byte records. A record and its data block are two
 * separate allocations, so the free functions release the block first and then the record. The
 * copy functions keep the destination record and replace only its block, and do so after the new
 * copy is made. If a block cannot be allocated the stored length becomes 0, so pointer and length
 * stay in step.
 */
#include "biz/crypto/crypto_records.h"

#include <cstdlib>
#include <cstring>

void* crypto_malloc(size_t size) {
  // A zero size still asks for one byte, so null can only mean that the allocation failed.
  return std::calloc(1, size ? size : 1);
}

void crypto_free(void* p) {
  std::free(p);
}

namespace {

crypto_char* CopyText(const char* text, size_t len) {
  auto* copy = static_cast<crypto_char*>(crypto_malloc(len + 1));
  // The zero fill already supplies the terminator: "abc" takes 4 bytes, of which 3 are copied.
  if (copy && len)
    std::memcpy(copy, text, len);
  return copy;
}

// Takes `copy` as the record's text; the old text goes only now, since the copy may have been made from it.
void ReplaceText(crypto_char* copy, size_t len, cs_string_* pdes) {
  crypto_free(pdes->p_str);
  pdes->p_str = copy;
  pdes->p_len = copy ? len : 0;
}

}  // namespace

crypto_string* crypto_string_alloc(const char* p) {
  auto* record = static_cast<crypto_string*>(crypto_malloc(sizeof(crypto_string)));
  if (record && p && *p) {
    const size_t len = std::strlen(p);
    record->p_str = CopyText(p, len);
    record->p_len = record->p_str ? len : 0;
  }
  return record;
}

void crypto_string_copy(cs_string_* psrc, cs_string_* pdes) {
  if (!psrc || !psrc->p_str || !pdes)
    return;
  ReplaceText(CopyText(psrc->p_str, psrc->p_len), psrc->p_len, pdes);
}

void crypto_string_copy(const char* psrc, cs_string_* pdes) {
  // An empty text is not skipped: the destination then holds just a terminator and length 0.
  if (!psrc || !pdes)
    return;
  const size_t len = std::strlen(psrc);
  ReplaceText(CopyText(psrc, len), len, pdes);
}

void crypto_string_free(cs_string_* p) {
  if (!p)
    return;
  crypto_free(p->p_str);
  crypto_free(p);
}

cs_buffer_* crypto_buffer_alloc(unsigned long size) {
  auto* record = static_cast<cs_buffer_*>(crypto_malloc(sizeof(cs_buffer_)));
  if (record && size) {
    record->p_buf = static_cast<crypto_byte*>(crypto_malloc(size));
    record->p_size = record->p_buf ? size : 0;
  }
  return record;
}

cs_buffer_* crypto_buffer_alloc(const unsigned char* bytes, unsigned long size) {
  cs_buffer_* record = crypto_buffer_alloc(size);
  if (record && record->p_buf && bytes)
    std::memcpy(record->p_buf, bytes, size);
  return record;
}

cs_buffer_* crypto_buffer_alloc(cs_buffer_* psrc) {
  // 0UL matches the size overload exactly; a plain 0 would be ambiguous with the pointer one.
  if (!psrc)
    return crypto_buffer_alloc(0UL);
  return crypto_buffer_alloc(psrc->p_buf, psrc->p_buf ? psrc->p_size : 0);
}

void crypto_buffer_free(cs_buffer_* p) {
  if (!p)
    return;
  crypto_free(p->p_buf);
  crypto_free(p);
}

void crypto_buffer_copy(const unsigned char* bytes, unsigned long size, cs_buffer_* pdes) {
  // An empty source leaves the destination unchanged rather than clearing it.
  if (!bytes || !size || !pdes)
    return;
  // Copied before the old bytes go: the source may be those very bytes.
  auto* copy = static_cast<crypto_byte*>(crypto_malloc(size));
  if (copy)
    std::memcpy(copy, bytes, size);
  crypto_free(pdes->p_buf);
  pdes->p_buf = copy;
  pdes->p_size = copy ? size : 0;
}

void crypto_buffer_copy(cs_buffer_* psrc, cs_buffer_* pdes) {
  if (!psrc)
    return;
  crypto_buffer_copy(psrc->p_buf, psrc->p_size, pdes);
}
