/*
 * Checks the rules for owning and copying the counted text and byte records that the crypto
 * service passes around. Each test allocates records, copies between them and compares the content
 * through two small readers that honour the stored length. Null, empty and zero-sized sources get
 * cases of their own, because some of them leave the destination alone and others replace it.
 * Tests free what they allocate, null included.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "biz/crypto/crypto_records.h"

namespace {

std::string Text(const crypto_string* s) {
  return s->p_str ? std::string(s->p_str, s->p_len) : std::string();
}
std::string Bytes(const cs_buffer_* b) {
  return b->p_buf ? std::string(reinterpret_cast<const char*>(b->p_buf), b->p_size) : std::string();
}

TEST(CryptoRecordsTest, StringAllocKeepsNullForEmpty) {
  struct Case {
    const char* input;
    bool has_text;
    uint64_t len;
  } cases[] = {{nullptr, false, 0}, {"", false, 0}, {"abc", true, 3}};
  for (const Case& c : cases) {
    crypto_string* s = crypto_string_alloc(c.input);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->p_str != nullptr, c.has_text);
    EXPECT_EQ(s->p_len, c.len);
    if (c.has_text) {
      EXPECT_EQ(s->p_str[c.len], '\0');
    }
    crypto_string_free(s);
  }
  crypto_string_free(nullptr);
}

TEST(CryptoRecordsTest, StringCopyReplacesOnlyWithARealSource) {
  crypto_string* dest = crypto_string_alloc("old");
  crypto_string* empty = crypto_string_alloc("");
  crypto_string_copy(empty, dest);
  // The cast picks the plain text overload; a bare nullptr would fit the record overload too.
  crypto_string_copy(static_cast<const char*>(nullptr), dest);
  EXPECT_EQ(Text(dest), "old");

  crypto_string* src = crypto_string_alloc("newer");
  crypto_string_copy(src, dest);
  EXPECT_EQ(Text(dest), "newer");
  EXPECT_NE(dest->p_str, src->p_str);
  // Unlike a null pointer, an empty text is a real source here, so "newer" is replaced by length
  // 0.
  crypto_string_copy("", dest);
  EXPECT_EQ(dest->p_len, 0u);
  crypto_string_free(src);
  crypto_string_free(empty);
  crypto_string_free(dest);
}

TEST(CryptoRecordsTest, BuffersCopyTheirBytes) {
  // The UL suffix selects the size overload, as a plain 0 could also be a null pointer.
  cs_buffer_* zero = crypto_buffer_alloc(0UL);
  EXPECT_EQ(zero->p_buf, nullptr);
  EXPECT_EQ(zero->p_size, 0u);

  cs_buffer_* zeroed = crypto_buffer_alloc(4UL);
  EXPECT_EQ(Bytes(zeroed), std::string(4, '\0'));

  const unsigned char data[] = {1, 2, 0, 3};
  cs_buffer_* copy = crypto_buffer_alloc(data, 4);
  cs_buffer_* again = crypto_buffer_alloc(copy);
  // The explicit 4 keeps the zero byte; without it the literal would end after two bytes.
  EXPECT_EQ(Bytes(again), std::string("\x01\x02\x00\x03", 4));
  EXPECT_NE(again->p_buf, copy->p_buf);

  // Nothing to copy leaves the destination as it was.
  crypto_buffer_copy(nullptr, 3, again);
  crypto_buffer_copy(data, 0, again);
  crypto_buffer_copy(zero, again);
  EXPECT_EQ(again->p_size, 4u);
  crypto_buffer_copy(data, 2, again);
  EXPECT_EQ(Bytes(again), std::string("\x01\x02", 2));

  for (cs_buffer_* b : {zero, zeroed, copy, again})
    crypto_buffer_free(b);
  crypto_buffer_free(nullptr);
}

// A record copied onto itself, or from its own text or bytes, keeps what it held.
TEST(CryptoRecordsTest, CopyFromItselfKeepsTheContent) {
  crypto_string* text = crypto_string_alloc("kept text");
  crypto_string_copy(text, text);
  EXPECT_EQ(Text(text), "kept text");
  // The source points into the destination's own text, so it has to be read before the old storage
  // goes. Skipping "kept " leaves "text".
  crypto_string_copy(text->p_str + 5, text);
  EXPECT_EQ(Text(text), "text");
  crypto_string_free(text);

  const unsigned char data[] = {9, 8, 7, 6, 5};
  cs_buffer_* buffer = crypto_buffer_alloc(data, 5);
  crypto_buffer_copy(buffer, buffer);
  EXPECT_EQ(Bytes(buffer), std::string("\x09\x08\x07\x06\x05", 5));
  crypto_buffer_copy(buffer->p_buf + 2, 3, buffer);
  EXPECT_EQ(Bytes(buffer), std::string("\x07\x06\x05", 3));
  crypto_buffer_free(buffer);
}

}  // namespace
