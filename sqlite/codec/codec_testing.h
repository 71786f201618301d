/*
** Test control of the page codec. Only tests include this header.
*/
#ifndef VONMIR_SQLITE_CODEC_CODEC_TESTING_H
#define VONMIR_SQLITE_CODEC_CODEC_TESTING_H

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero: keys given from now on use the table-driven cipher instead of the
** CPU's AES instructions (the bytes are the same either way). */
void sqlite3_codec_test_use_tables(int bTables);

#ifdef __cplusplus
}
#endif

#endif /* VONMIR_SQLITE_CODEC_CODEC_TESTING_H */
