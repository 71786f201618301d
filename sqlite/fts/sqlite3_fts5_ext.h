/*
** The engine's full-text additions, exported with the rest of its interface
** for the other libraries of the process:
**
**   - background indexing: writes to FTS5 tables on a connection become
**     queued SQL tasks that one worker thread per main database file replays
**     into a separate full-text database (fts5_async.c);
**   - full and range sync of source tables into full-text tables
**     (fts5_sync.c);
**   - the FTS5 tokenizer "mobile" with pinyin tokens for names, the SQL
**     function "chinese_to_pinyin" and the pinyin lookups
**     (mobile_tokenizer.c).
**
** A caller opens its main database with a file name (and sqlite3_key), calls
** sqlite3_fts5_async_init, and keeps FTS5 tables of the same name and
** columns in both databases: a write becomes searchable in the full-text
** database once the worker has replayed it. All functions return the
** engine's result codes (SQLITE_OK is 0) unless said otherwise; failures
** are written to the engine's error log (SQLITE_CONFIG_LOG).
*/
#ifndef VONMIR_SQLITE_FTS_SQLITE3_FTS5_EXT_H
#define VONMIR_SQLITE_FTS_SQLITE3_FTS5_EXT_H

#include "sqlite3.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Background indexing ------------------------------------------------- */

/* What sqlite3_fts5_async_init is given. Alias and path are required; the
** key is optional and must open both the main and the full-text database. */
typedef struct Fts5AsyncParam {
  const char *alias;      /* schema name under which the worker attaches the main database */
  int aliasLen;
  const char *key;        /* key bytes, or none */
  int keyLen;
  const char *ftsDbPath;  /* the full-text database */
  int ftsDbPathLen;
} Fts5AsyncParam;

struct Fts5AsyncBackend;

/* Process-wide state. The counters only pace the pruning of executed tasks
** and are changed without a lock; the list is guarded by pMutex, the
** engine's static mutex SQLITE_MUTEX_STATIC_FTS5ASYNC. */
typedef struct Fts5AsyncMgr {
  int writeCount;                    /* background writes since the last delta pruning */
  int fullChunkCount;                /* full-sync chunks since the last full pruning */
  struct Fts5AsyncBackend *pHead;    /* one descriptor per main database file */
  sqlite3_mutex *pMutex;
} Fts5AsyncMgr;
extern Fts5AsyncMgr g_FTS5_Async_Mgr;

/* Switches background indexing on for the connection; the first connection
** of a file name starts its worker. 1 for bad parameters, 7 for memory, or
** the code of the failing step (also when the worker could not attach the
** main database). */
int sqlite3_fts5_async_init(sqlite3 *db, const Fts5AsyncParam *param);
/* Lets go of the connection's share of its worker, as closing does; writes
** on the connection still queue tasks. Returns 0. */
int sqlite3_fts5_async_unload(sqlite3 *db);
/* Drops queued work of the named tables and lowers the positions stored in
** ftsDb (when given) so that later tasks are not skipped. */
int sqlite3_fts5_async_clear(sqlite3 *db, sqlite3 *ftsDb, const char **srcTables,
                             const char **ftsTables, int count);
/* Drops the three task tables, and the position table of ftsDb when given. */
int sqlite3_fts5_async_clear_all(sqlite3 *db, sqlite3 *ftsDb);
/* *out = malloc'd "<table>_fts" (free it with free()); 7 when memory is short. */
int sqlite3_get_fts5Name(const char *table, char **out);

/* ---- Full and range sync ------------------------------------------------- */

/* Queues full-sync tasks for the whole source table: the task statement
** (for the full-text database, selecting from the attached main database)
** gets a row-id range condition in place of its closing ";", one task per
** 100 source row ids. Mode 0 skips a table already synced, mode 1 forces a
** new sync, mode 2 queues the statement once as it stands. *errMsg (when
** given) receives the failing statement's message; free it with
** sqlite3_free. */
int sqlite3_fts5_exec_fullsync(sqlite3 *db, const char *srcTable, const char *task,
                               int mode, char **errMsg);

/* Bits of the connection's indexing flags that these calls change. */
#define SQLITE_FTS5_TRIGGER_INSERT 0x10 /* no INSERT triggers */
#define SQLITE_FTS5_TRIGGER_ALL    0x70 /* no triggers at all (0x20 or 0x40 alone do nothing) */

/* Statements prepared while the bits are set carry no trigger code. A mask
** of exactly SQLITE_FTS5_TRIGGER_INSERT also empties the range registrations. */
int sqlite3_fts5_trigger_disable(sqlite3 *db, int mask);
int sqlite3_fts5_trigger_enable(sqlite3 *db, int mask);

/* Registers a source table for a bulk load and starts tracking the row ids
** inserted into it. Source row r is indexed under (tag << 47) + r. */
int sqlite3_fts5_set_lower_bound(sqlite3 *db, const char *srcTable, const char *ftsTable, int tag);
/* The same for rows above the table's present largest row id only; does not
** start tracking by itself. */
int sqlite3_fts5_set_lower_bound_discard(sqlite3 *db, const char *srcTable, const char *ftsTable,
                                         int tag);
/* Stops tracking and queues one task per registered source table for the
** range of row ids inserted meanwhile. */
int sqlite3_fts5_semi_fullsync(sqlite3 *db);
/* "select max(rowid) from <table>;" (0 for an empty table). */
int sqlite3_get_max_rowid(sqlite3 *db, const char *table, sqlite3_int64 *out);

/* ---- The "mobile" tokenizer and the pinyin lookups ------------------------ */

/* Registers the tokenizer "mobile" and the SQL function "chinese_to_pinyin";
** open does this for every connection. 1 when FTS5 cannot be found. */
int sqlite3_init_fts_mobile_tokenizer(sqlite3 *db);
/* The connection's FTS5 interface, through "SELECT fts5()"; none on failure. */
fts5_api *fts5_api_from_db(sqlite3 *db);
int sqlite3Fts5TokenizerInitMobile(fts5_api *api);
/* The tokenizer's functions as registered. Arguments: remove_diacritics,
** tokenchars, separators as for unicode61, and fields_explain, a comma list
** of column kinds in column order ("name", "number", "one", "none", or
** anything else for a plain column), e.g.
**   tokenize = "mobile fields_explain 'name,,number'" */
int fts5UnicodeCreate(void *context, const char **args, int argCount, Fts5Tokenizer **out);
void fts5UnicodeDelete(Fts5Tokenizer *tokenizer);
int fts5UnicodeTokenize(Fts5Tokenizer *tokenizer, void *context, int flags, const char *text,
                        int length, int (*xToken)(void*, int, const char*, int, int, int));

/* For tokenizers: the column of the document being tokenized on this thread
** (from 0), a negative n for column -n-1 of a row whose tokens are being
** removed, or a number of no column (0x7fffffff) outside a document. */
int sqlite3_fts5_document_column(void);

/* The code point of the first character when it takes three bytes in UTF-8,
** else 0. */
int utf8_to_code(const char *text);
/* All readings of the first character joined by "#" (constant text), or none. */
char *chinese_to_pinyin_multi(const char *text);
/* The first reading of the first character into out (room for the longest
** reading and a zero); non-zero when it has at least two letters. A
** character without readings answers 0 and leaves out alone. */
int chinese_to_pinyin_single(const char *text, char *out);
/* As chinese_to_pinyin_single, but a family-name character gives its
** reading as a family name (its second reading). */
int chinese_to_family_pinyin_single(const char *text, char *out);

/* ---- Building blocks, exported under their own names ---------------------- */

int fts5asyncinit(sqlite3 *db, const Fts5AsyncParam *param);
void freeBackendDesc(sqlite3 *db);
void *fts5AsyncExec(void *backend);
int fts5UpdateMethod_async(sqlite3_vtab *vtab, int argc, sqlite3_value **argv,
                           sqlite3_int64 *rowid);
int fts5ClearDeltaTask(sqlite3 *db);
int fts5ClearFullTask(sqlite3 *db);
int deleteTableFTS5Info(sqlite3 *db, sqlite3 *ftsDb, const char **srcTables,
                        const char **ftsTables, int count);
int deleteFts5AsyncInfo(sqlite3 *db, sqlite3 *ftsDb);
/* prefix + "tblName='<name>' or " per name, the last " or " made ";"
** (sqlite3_malloc'd; names quoted as SQL text). */
char *constructQuery_fts5Clear(const char *prefix, const char **names, int count);
int fts5ExecFullSync(sqlite3 *db, const char *srcTable, const char *task, int mode,
                     char **errMsg);

/* The delta task of one write: values[0] is the row id, values[1..colCount]
** the columns. Writes at most the sizes below add up to (plus a margin) and
** returns the length. */
int buildFts5QueryTask(char *out, const char *table, char **columns, int colCount,
                       sqlite3_value **values);
int getColNameLength(const char *table, char **columns, int colCount);
int getColValueLength(sqlite3_value *value);
/* Upper-case hexadecimal of n bytes into out (2n characters, no zero). */
void sqlite3IntToHexChar(const unsigned char *in, int n, char *out);

#ifdef __cplusplus
}
#endif

#endif /* VONMIR_SQLITE_FTS_SQLITE3_FTS5_EXT_H */
