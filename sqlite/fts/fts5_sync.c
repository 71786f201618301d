/*
** Full and range sync of full-text tables, on top of background indexing.
**
** Full sync queues tasks that index the rows a source table already holds,
** one task per 100 row ids. Range sync serves bulk loads: while tracking is
** on, the insert opcode widens a per-table range of inserted row ids, and
** one task per registered source table then indexes the whole range. Source
** row r of a table registered with tag t is indexed under (t << 47) + r.
**
** Compiled inside the engine's translation unit after fts5_async.c.
*/

#define FTS5_SYNC_CHUNK 100

/* Value of the connection's range table, keyed by source table name. */
typedef struct Fts5SyncRange Fts5SyncRange;
/* Struct and both names share one allocation, with the strings placed right after the struct. One
   sqlite3_free() therefore releases everything, and the hash key lives exactly as long as the
   value it leads to. */
struct Fts5SyncRange {
  int iTag;
  i64 iLowest;              /* smallest row id inserted while tracking */
  i64 iHighest;             /* largest row id inserted while tracking */
  char *zFtsTable;
  char *zSrcTable;          /* the key */
};

/* Value of the connection's column table, keyed by full-text table name. */
typedef struct Fts5SyncColumns Fts5SyncColumns;
struct Fts5SyncColumns {
  int nCol;                 /* the full-text table's columns: azResult[0..nCol-1] */
  /* With text columns title and body, azResult starts with the headers title, body, max(rowid),
     and nCol is 2. The array came from sqlite3_get_table(), so it must go back through
     sqlite3_free_table(), not sqlite3_free(). */
  char **azResult;          /* sqlite3_get_table() of "select *, max(rowid) ..." */
  char *zFtsTable;          /* the key */
};

/* Frees every registration. The callers hold db->mutex. The values go first and the hash elements
   after: the keys lie inside the freed values, but sqlite3HashClear() releases only its own
   elements and does not read the keys. */
static void fts5SyncClearTables(sqlite3 *db){
  HashElem *pElem;
  for(pElem=sqliteHashFirst(&db->fts5RangeHash); pElem; pElem=sqliteHashNext(pElem)){
    sqlite3_free(sqliteHashData(pElem));
  }
  sqlite3HashClear(&db->fts5RangeHash);
  for(pElem=sqliteHashFirst(&db->fts5ColHash); pElem; pElem=sqliteHashNext(pElem)){
    Fts5SyncColumns *pCols = (Fts5SyncColumns*)sqliteHashData(pElem);
    sqlite3_free_table(pCols->azResult);
    sqlite3_free(pCols);
  }
  sqlite3HashClear(&db->fts5ColHash);
}

/* Called by the insert opcode for each row inserted while tracking is on. */
void sqlite3Fts5AsyncTrackInsert(sqlite3 *db, const char *zTab, i64 iRowid){
  /* Tables that were not registered miss here and cost only the lookup. The hash ignores letter
     case, but zTab must otherwise equal the registered source name. */
  Fts5SyncRange *pRange = (Fts5SyncRange*)sqlite3HashFind(&db->fts5RangeHash, zTab);
  if( pRange ){
    /* Two separate tests, not if/else, because the first insert has to move both ends. A fresh
       range is (LARGEST_INT64, 0): inserting row 7 makes it 7..7, and row 3 then makes it 3..7. */
    if( iRowid<pRange->iLowest ) pRange->iLowest = iRowid;
    if( iRowid>pRange->iHighest ) pRange->iHighest = iRowid;
  }
}

/* ---- Switches ------------------------------------------------------------- */

int sqlite3_fts5_trigger_disable(sqlite3 *db, int mask){
  sqlite3_mutex_enter(db->mutex);
  db->fts5AsyncFlags |= (u32)mask;
  /* A bulk load starts with no registrations (earlier ones are freed). */
  if( mask==SQLITE_FTS5_NO_INSERT_TRIGGER ) fts5SyncClearTables(db);
  sqlite3_mutex_leave(db->mutex);
  return SQLITE_OK;
}

int sqlite3_fts5_trigger_enable(sqlite3 *db, int mask){
  sqlite3_mutex_enter(db->mutex);
  db->fts5AsyncFlags &= ~(u32)mask;
  /* Leaving the bulk load drops the ranges, so sqlite3_fts5_semi_fullsync() has to run before this
     call to queue them. The test is for this exact mask; one combined with other bits keeps the
     registrations. */
  if( mask==SQLITE_FTS5_NO_INSERT_TRIGGER ) fts5SyncClearTables(db);
  sqlite3_mutex_leave(db->mutex);
  return SQLITE_OK;
}

/* ---- Largest row id ------------------------------------------------------- */

int sqlite3_get_max_rowid(sqlite3 *db, const char *zTable, sqlite3_int64 *piMax){
  /* The name goes in unquoted, so a schema-qualified name such as main.t works, and a name that
     needs quotes must arrive already quoted. The output is 0 on every failure path. */
  char *zSql = sqlite3_mprintf("select max(rowid) from %s;", zTable);
  i64 iMax = 0;
  int bRow = 0;
  int rc;
  *piMax = 0;
  if( zSql==0 ){
    sqlite3_log(FTS5_LOG(SQLITE_NOMEM), "sqlite3_get_max_rowid failed when malloc memory(%d)",
                (int)strlen(zTable) + 30);
    return SQLITE_NOMEM;
  }
  rc = fts5AsyncQueryInts(db, zSql, 1, &iMax, &bRow, 0);
  if( rc!=SQLITE_OK ){
    sqlite3_log(FTS5_LOG(rc), "sqlite3_get_max_rowid failed when exec %s, cause of %s",
                zSql, sqlite3_errmsg(db));
  }else{
    *piMax = iMax;
  }
  sqlite3_free(zSql);
  return rc;
}

/* ---- Registering ---------------------------------------------------------- */

static int fts5SyncRegisterLocked(sqlite3 *db, const char *zSrc, const char *zFts, int iTag,
                                  int bDiscard){
  Fts5SyncRange *pRange;
  Fts5SyncColumns *pCols;
  i64 iLowest = LARGEST_INT64;
  char **azResult = 0;
  char *zErr = 0;
  char *zSql;
  int nRow = 0;
  int nColumn = 0;
  int nSrc, nFts;
  int rc;

  /* Set before the duplicate check, so registering a known table again after
     sqlite3_fts5_semi_fullsync() turned tracking off switches it back on. The discard variant
     leaves the flag as it is. */
  if( !bDiscard ) db->fts5AsyncFlags |= SQLITE_FTS5_RANGE_TRACKING;
  /* The first registration wins: a later call for the same source table keeps the old tag,
     full-text table and range, and still returns SQLITE_OK. */
  if( sqlite3HashFind(&db->fts5RangeHash, zSrc) ) return SQLITE_OK;

  if( bDiscard ){
    i64 iMax = 0;
    rc = sqlite3_get_max_rowid(db, zSrc, &iMax);
    if( rc!=SQLITE_OK ){
      sqlite3_log(FTS5_LOG(rc), "sqlite3_fts5_set_lower_bound failed when call sqlite3_get_max_rowid");
      return rc;
    }
    /* Rows already in the table fall outside the range. With a largest row id of 500 the range
       starts as 501..0, which is empty until a tracked insert raises the upper end. */
    iLowest = iMax + 1;
  }

  nSrc = (int)strlen(zSrc);
  nFts = (int)strlen(zFts);
  pRange = (Fts5SyncRange*)sqlite3_malloc(sizeof(Fts5SyncRange) + nSrc + nFts + 2);
  if( pRange==0 ){
    sqlite3_log(FTS5_LOG(SQLITE_NOMEM), "sqlite3_fts5_set_lower_bound malloc memory failed(%d)",
                (int)sizeof(Fts5SyncRange) + nSrc + nFts + 2);
    return SQLITE_NOMEM;
  }
  pRange->iTag = iTag;
  pRange->iLowest = iLowest;
  pRange->iHighest = 0;
  pRange->zSrcTable = (char*)&pRange[1];
  pRange->zFtsTable = pRange->zSrcTable + nSrc + 1;
  memcpy(pRange->zSrcTable, zSrc, nSrc + 1);
  memcpy(pRange->zFtsTable, zFts, nFts + 1);
  /* sqlite3HashInsert() hands back the pointer it was given only when it could not allocate an
     element. Otherwise the hash now owns pRange, and fts5SyncClearTables() frees it. */
  if( sqlite3HashInsert(&db->fts5RangeHash, pRange->zSrcTable, pRange)==pRange ){
    sqlite3_free(pRange);
    sqlite3_log(FTS5_LOG(SQLITE_NOMEM), "sqlite3_fts5_set_lower_bound malloc memory failed(%d)", 0);
    return SQLITE_NOMEM;
  }

  /* Several source tables may feed one full-text table; they share a single column entry. */
  if( sqlite3HashFind(&db->fts5ColHash, zFts) ) return SQLITE_OK;
  /* sqlite3_get_table() delivers column names only along with a row. The aggregate max(rowid)
     yields one row even when the full-text table is empty, so the headers are there in that case
     too. */
  zSql = sqlite3_mprintf("select *, max(rowid) from %s limit 1;", zFts);
  if( zSql==0 ){
    sqlite3_log(FTS5_LOG(SQLITE_NOMEM), "sqlite3_fts5_set_lower_bound malloc memory failed(%d)",
                nFts + 40);
    return SQLITE_NOMEM;
  }
  rc = sqlite3_get_table(db, zSql, &azResult, &nRow, &nColumn, &zErr);
  if( rc!=SQLITE_OK ){
    sqlite3_log(FTS5_LOG(rc), "sqlite3_fts5_set_lower_bound failed when exec %s, cause of %s", zSql, zErr);
    sqlite3_free(zErr);
    sqlite3_free(zSql);
    return rc;
  }
  sqlite3_free(zSql);
  pCols = (Fts5SyncColumns*)sqlite3_malloc(sizeof(Fts5SyncColumns) + nFts + 1);
  if( pCols==0 ){
    sqlite3_free_table(azResult);
    sqlite3_log(FTS5_LOG(SQLITE_NOMEM), "sqlite3_fts5_set_lower_bound malloc memory failed(%d)",
                (int)sizeof(Fts5SyncColumns) + nFts + 1);
    return SQLITE_NOMEM;
  }
  pCols->nCol = nColumn - 1;           /* the last header is max(rowid) */
  pCols->azResult = azResult;
  pCols->zFtsTable = (char*)&pCols[1];
  memcpy(pCols->zFtsTable, zFts, nFts + 1);
  /* As with the range table, getting the same pointer back means the insert failed, so both
     allocations are still ours to free. */
  if( sqlite3HashInsert(&db->fts5ColHash, pCols->zFtsTable, pCols)==pCols ){
    sqlite3_free_table(azResult);
    sqlite3_free(pCols);
    return SQLITE_NOMEM;
  }
  return SQLITE_OK;
}

static int fts5SyncRegister(sqlite3 *db, const char *zSrc, const char *zFts, int iTag, int bDiscard){
  int rc;
  /* The connection mutex is recursive, so the SQL calls made under it may enter it again. */
  sqlite3_mutex_enter(db->mutex);
  rc = fts5SyncRegisterLocked(db, zSrc, zFts, iTag, bDiscard);
  sqlite3_mutex_leave(db->mutex);
  return rc;
}

int sqlite3_fts5_set_lower_bound(sqlite3 *db, const char *zSrc, const char *zFts, int iTag){
  return fts5SyncRegister(db, zSrc, zFts, iTag, 0);
}

int sqlite3_fts5_set_lower_bound_discard(sqlite3 *db, const char *zSrc, const char *zFts, int iTag){
  return fts5SyncRegister(db, zSrc, zFts, iTag, 1);
}

/* ---- Range sync ----------------------------------------------------------- */

static char *fts5SyncRangeTask(const Fts5SyncRange *pRange, const Fts5SyncColumns *pCols,
                               const char *zAlias){
  /* Builds a statement that stores another statement as text. The inner one is a "replace into"
     keyed by row id, so indexing the same row twice overwrites it instead of failing. */
  StrAccum acc;
  int i;
  sqlite3StrAccumInit(&acc, 0, 0, 0, SQLITE_MAX_LENGTH);
  sqlite3XPrintf(&acc, "insert into sql_tbl_delta_v1 values(\"%s\", \"replace into 'main'.%s(rowid",
                 pRange->zFtsTable, pRange->zFtsTable);
  for(i=0; i<pCols->nCol; i++) sqlite3XPrintf(&acc, ",%s", pCols->azResult[i]);
  /* The shift is written out as SQL and worked out when the task runs. Tag 2 and row 5 give
     (2<<47)+5 = 281474976710661. Ids of different tags stay apart as long as source row ids lie in
     0..2^47-1. */
  sqlite3XPrintf(&acc, ") select (%d<<(%d-%d))+rowid", pRange->iTag, 63, 16);
  /* The same names serve as target columns and as source expressions, so the source table needs a
     column for each column name of the full-text table. */
  for(i=0; i<pCols->nCol; i++) sqlite3XPrintf(&acc, ",%s", pCols->azResult[i]);
  sqlite3XPrintf(&acc, " from '%s'.%s where rowid>=%lld and rowid<=%lld;",
                 zAlias, pRange->zSrcTable, pRange->iLowest, pRange->iHighest);
  sqlite3XPrintf(&acc, "\", -1);");
  /* The accumulator records a failed allocation or an over-long text and ignores later appends, so
     one check at the end covers all the calls above. The caller reports either case as
     SQLITE_NOMEM. */
  if( acc.accError ){
    sqlite3StrAccumReset(&acc);
    return 0;
  }
  return sqlite3StrAccumFinish(&acc);
}

int sqlite3_fts5_semi_fullsync(sqlite3 *db){
  HashElem *pElem;
  int rc = SQLITE_OK;

  sqlite3_mutex_enter(db->mutex);
  /* Tracking stops even when the call then fails for lack of a backend. The ranges themselves stay
     registered. */
  db->fts5AsyncFlags &= ~(u32)SQLITE_FTS5_RANGE_TRACKING;
  if( db->pFts5Backend==0 ){
    /* The tasks name the main database by the worker's alias. */
    sqlite3_log(SQLITE_MISUSE, "sqlite3_fts5_semi_fullsync needs background indexing on the connection");
    sqlite3_mutex_leave(db->mutex);
    return SQLITE_MISUSE;
  }
  for(pElem=sqliteHashFirst(&db->fts5RangeHash); pElem; pElem=sqliteHashNext(pElem)){
    Fts5SyncRange *pRange = (Fts5SyncRange*)sqliteHashData(pElem);
    Fts5SyncColumns *pCols = (Fts5SyncColumns*)sqlite3HashFind(&db->fts5ColHash, pRange->zFtsTable);
    char *zSql;
    char *zErr = 0;
    /* A range is stored before its column query runs, so a failed query leaves it without a column
       entry. Such a table is skipped and the others are still queued. */
    if( pCols==0 ){
      sqlite3_log(FTS5_LOG(28), "%s-%s cannot get fts col info, maybe there is a sqlite3_get_table "
                  "error when set lower bound", pRange->zSrcTable, pRange->zFtsTable);
      continue;
    }
    /* A table with no tracked insert is queued too; its bounds, such as rowid>=9223372036854775807
       and rowid<=0, select nothing. */
    zSql = fts5SyncRangeTask(pRange, pCols, db->pFts5Backend->zAlias);
    if( zSql==0 ){
      rc = SQLITE_NOMEM;
      break;
    }
    rc = fts5AsyncExecSql(db, zSql, &zErr);
    if( rc!=SQLITE_OK ){
      sqlite3_log(FTS5_LOG(rc), "sqlite3_fts5_semi_fullsync failed when exec %s, cause of %s", zSql, zErr);
    }
    sqlite3_free(zErr);
    sqlite3_free(zSql);
    if( rc!=SQLITE_OK ) break;
  }
  sqlite3_mutex_leave(db->mutex);
  return rc;
}

/* ---- Full sync ------------------------------------------------------------ */

/* Hands the connection's message to the caller, or drops it. */
static void fts5SyncErrMsg(sqlite3 *db, const char *zErr, char **pzErr){
  /* The first message is kept: a later failure does not overwrite one already set. The text comes
     from sqlite3_mprintf(), so the caller frees it with sqlite3_free(). */
  if( pzErr && *pzErr==0 ){
    *pzErr = sqlite3_mprintf("%s", zErr ? zErr : sqlite3_errmsg(db));
  }
}

/* One chunk's task: the caller's statement with a row-id range in place of
** its closing ";" (a statement without one keeps its last character). */
static char *fts5SyncChunkTask(const char *zSrc, const char *zTask, i64 iLower, i64 iUpper){
  int nTask = (int)strlen(zTask);
  /* Given "insert into f(rowid,a) select rowid,a from t;" and 101..200, the stored text ends in
     "from t where rowid>=101 and rowid<=200;". The caller's statement must therefore end where a
     where clause may follow. %w doubles any double quotes, since the text sits between them. */
  if( nTask>0 && zTask[nTask-1]==';' ) nTask--;
  return sqlite3_mprintf(
      "insert into sql_tbl_full_v1 values(\"%w\",\"%.*w where rowid>=%lld and rowid<=%lld;\", %lld, %lld);",
      zSrc, nTask, zTask, iLower, iUpper, iLower, iUpper);
}

int fts5ExecFullSync(sqlite3 *db, const char *zSrc, const char *zTask, int mode, char **pzErr){
  /* Inside the caller's transaction the sync's own begin, end and rollback
  ** would commit or discard the caller's work: a savepoint nests instead. */
  const char *zBegin = "begin;";
  const char *zEnd = "end;";
  const char *zRollback = "rollback;";
  i64 aRange[2] = {0, 0};
  char *zErr = 0;
  char *zSql;
  int bRow = 0;
  int mNull = 0;
  int nChunk = 0;
  i64 iStart;
  int rc;

  if( pzErr ) *pzErr = 0;
  if( db==0 || zSrc==0 || zTask==0 ) return SQLITE_MISUSE;

  /* Mode 2 queues the caller's statement unchanged as a single task with -1 for both bounds. It
     neither reads nor writes the mark in full_sync_info_v1. */
  if( mode==2 ){
    zSql = sqlite3_mprintf("insert into sql_tbl_full_v1 values(\"%w\",\"%w\", -1, -1);", zSrc, zTask);
    if( zSql==0 ){
      sqlite3_log(SQLITE_NOMEM, "fts5ExecFullSync exec failed, cause of no memory");
      return SQLITE_NOMEM;
    }
    rc = fts5AsyncExecSql(db, zSql, &zErr);
    if( rc!=SQLITE_OK ){
      sqlite3_log(rc, "fts5ExecFullSync error when exec %s, cause of %s", zSql, zErr);
      fts5SyncErrMsg(db, zErr, pzErr);
    }
    sqlite3_free(zErr);
    sqlite3_free(zSql);
    return rc;
  }

  zSql = sqlite3_mprintf("select * from full_sync_info_v1 where tblName = \"%w\";", zSrc);
  if( zSql==0 ){
    sqlite3_log(SQLITE_NOMEM, "fts5ExecFullSync exec failed, cause of no memory");
    return SQLITE_NOMEM;
  }
  {
    i64 aMark[2] = {0, 0};
    rc = fts5AsyncQueryInts(db, zSql, 2, aMark, &bRow, &mNull);
    if( rc!=SQLITE_OK ){
      sqlite3_log(FTS5_LOG(rc), "fts5ExecFullSync %s failed when generate full task, cause of %s",
                  zSql, sqlite3_errmsg(db));
      fts5SyncErrMsg(db, 0, pzErr);
      sqlite3_free(zSql);
      return rc;
    }
    sqlite3_free(zSql);
    /* A non-zero second column means this table's tasks were queued before, so the call ends here
       without queueing them twice. Mode 1 ignores the mark and queues them again. */
    if( bRow && !(mNull & 2) && aMark[1]!=0 && mode!=1 ) return SQLITE_OK;
  }

  zSql = sqlite3_mprintf("select min(rowid), max(rowid) from %s;", zSrc);
  if( zSql==0 ){
    sqlite3_log(SQLITE_NOMEM, "fts5ExecFullSync exec failed, cause of no memory");
    return SQLITE_NOMEM;
  }
  rc = fts5AsyncQueryInts(db, zSql, 2, aRange, &bRow, &mNull);
  if( rc!=SQLITE_OK ){
    sqlite3_log(FTS5_LOG(rc), "fts5ExecFullSync generate fullsync task failed when %s, cause of %s",
                zSql, sqlite3_errmsg(db));
    fts5SyncErrMsg(db, 0, pzErr);
    sqlite3_free(zSql);
    return rc;
  }
  sqlite3_free(zSql);

  /* min(rowid) over an empty table returns one row holding NULL, hence the null bit and not only
     bRow. There is nothing to queue, but the table is still marked as done. */
  if( !bRow || (mNull & 1) ){
    zSql = sqlite3_mprintf("replace into full_sync_info_v1(tblName, bFullSync) values(\"%w\", 1);", zSrc);
    if( zSql==0 ) return SQLITE_NOMEM;
    rc = fts5AsyncExecSql(db, zSql, &zErr);
    if( rc!=SQLITE_OK ){
      sqlite3_log(FTS5_LOG(rc), bRow ? "fts5ExecFullSync %s failed on empty table %s, cause of %s"
                                     : "fts5ExecFullSync %s failed on empty-table %s, cause of %s",
                  zSql, zSrc, zErr);
      fts5SyncErrMsg(db, zErr, pzErr);
    }
    sqlite3_free(zErr);
    sqlite3_free(zSql);
    return rc;
  }

  if( !sqlite3_get_autocommit(db) ){
    zBegin = "savepoint fts5_fullsync;";
    zEnd = "release fts5_fullsync;";
    /* "rollback to" undoes the work but leaves the savepoint open; the release after it closes it,
       so the caller's transaction is left as it was before. */
    zRollback = "rollback to fts5_fullsync; release fts5_fullsync;";
  }
  /* The chunk tasks and the mark belong to one unit: if queueing stops halfway, the rollback
     removes the chunks already inserted and no mark remains, so the next call starts over. */
  fts5AsyncExecSql(db, zBegin, 0);
  /* Chunks cover spans of row ids, not numbers of rows. Ids 1 to 250 give 1..100, 101..200 and
     201..250, while a table holding only rows 1 and 1000000 still gets 10000 tasks. */
  for(iStart=aRange[0]; rc==SQLITE_OK && iStart<=aRange[1]; iStart+=FTS5_SYNC_CHUNK){
    /* The distance to the maximum is compared first, so that iStart+99 is not formed near the
       largest 64-bit id. With a maximum of 250 and iStart 201, the distance 49 is below 99 and the
       chunk ends at 250. */
    i64 iEnd = (aRange[1] - iStart >= FTS5_SYNC_CHUNK-1) ? iStart + FTS5_SYNC_CHUNK-1 : aRange[1];
    zSql = fts5SyncChunkTask(zSrc, zTask, iStart, iEnd);
    if( zSql==0 ){
      rc = SQLITE_NOMEM;
      sqlite3_log(SQLITE_NOMEM, "fts5ExecFullSync exec failed, cause of no memory");
      break;
    }
    rc = fts5AsyncExecSql(db, zSql, &zErr);
    if( rc!=SQLITE_OK ){
      sqlite3_log(FTS5_LOG(rc), "generate fullsync task failed when %s, cause of %s", zSql, zErr);
      fts5SyncErrMsg(db, zErr, pzErr);
    }
    sqlite3_free(zErr);
    zErr = 0;
    sqlite3_free(zSql);
    nChunk++;
    /* Leaves before the loop adds 100 again, which would overflow when the last row id is close to
       the largest 64-bit value. */
    if( iEnd==aRange[1] ) break;
  }
  if( rc==SQLITE_OK ){
    zSql = sqlite3_mprintf("replace into full_sync_info_v1(tblName, bFullSync) values(\"%w\", 1);", zSrc);
    rc = zSql ? fts5AsyncExecSql(db, zSql, &zErr) : SQLITE_NOMEM;
    if( rc!=SQLITE_OK ){
      sqlite3_log(FTS5_LOG(rc), "fts5ExecFullSync %s failed on table %s, cause of %s", zSql, zSrc, zErr);
      fts5SyncErrMsg(db, zErr, pzErr);
    }
    sqlite3_free(zErr);
    sqlite3_free(zSql);
  }
  if( rc!=SQLITE_OK ){
    fts5AsyncExecSql(db, zRollback, 0);
    return rc;
  }
  fts5AsyncExecSql(db, zEnd, 0);

  /* The count adds up over calls and connections, since the manager is global. Calls that were
     rolled back have returned above and add nothing. Reaching FTS5_PRUNE_EVERY runs
     fts5ClearFullTask() and starts the count again from 0. */
  g_FTS5_Async_Mgr.fullChunkCount += nChunk;
  if( g_FTS5_Async_Mgr.fullChunkCount>FTS5_PRUNE_EVERY-1 ){
    fts5ClearFullTask(db);
    g_FTS5_Async_Mgr.fullChunkCount = 0;
  }
  return SQLITE_OK;
}

int sqlite3_fts5_exec_fullsync(sqlite3 *db, const char *zSrc, const char *zTask, int mode,
                               char **pzErr){
  return fts5ExecFullSync(db, zSrc, zTask, mode, pzErr);
}
