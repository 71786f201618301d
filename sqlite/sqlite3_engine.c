/*
** The storage engine: SQLite's amalgamation, made at build time from the
** fetched SQLite tree and the patches in patches/, followed by the page codec
** and the background full-text indexing. They share one translation unit
** because they work on the engine's internal functions and records (pager,
** B-tree, the connection, FTS5's tables), which the amalgamation keeps
** static. The "mobile" tokenizer is compiled beside it (fts/mobile_*.c).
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
#include "sqlite/fts/fts5_async.c"
#include "sqlite/fts/fts5_sync.c"
