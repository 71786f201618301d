/*
** The one pinyin lookup the "mobile" tokenizer takes from the utility
** library (utility/pinyin.cc), over the same table, so that SQLite's test
** program links as C alone.
*/
#include <stddef.h>

#include "utility/pinyin_search_table.h"

char* code_to_pinyin_multi(int code) {
  if (code < PINYIN_SEARCH_TABLE_FIRST || code > PINYIN_SEARCH_TABLE_LAST)
    return NULL;
  return (char*)g_pinyin_table[code - PINYIN_SEARCH_TABLE_FIRST];
}
