/*
** The unicode61 tokenizer's character tables, for the "mobile" tokenizer:
** letter-or-digit class, diacritics, and case folding with optional
** diacritic removal, exactly as unicode61 has them (mobile_unicode.c).
*/
#ifndef VONMIR_SQLITE_FTS_MOBILE_UNICODE_H
#define VONMIR_SQLITE_FTS_MOBILE_UNICODE_H

int sqlite3Fts5UnicodeIsalnum(int c);
int sqlite3Fts5UnicodeIsdiacritic(int c);
int sqlite3Fts5UnicodeFold(int c, int bRemoveDiacritic);
int fts5_remove_diacritic(int c);

#endif /* VONMIR_SQLITE_FTS_MOBILE_UNICODE_H */
