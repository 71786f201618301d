#ifndef UTILITY_PINYIN_SEARCH_TABLE_H_
#define UTILITY_PINYIN_SEARCH_TABLE_H_

/* The full-text search tokenizer's pinyin table: the character table with the family reading of a
   few surname characters added as a further reading, so that for each surname character the
   tokenizer treats as one, its second reading is the family reading. */

#define PINYIN_SEARCH_TABLE_FIRST 0x4E00
#define PINYIN_SEARCH_TABLE_LAST 0x9FA5
#define PINYIN_SEARCH_TABLE_SIZE (PINYIN_SEARCH_TABLE_LAST - PINYIN_SEARCH_TABLE_FIRST + 1)

#ifdef __cplusplus
extern "C" {
#endif

extern const char* const g_pinyin_table[PINYIN_SEARCH_TABLE_SIZE];

/* The readings of a code point from U+4E00 to U+9FA5 joined by "#", or null for any other value.
   The text is constant; the pointer type is the one the tokenizer was written against. */
char* code_to_pinyin_multi(int code);

#ifdef __cplusplus
}
#endif

#endif /* UTILITY_PINYIN_SEARCH_TABLE_H_ */
