/*
** The storage engine: SQLite's amalgamation, made at build time from the
** fetched SQLite tree and the patches in patches/, followed by the page codec.
** They share one translation unit because the codec works on the pager's and
** B-tree's internal functions, which the amalgamation keeps static.
*/
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wreturn-local-addr"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wunused-function"
#include "sqlite3.c"
#pragma GCC diagnostic pop

#include "sqlite/codec/crypto_codec.c"
