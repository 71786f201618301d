/*
** The unicode61 tokenizer's character tables for the "mobile" tokenizer,
** taken from the fetched engine tree so that both tokenizers classify and
** fold characters alike. The engine keeps its copies static inside the
** amalgamation; these are compiled apart, in a unit of their own, because
** the names would clash there.
*/
#include "sqlite/fts/mobile_unicode.h"

#define fts5_remove_diacritic mobileRemoveDiacritic
#include "ext/fts5/fts5_unicode2.c"
#undef fts5_remove_diacritic

int fts5_remove_diacritic(int c){
  return mobileRemoveDiacritic(c);
}
