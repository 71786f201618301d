/*
** Background full-text indexing.
**
** On a connection with background indexing on, a write to an FTS5 table does
** not touch the index: it stores, in the writer's own transaction, a task (a
** "replace into main.<table>" statement with the row as literals) in the main
** database's sql_tbl_delta_v1. One worker thread per main database file
** keeps a connection to the full-text database, attaches the main database,
** and executes the committed tasks in row-id order, recording its position
** in sql_tbl_pos_v1 with each batch.
**
** This file is compiled inside the engine's translation unit (see
** sqlite3_engine.c): it works on the connection record and on FTS5's table
** and configuration records.
*/
#include "sqlite/fts/sqlite3_fts5_ext.h"
#include "sqlite/fts/fts5_async_testing.h"

#include <math.h>
#include <pthread.h>

#define FTS5_WORKER_STARTING 0
#define FTS5_WORKER_RUNNING  1
#define FTS5_WORKER_STOPPED  2

#define FTS5_DELTA_BATCH   400
#define FTS5_FULL_BATCH    10
#define FTS5_PRUNE_EVERY   50      /* writes (or full-sync chunks) between prunings */
#define FTS5_PRUNE_BACKLOG 9999    /* executed tasks kept before pruning */
#define FTS5_PRUNE_KEEP    10      /* executed tasks kept by a pruning */
#define FTS5_TASK_STACK    2048    /* task buffers up to this size live on the stack */
#define FTS5_TASK_MARGIN   128
#define FTS5_TASK_REAL_MAX 400     /* the longest real item: 18 powers of two behind the significand */
#define FTS5_TASK_NUL      "'||char(0)||'"  /* a NUL inside a text literal */
#define FTS5_TABLE_NAME_MAX 999    /* bytes of a full-sync table name remembered */
#define FTS5_SLICE_MS      50

/* Codes of the error log: a result code, or a number, shifted left by 24. */
#define FTS5_LOG(n) ((n)<<24)

typedef struct Fts5AsyncBackend Fts5AsyncBackend;
struct Fts5AsyncBackend {
  char *zMainFile;          /* the list is searched by this name */
  char *zFtsFile;
  sqlite3 *pFtsDb;          /* opened by start, used and closed by the worker */
  Fts5AsyncBackend *pNext;
  int nRef;                 /* connections sharing it; 0 tells the worker to stop */
  pthread_t worker;
  char *zKey;               /* NUL-terminated copy, or none */
  int nKey;
  char *zAlias;
  int nAlias;
  int eState;               /* FTS5_WORKER_* */
  int rcWorker;             /* why the worker stopped before running */
};

Fts5AsyncMgr g_FTS5_Async_Mgr = {0, 0, 0, 0};

/* Test controls (fts5_async_testing.h). */
static int fts5AsyncPauseMs = 1000;
static Fts5AsyncBatchObserver fts5AsyncObserver = 0;
static void *fts5AsyncObserverArg = 0;
static int fts5AsyncFailThreadCreate = 0;

void sqlite3_fts5_async_test_set_pause(int ms){
  __atomic_store_n(&fts5AsyncPauseMs, ms>0 ? ms : 1000, __ATOMIC_RELAXED);
}
void sqlite3_fts5_async_test_set_observer(Fts5AsyncBatchObserver x, void *pArg){
  fts5AsyncObserverArg = pArg;
  __atomic_store_n(&fts5AsyncObserver, x, __ATOMIC_RELEASE);
}
void sqlite3_fts5_async_test_fail_thread_create(int bFail){
  __atomic_store_n(&fts5AsyncFailThreadCreate, bFail, __ATOMIC_RELAXED);
}

/* The worker reads these without the list mutex. */
static int fts5AsyncRefs(Fts5AsyncBackend *p){
  return __atomic_load_n(&p->nRef, __ATOMIC_ACQUIRE);
}
static int fts5AsyncState(Fts5AsyncBackend *p){
  return __atomic_load_n(&p->eState, __ATOMIC_ACQUIRE);
}
static void fts5AsyncSetState(Fts5AsyncBackend *p, int eState){
  __atomic_store_n(&p->eState, eState, __ATOMIC_RELEASE);
}

static sqlite3_mutex *fts5AsyncListMutex(void){
  /* The same static mutex on every call; none without core mutexes. */
  g_FTS5_Async_Mgr.pMutex = sqlite3MutexAlloc(SQLITE_MUTEX_STATIC_FTS5ASYNC);
  return g_FTS5_Async_Mgr.pMutex;
}

static char *fts5AsyncCopy(const char *z, int n){
  char *zCopy = (char*)sqlite3_malloc64((sqlite3_uint64)n + 1);
  if( zCopy ){
    memcpy(zCopy, z, n);
    zCopy[n] = 0;
  }
  return zCopy;
}

/* sqlite3_exec with the results 0 and 101 as success. */
static int fts5AsyncExecSql(sqlite3 *db, const char *zSql, char **pzErr){
  int rc = sqlite3_exec(db, zSql, 0, 0, pzErr);
  return rc==SQLITE_DONE ? SQLITE_OK : rc;
}

/* Reads up to nCol integers of the first row of zSql. *pbRow says whether a
** row came back; aOut[i] is left alone for a NULL column (*pmNull gets its
** bit). */
static int fts5AsyncQueryInts(sqlite3 *db, const char *zSql, int nCol, i64 *aOut,
                              int *pbRow, int *pmNull){
  sqlite3_stmt *pStmt = 0;
  int rc = sqlite3_prepare_v2(db, zSql, -1, &pStmt, 0);
  *pbRow = 0;
  if( pmNull ) *pmNull = 0;
  if( rc==SQLITE_OK ){
    rc = sqlite3_step(pStmt);
    if( rc==SQLITE_ROW ){
      int i;
      *pbRow = 1;
      for(i=0; i<nCol && i<sqlite3_column_count(pStmt); i++){
        if( sqlite3_column_type(pStmt, i)==SQLITE_NULL ){
          if( pmNull ) *pmNull |= (1<<i);
        }else{
          aOut[i] = sqlite3_column_int64(pStmt, i);
        }
      }
      rc = SQLITE_OK;
    }else if( rc==SQLITE_DONE ){
      rc = SQLITE_OK;
    }
  }
  if( rc!=SQLITE_OK ){
    /* Keep the connection's message for the caller's log line. */
    sqlite3_finalize(pStmt);
    return rc;
  }
  return sqlite3_finalize(pStmt);
}

static void fts5AsyncPause(Fts5AsyncBackend *p, int ms){
  while( ms>0 && fts5AsyncRefs(p)!=0 ){
    int slice = ms<FTS5_SLICE_MS ? ms : FTS5_SLICE_MS;
    sqlite3_sleep(slice);
    ms -= slice;
  }
}

static void fts5AsyncFreeBackend(Fts5AsyncBackend *p){
  if( p ){
    sqlite3_free(p->zMainFile);
    sqlite3_free(p->zFtsFile);
    sqlite3_free(p->zKey);
    sqlite3_free(p->zAlias);
    sqlite3_free(p);
  }
}

/* Unlinks p from the list; 0 when it was not there. Caller holds the mutex. */
static int fts5AsyncUnlink(Fts5AsyncBackend *p){
  Fts5AsyncBackend **pp = &g_FTS5_Async_Mgr.pHead;
  while( *pp && *pp!=p ) pp = &(*pp)->pNext;
  if( *pp==0 ) return 0;
  *pp = p->pNext;
  p->pNext = 0;
  return 1;
}

/* ---- Start ---------------------------------------------------------------- */

static const char *const azFts5AsyncMainSetup[] = {
  "PRAGMA journal_mode=WAL;",
  "PRAGMA recursive_triggers=on;",
  "create table IF not exists full_sync_info_v1(tblName text primary key, bFullSync interger);",
  "create table if not exists sql_tbl_delta_v1(tblName text, sql_task text, fts_rowid INTEGER);",
  "create table if not exists sql_tbl_full_v1(tblName text, sql_task text, "
      "biz_rowid_lower INTEGER, biz_rowid_upper INTEGER);",
};

static const char *const azFts5AsyncFtsSetup[] = {
  "PRAGMA journal_mode=WAL;",
  "create table if not exists sql_tbl_pos_v1(nextFullSyncRowID interger, nextDeltaSyncRowID interger);",
  "insert into sql_tbl_pos_v1(rowid, nextFullSyncRowID, nextDeltaSyncRowID) values(1,1,1);",
};

static int fts5AsyncOpenFtsDb(Fts5AsyncBackend *p, sqlite3 **ppDb){
  int rc = sqlite3_open_v2(p->zFtsFile, ppDb,
      SQLITE_OPEN_READWRITE|SQLITE_OPEN_CREATE|SQLITE_OPEN_FULLMUTEX, 0);
  if( rc!=SQLITE_OK ){
    sqlite3_close(*ppDb);
    *ppDb = 0;
  }
  return rc;
}

/* Builds the descriptor and prepares both databases (start steps 3 to 5). */
static int fts5AsyncBuild(sqlite3 *db, const Fts5AsyncParam *pParam, Fts5AsyncBackend **pp){
  Fts5AsyncBackend *p;
  char *zErr = 0;
  int rc = SQLITE_OK;
  int i;

  *pp = 0;
  for(i=0; i<(int)ArraySize(azFts5AsyncMainSetup); i++){
    rc = fts5AsyncExecSql(db, azFts5AsyncMainSetup[i], &zErr);
    if( rc!=SQLITE_OK ){
      sqlite3_log(rc, "fts5asyncinit err when exec %s, cause of %s", azFts5AsyncMainSetup[i], zErr);
      sqlite3_free(zErr);
      return rc;
    }
  }

  p = (Fts5AsyncBackend*)sqlite3_malloc(sizeof(Fts5AsyncBackend));
  if( p==0 ){
    sqlite3_log(SQLITE_NOMEM, "fts5asyncinit cannot alloc mem(%d)", (int)sizeof(Fts5AsyncBackend));
    return SQLITE_NOMEM;
  }
  memset(p, 0, sizeof(*p));
  p->zMainFile = fts5AsyncCopy(db->zFts5FileName, (int)strlen(db->zFts5FileName));
  p->zFtsFile = fts5AsyncCopy(pParam->ftsDbPath, pParam->ftsDbPathLen);
  if( p->zMainFile==0 || p->zFtsFile==0 ){
    sqlite3_log(SQLITE_NOMEM, "fts5asyncinit cannot alloc mem(%d)", pParam->ftsDbPathLen+1);
    fts5AsyncFreeBackend(p);
    return SQLITE_NOMEM;
  }

  rc = fts5AsyncOpenFtsDb(p, &p->pFtsDb);
  if( rc!=SQLITE_OK ){
    sqlite3_log(rc, "fts5asyncinit err when open ftsdb");
    fts5AsyncFreeBackend(p);
    return rc;
  }
  if( pParam->key && pParam->keyLen>0 ){
    rc = sqlite3_key(p->pFtsDb, pParam->key, pParam->keyLen);
    if( rc!=SQLITE_OK ){
      sqlite3_log(rc, "fts5asyncinit err when set key");
      goto build_failed;
    }
  }
  for(i=0; i<(int)ArraySize(azFts5AsyncFtsSetup); i++){
    rc = fts5AsyncExecSql(p->pFtsDb, azFts5AsyncFtsSetup[i], &zErr);
    if( rc==SQLITE_CONSTRAINT && i==(int)ArraySize(azFts5AsyncFtsSetup)-1 ){
      rc = SQLITE_OK;             /* the position row is there already */
    }
    if( rc!=SQLITE_OK ){
      sqlite3_log(rc, "fts5asyncinit exec %s error, cause of %s", azFts5AsyncFtsSetup[i], zErr);
      goto build_failed;
    }
    sqlite3_free(zErr);
    zErr = 0;
  }

  p->nRef = 1;
  if( pParam->key && pParam->keyLen>0 ){
    p->zKey = fts5AsyncCopy(pParam->key, pParam->keyLen);
    if( p->zKey==0 ){
      rc = SQLITE_NOMEM;
      sqlite3_log(rc, "fts5asyncinit err when malloc(%d)", pParam->keyLen+1);
      goto build_failed;
    }
    p->nKey = pParam->keyLen;
  }
  p->zAlias = fts5AsyncCopy(pParam->alias, pParam->aliasLen);
  if( p->zAlias==0 ){
    rc = SQLITE_NOMEM;
    sqlite3_log(rc, "fts5asyncinit err when malloc desc->alias %.*s\t%d",
                pParam->aliasLen, pParam->alias, pParam->aliasLen+1);
    goto build_failed;
  }
  p->nAlias = pParam->aliasLen;
  *pp = p;
  return SQLITE_OK;

build_failed:
  sqlite3_free(zErr);
  sqlite3_close(p->pFtsDb);
  fts5AsyncFreeBackend(p);
  return rc;
}

int fts5asyncinit(sqlite3 *db, const Fts5AsyncParam *pParam){
  sqlite3_mutex *pMutex;
  Fts5AsyncBackend *p;
  int rc;

  if( db==0 || pParam==0
   || pParam->alias==0 || pParam->aliasLen<=0
   || pParam->ftsDbPath==0 || pParam->ftsDbPathLen<=0
   || db->zFts5FileName==0
  ){
    sqlite3_log(SQLITE_ERROR, "fts5asyncinit invalid input params");
    return SQLITE_ERROR;
  }

  sqlite3_mutex_enter(db->mutex);
  pMutex = fts5AsyncListMutex();
  sqlite3_mutex_enter(pMutex);

  /* A second start on the same connection must not take a second share:
  ** its one release would leave the worker running for good. */
  if( db->pFts5Backend ){
    db->fts5AsyncFlags |= SQLITE_FTS5_ASYNC_ON;
    sqlite3_mutex_leave(pMutex);
    sqlite3_mutex_leave(db->mutex);
    return SQLITE_OK;
  }
  for(p=g_FTS5_Async_Mgr.pHead; p; p=p->pNext){
    if( strcmp(p->zMainFile, db->zFts5FileName)==0 ){
      __atomic_add_fetch(&p->nRef, 1, __ATOMIC_ACQ_REL);
      db->pFts5Backend = p;
      db->fts5AsyncFlags |= SQLITE_FTS5_ASYNC_ON;
      sqlite3_mutex_leave(pMutex);
      sqlite3_mutex_leave(db->mutex);
      return SQLITE_OK;
    }
  }

  rc = fts5AsyncBuild(db, pParam, &p);
  if( rc!=SQLITE_OK ){
    sqlite3_mutex_leave(pMutex);
    sqlite3_mutex_leave(db->mutex);
    return rc;
  }
  p->pNext = g_FTS5_Async_Mgr.pHead;
  g_FTS5_Async_Mgr.pHead = p;
  db->pFts5Backend = p;
  g_FTS5_Async_Mgr.writeCount = 0;
  g_FTS5_Async_Mgr.fullChunkCount = 0;

  /* The worker runs on a thread of its own or not at all: run here, it
  ** would never return while this connection holds its share. */
  if( __atomic_load_n(&fts5AsyncFailThreadCreate, __ATOMIC_RELAXED)
   || pthread_create(&p->worker, 0, fts5AsyncExec, p)!=0
  ){
    sqlite3_log(SQLITE_ERROR, "fts5asyncinit cannot start the worker thread");
    fts5AsyncUnlink(p);
    db->pFts5Backend = 0;
    sqlite3_close(p->pFtsDb);
    fts5AsyncFreeBackend(p);
    sqlite3_mutex_leave(pMutex);
    sqlite3_mutex_leave(db->mutex);
    return SQLITE_ERROR;
  }
  while( fts5AsyncState(p)==FTS5_WORKER_STARTING ){
    sqlite3_sleep(2);
  }

  /* A worker that could not reach the main database is not kept: later
  ** starts for the file would share it and nothing would be indexed. */
  if( fts5AsyncState(p)==FTS5_WORKER_STOPPED ){
    rc = p->rcWorker ? p->rcWorker : SQLITE_ERROR;
    pthread_join(p->worker, 0);
    fts5AsyncUnlink(p);
    db->pFts5Backend = 0;
    fts5AsyncFreeBackend(p);
    sqlite3_mutex_leave(pMutex);
    sqlite3_mutex_leave(db->mutex);
    return rc;
  }

  db->fts5AsyncFlags |= SQLITE_FTS5_ASYNC_ON;
  sqlite3_mutex_leave(pMutex);
  sqlite3_mutex_leave(db->mutex);
  return SQLITE_OK;
}

int sqlite3_fts5_async_init(sqlite3 *db, const Fts5AsyncParam *pParam){
  return fts5asyncinit(db, pParam);
}

/* ---- Release -------------------------------------------------------------- */

void freeBackendDesc(sqlite3 *db){
  Fts5AsyncBackend *p;
  sqlite3_mutex *pMutex;

  if( db==0 || db->pFts5Backend==0 ) return;
  sqlite3_mutex_enter(db->mutex);
  p = db->pFts5Backend;
  if( p==0 ){
    sqlite3_mutex_leave(db->mutex);
    return;
  }
  pMutex = fts5AsyncListMutex();
  sqlite3_mutex_enter(pMutex);
  if( p->nRef>1 ){
    __atomic_sub_fetch(&p->nRef, 1, __ATOMIC_ACQ_REL);
    db->pFts5Backend = 0;
    sqlite3_mutex_leave(pMutex);
    sqlite3_mutex_leave(db->mutex);
    return;
  }

  if( !fts5AsyncUnlink(p) ){
    sqlite3_log(SQLITE_ERROR, "close db failed, cause of backend desc list broken");
  }
  __atomic_store_n(&p->nRef, 0, __ATOMIC_RELEASE);
  /* The worker notices within one pause slice (or after its running batch)
  ** and closes the full-text connection on its way out. */
  while( fts5AsyncState(p)!=FTS5_WORKER_STOPPED ){
    sqlite3_sleep(10);
  }
  pthread_join(p->worker, 0);
  fts5AsyncFreeBackend(p);
  db->pFts5Backend = 0;
  sqlite3_mutex_leave(pMutex);
  sqlite3_mutex_leave(db->mutex);
}

int sqlite3_fts5_async_unload(sqlite3 *db){
  freeBackendDesc(db);
  return SQLITE_OK;
}

static void fts5SyncClearTables(sqlite3 *db);

/* Called by the engine when it finally frees a connection (db->mutex held). */
void sqlite3Fts5AsyncConnectionClosed(sqlite3 *db){
  freeBackendDesc(db);
  fts5SyncClearTables(db);
  sqlite3_free(db->zFts5FileName);
  db->zFts5FileName = 0;
}

/* ---- Delta tasks ---------------------------------------------------------- */

void sqlite3IntToHexChar(const unsigned char *aIn, int n, char *zOut){
  static const char aHex[] = "0123456789ABCDEF";
  int i;
  for(i=0; i<n; i++){
    zOut[2*i] = aHex[aIn[i]>>4];
    zOut[2*i+1] = aHex[aIn[i]&0x0F];
  }
}

int getColNameLength(const char *zTab, char **azCol, int nCol){
  int n = 2*(int)strlen(zTab);
  int i;
  for(i=0; i<nCol; i++) n += (int)strlen(azCol[i]) + 2;
  return n;
}

/* The longest item a value can give, its comma included. */
int getColValueLength(sqlite3_value *pVal){
  switch( sqlite3_value_type(pVal) ){
    case SQLITE_INTEGER: return 21;
    case SQLITE_FLOAT:   return FTS5_TASK_REAL_MAX;
    case SQLITE_TEXT: {
      const char *zText = (const char*)sqlite3_value_text(pVal);
      int n = sqlite3_value_bytes(pVal);
      int nNul = 0;
      const char *zNul = zText;
      while( zNul && (zNul = memchr(zNul, 0, n - (int)(zNul - zText)))!=0 ){
        nNul++;
        zNul++;
      }
      return 2*n + 3 + nNul*((int)sizeof(FTS5_TASK_NUL) - 1);
    }
    case SQLITE_BLOB:    return 2*sqlite3_value_bytes(pVal) + 4;
    default:             return 5;
  }
}

static char *fts5TaskPut(char *z, const char *zText){
  int n = (int)strlen(zText);
  memcpy(z, zText, n);
  return z + n;
}

/* A real as an item that the engine reads back to the same bits. "%!.17g"
** (every digit, and a real stays a real: "1.0") where the engine's own
** reading of that text gives the value back; otherwise, since that reading
** can be one unit in the last place off, the exact product of the
** significand and powers of two, "(M.0*2^a)" or "(M.0/2^a/2^b)" with each
** power an integer of at most 2^62. The infinities are 9e999 and -9e999,
** zero keeps its sign; a NaN, which the engine keeps as NULL, is NULL. */
static char *fts5TaskPutReal(char *z, double r){
  double rBack = 0.0;
  i64 iMant;
  int iExp;
  int n;
  if( sqlite3IsNaN(r) ) return fts5TaskPut(z, "NULL,");
  if( r-r!=0.0 ) return fts5TaskPut(z, r>0 ? "9e999," : "-9e999,");
  if( r==0.0 ) return fts5TaskPut(z, signbit(r) ? "-0.0," : "0.0,");

  sqlite3_snprintf(33, z, "%!.17g", r);
  n = (int)strlen(z);
  /* The parser reads "-x" as the negation of x. */
  if( z[0]=='-' ){
    sqlite3AtoF(z+1, &rBack, n-1, SQLITE_UTF8);
    rBack = -rBack;
  }else{
    sqlite3AtoF(z, &rBack, n, SQLITE_UTF8);
  }
  if( memcmp(&rBack, &r, sizeof(r))==0 ){
    z[n] = ',';
    return z + n + 1;
  }

  iMant = (i64)ldexp(frexp(r, &iExp), 53);     /* exact: |iMant| < 2^53 */
  iExp -= 53;
  while( (iMant & 1)==0 ){
    iMant /= 2;
    iExp++;
  }
  sqlite3_snprintf(24, z, "(%lld.0", iMant);
  z += strlen(z);
  /* Each step is exact: the intermediate values lie between the significand
  ** and the result, so they have room for its bits. */
  while( iExp!=0 ){
    int k = iExp>0 ? (iExp>62 ? 62 : iExp) : (iExp<-62 ? 62 : -iExp);
    sqlite3_snprintf(24, z, "%c%lld", iExp>0 ? '*' : '/', (i64)1<<k);
    z += strlen(z);
    iExp += iExp>0 ? -k : k;
  }
  return fts5TaskPut(z, "),");
}

/* One value as a literal of the inner statement, followed by a comma. The
** inner statement sits inside a double-quoted literal of the queuing insert:
** single quotes are doubled for the inner literal, double quotes for the
** outer one. */
static char *fts5TaskPutValue(char *z, sqlite3_value *pVal){
  switch( sqlite3_value_type(pVal) ){
    case SQLITE_INTEGER:
      sqlite3_snprintf(22, z, "%lld,", sqlite3_value_int64(pVal));
      return z + strlen(z);
    case SQLITE_FLOAT:
      return fts5TaskPutReal(z, sqlite3_value_double(pVal));
    case SQLITE_TEXT: {
      const char *zText = (const char*)sqlite3_value_text(pVal);
      int n = sqlite3_value_bytes(pVal);
      int i;
      *z++ = '\'';
      for(i=0; i<n; i++){
        if( zText[i]==0 ){
          /* A NUL would end the statement's text: splice it in. */
          z = fts5TaskPut(z, FTS5_TASK_NUL);
          continue;
        }
        if( zText[i]=='\'' || zText[i]=='"' ) *z++ = zText[i];
        *z++ = zText[i];
      }
      *z++ = '\'';
      *z++ = ',';
      return z;
    }
    case SQLITE_BLOB: {
      int n = sqlite3_value_bytes(pVal);
      *z++ = 'x';
      *z++ = '\'';
      if( n>0 ) sqlite3IntToHexChar((const unsigned char*)sqlite3_value_blob(pVal), n, z);
      z += 2*n;
      *z++ = '\'';
      *z++ = ',';
      return z;
    }
    default:
      return fts5TaskPut(z, "NULL,");
  }
}

int buildFts5QueryTask(char *zOut, const char *zTab, char **azCol, int nCol,
                       sqlite3_value **apVal){
  char *z = zOut;
  int i;
  z = fts5TaskPut(z, "insert into sql_tbl_delta_v1 values(\"");
  z = fts5TaskPut(z, zTab);
  z = fts5TaskPut(z, "\", \"replace into main.");
  z = fts5TaskPut(z, zTab);
  z = fts5TaskPut(z, "(rowid");
  for(i=0; i<nCol; i++){
    z = fts5TaskPut(z, ", ");
    z = fts5TaskPut(z, azCol[i]);
  }
  z = fts5TaskPut(z, ") values(");
  for(i=0; i<=nCol; i++){
    z = fts5TaskPutValue(z, apVal[i]);
  }
  z--;                                  /* the last comma */
  z = fts5TaskPut(z, ");\", ");
  if( sqlite3_value_type(apVal[0])==SQLITE_INTEGER ){
    sqlite3_snprintf(22, z, "%lld", sqlite3_value_int64(apVal[0]));
    z += strlen(z);
  }else{
    z = fts5TaskPut(z, "NULL");         /* the full-text database picks the row id */
  }
  z = fts5TaskPut(z, ");");
  *z = 0;
  return (int)(z - zOut);
}

int fts5UpdateMethod_async(sqlite3_vtab *pVtab, int nArg, sqlite3_value **apVal,
                           sqlite_int64 *pRowid){
  Fts5Table *pTab = (Fts5Table*)pVtab;
  Fts5Config *pConfig = pTab->pConfig;
  sqlite3 *db = pConfig->db;
  char aStack[FTS5_TASK_STACK];
  char *zTask = aStack;
  char *zErr = 0;
  sqlite3_int64 nTask;
  int eType0;
  int rc;
  int i;

  fts5TripCursors(pTab);
  *pRowid = 0;

  eType0 = sqlite3_value_type(apVal[0]);
  if( eType0==SQLITE_NULL
   && sqlite3_value_type(apVal[2+pConfig->nCol])!=SQLITE_NULL
  ){
    const char *zCmd = (const char*)sqlite3_value_text(apVal[2+pConfig->nCol]);
    if( pConfig->eContent==FTS5_CONTENT_NORMAL
     || zCmd==0 || sqlite3_stricmp("delete", zCmd)!=0
    ){
      sqlite3_log(FTS5_LOG(28), "fts5SpecialInsert_async currently not support!");
    }
    return SQLITE_FTS5_ASYNC_DONE;
  }
  if( eType0==SQLITE_INTEGER && fts5IsContentless(pTab) ){
    pTab->base.zErrMsg = sqlite3_mprintf(
        "cannot %s contentless fts5 table: %s",
        (nArg>1 ? "UPDATE" : "DELETE from"), pConfig->zName
    );
    return SQLITE_ERROR;
  }
  if( nArg==1 ){
    sqlite3_log(FTS5_LOG(1), "fts5UpdateMethod_async will not support delete ops on fts tbl, "
        "maybe you need replace intead of delete");
    return SQLITE_FTS5_ASYNC_DONE;
  }

  /* An update that moves the row id queues the row under its new id only. */
  nTask = FTS5_TASK_MARGIN + getColNameLength(pConfig->zName, pConfig->azCol, pConfig->nCol)
        + getColValueLength(apVal[1]) + 21;
  for(i=0; i<pConfig->nCol; i++) nTask += getColValueLength(apVal[2+i]);
  if( nTask>FTS5_TASK_STACK ){
    zTask = (char*)sqlite3_malloc64(nTask);
    if( zTask==0 ){
      sqlite3_log(SQLITE_NOMEM, "fts5UpdateMethod_async malloc pRplc_Task error %d", (int)nTask);
      return SQLITE_NOMEM;
    }
  }
  buildFts5QueryTask(zTask, pConfig->zName, pConfig->azCol, pConfig->nCol, &apVal[1]);
  rc = fts5AsyncExecSql(db, zTask, &zErr);
  if( zTask!=aStack ) sqlite3_free(zTask);
  if( rc!=SQLITE_OK ){
    sqlite3_log(rc, "fts5UpdateMethod_async exec pRplc_Task error: %s", zErr);
    pTab->base.zErrMsg = zErr;
    return rc;
  }

  if( ++g_FTS5_Async_Mgr.writeCount>FTS5_PRUNE_EVERY-1 ){
    fts5ClearDeltaTask(db);
    g_FTS5_Async_Mgr.writeCount = 0;
  }
  return SQLITE_FTS5_ASYNC_DONE;
}

/* ---- Pruning -------------------------------------------------------------- */

/* Deletes executed tasks of one task table, but the last ten, once more than
** 9,999 of them have piled up. */
static int fts5ClearTask(sqlite3 *db, int bFull){
  const char *zTable = bFull ? "sql_tbl_full_v1" : "sql_tbl_delta_v1";
  const char *zPos = bFull ? "nextFullSyncRowID" : "nextDeltaSyncRowID";
  const char *zWhat = bFull ? "clear full task" : "clear delta task";
  Fts5AsyncBackend *p = db->pFts5Backend;
  sqlite3 *pFts;
  sqlite3 *pOwn = 0;
  i64 aRange[2] = {0, 0};
  i64 iPos = 0;
  int bRow = 0;
  int mNull = 0;
  char *zSql;
  int rc;

  if( p==0 ) return SQLITE_OK;
  zSql = sqlite3_mprintf("select min(rowid), max(rowid) from %s;", zTable);
  if( zSql==0 ) return SQLITE_NOMEM;
  rc = fts5AsyncQueryInts(db, zSql, 2, aRange, &bRow, &mNull);
  if( rc!=SQLITE_OK ){
    sqlite3_log(rc, "%s err when exec %s, cause of %s", zWhat, zSql, sqlite3_errmsg(db));
    sqlite3_free(zSql);
    return rc;
  }
  sqlite3_free(zSql);
  if( !bRow || (mNull & 1) ) return SQLITE_OK;

  pFts = p->pFtsDb;
  if( pFts==0 ){
    rc = fts5AsyncOpenFtsDb(p, &pOwn);
    if( rc==SQLITE_OK && p->zKey ) rc = sqlite3_key(pOwn, p->zKey, p->nKey);
    if( rc!=SQLITE_OK ){
      sqlite3_log(rc, "%s err when open db2 %s", zWhat, p->zFtsFile);
      sqlite3_close(pOwn);
      return rc;
    }
    pFts = pOwn;
  }
  zSql = sqlite3_mprintf("select %s from sql_tbl_pos_v1 where rowid=1;", zPos);
  if( zSql==0 ){
    sqlite3_close(pOwn);
    return SQLITE_NOMEM;
  }
  rc = fts5AsyncQueryInts(pFts, zSql, 1, &iPos, &bRow, &mNull);
  sqlite3_free(zSql);
  sqlite3_close(pOwn);
  if( rc!=SQLITE_OK || !bRow || mNull ) return SQLITE_OK;

  if( iPos - aRange[0] > FTS5_PRUNE_BACKLOG ){
    char *zErr = 0;
    zSql = sqlite3_mprintf("delete from %s where rowid>=%lld and rowid<%lld;",
                           zTable, aRange[0], iPos - FTS5_PRUNE_KEEP);
    if( zSql==0 ) return SQLITE_NOMEM;
    rc = fts5AsyncExecSql(db, zSql, &zErr);
    if( rc!=SQLITE_OK ){
      sqlite3_log(rc, "%s err when exec %s, cause of %s", zWhat, zSql, zErr);
    }
    sqlite3_free(zErr);
    sqlite3_free(zSql);
  }
  return rc;
}

int fts5ClearDeltaTask(sqlite3 *db){ return fts5ClearTask(db, 0); }
int fts5ClearFullTask(sqlite3 *db){ return fts5ClearTask(db, 1); }

/* ---- Worker --------------------------------------------------------------- */

typedef struct Fts5AsyncPos Fts5AsyncPos;
struct Fts5AsyncPos {
  i64 iFull;                /* next full task to execute */
  i64 iDelta;               /* next delta task to execute */
};

static int fts5AsyncReadPos(sqlite3 *pDb, Fts5AsyncPos *pPos){
  i64 a[3] = {0, 1, 1};
  int bRow = 0;
  int rc = fts5AsyncQueryInts(pDb,
      "select rowid, nextFullSyncRowID, nextDeltaSyncRowID from sql_tbl_pos_v1 where rowid=1;",
      3, a, &bRow, 0);
  if( rc==SQLITE_OK && !bRow ) rc = SQLITE_NOTFOUND;
  if( rc==SQLITE_OK ){
    pPos->iFull = a[1];
    pPos->iDelta = a[2];
  }
  return rc;
}

/* ATTACH with the values bound: the key never appears in SQL text (nor in
** any log line), and quotes in names or key cannot break the statement. */
static int fts5AsyncAttach(Fts5AsyncBackend *p, sqlite3 *pDb){
  sqlite3_stmt *pStmt = 0;
  const char *zSql = (p->zKey && p->nKey!=0) ? "attach database ?1 as ?2 key ?3;"
                                             : "attach database ?1 as ?2;";
  int rc = sqlite3_prepare_v2(pDb, zSql, -1, &pStmt, 0);
  if( rc==SQLITE_OK ){
    sqlite3_bind_text(pStmt, 1, p->zMainFile, -1, SQLITE_STATIC);
    sqlite3_bind_text(pStmt, 2, p->zAlias, p->nAlias, SQLITE_STATIC);
    if( p->zKey && p->nKey!=0 ) sqlite3_bind_blob(pStmt, 3, p->zKey, p->nKey, SQLITE_STATIC);
    rc = sqlite3_step(pStmt);
    if( rc==SQLITE_DONE ) rc = SQLITE_OK;
    if( rc!=SQLITE_OK ){
      /* sqlite3_finalize keeps the step's message on the connection. */
      sqlite3_finalize(pStmt);
      return rc;
    }
  }
  sqlite3_finalize(pStmt);
  return rc;
}

/* One batch of one task table: its tasks and the new position commit
** together. Returns the number of tasks taken. */
static int fts5AsyncRunBatch(Fts5AsyncBackend *p, sqlite3 *pDb, int bFull,
                             Fts5AsyncPos *pPos, char *zFullTable){
  const char *zTable = bFull ? "sql_tbl_full_v1" : "sql_tbl_delta_v1";
  const char *zKind = bFull ? "full" : "delta";
  i64 iFrom = bFull ? pPos->iFull : pPos->iDelta;
  i64 iLast = 0;
  sqlite3_stmt *pStmt = 0;
  char *zSql;
  char *zPosSql;
  int nTask = 0;
  int bPosOk;
  int rc;

  zSql = sqlite3_mprintf("select rowid, * from \"%w\".%s where rowid >=%lld order by rowid asc limit %d;",
                         p->zAlias, zTable, iFrom, bFull ? FTS5_FULL_BATCH : FTS5_DELTA_BATCH);
  if( zSql==0 ){
    sqlite3_log(FTS5_LOG(SQLITE_NOMEM), "fts5AsyncExec malloc zSql failed(%d)", 0);
    return 0;
  }
  rc = sqlite3_prepare_v2(pDb, zSql, -1, &pStmt, 0);
  if( rc==SQLITE_OK ) rc = sqlite3_step(pStmt);
  if( rc!=SQLITE_ROW ){
    if( rc!=SQLITE_DONE ){
      sqlite3_log(FTS5_LOG(rc), "fts5AsyncExec get %s task %s failed during this scheduler, cause of %s",
                  zKind, zSql, sqlite3_errmsg(pDb));
    }
    if( bFull && zFullTable[0] ){
      sqlite3_log(FTS5_LOG(29), "%s fullsync exec over", zFullTable);
      zFullTable[0] = 0;
    }
    sqlite3_finalize(pStmt);
    sqlite3_free(zSql);
    return 0;
  }

  fts5AsyncExecSql(pDb, "begin;", 0);
  while( rc==SQLITE_ROW ){
    i64 iRowid = sqlite3_column_int64(pStmt, 0);
    const char *zName = (const char*)sqlite3_column_text(pStmt, 1);
    const char *zTask = (const char*)sqlite3_column_text(pStmt, 2);
    char *zErr = 0;
    int rcTask;

    if( bFull ){
      if( zName==0 ) zName = "";
      if( zFullTable[0] && strcmp(zFullTable, zName)!=0 ){
        sqlite3_log(FTS5_LOG(29), "%s fullsync exec over", zFullTable);
      }
      sqlite3_snprintf(FTS5_TABLE_NAME_MAX+1, zFullTable, "%s", zName);
    }
    rcTask = zTask ? fts5AsyncExecSql(pDb, zTask, &zErr) : SQLITE_OK;
    if( rcTask!=SQLITE_OK ){
      if( bFull ){
        sqlite3_log(FTS5_LOG(rcTask), "fts5AsyncExec exec full task %s failed, cause of %s, "
                    "ignore it and go forward...", zTask, zErr);
      }else{
        sqlite3_log(FTS5_LOG(rcTask), "fts5AsyncExec exec delta task failed, cause of %s, "
                    "ignore it and go forward...", zErr);
      }
    }
    sqlite3_free(zErr);
    iLast = iRowid;
    nTask++;
    rc = sqlite3_step(pStmt);
  }
  if( rc!=SQLITE_DONE ){
    sqlite3_log(FTS5_LOG(rc), "fts5AsyncExec get %s task %s failed during this scheduler, cause of %s",
                zKind, zSql, sqlite3_errmsg(pDb));
  }
  sqlite3_finalize(pStmt);
  sqlite3_free(zSql);

  zPosSql = sqlite3_mprintf(
      "replace into sql_tbl_pos_v1(rowid, nextFullSyncRowID, nextDeltaSyncRowID) values(%lld,%lld,%lld);",
      (i64)1, bFull ? iLast+1 : pPos->iFull, bFull ? pPos->iDelta : iLast+1);
  bPosOk = 0;
  if( zPosSql ){
    char *zErr = 0;
    rc = fts5AsyncExecSql(pDb, zPosSql, &zErr);
    if( rc!=SQLITE_OK ){
      sqlite3_log(FTS5_LOG(rc), "fts5AsyncExec update %s pos failed %s, cause of %s", zKind, zPosSql, zErr);
    }else{
      bPosOk = 1;
    }
    sqlite3_free(zErr);
    sqlite3_free(zPosSql);
  }
  if( fts5AsyncExecSql(pDb, "end;", 0)!=SQLITE_OK ){
    /* A transaction left open would make every later "begin;" fail. */
    fts5AsyncExecSql(pDb, "rollback;", 0);
    bPosOk = 0;
  }
  if( bPosOk ){
    Fts5AsyncBatchObserver xObserver;
    if( bFull ) pPos->iFull = iLast+1; else pPos->iDelta = iLast+1;
    xObserver = __atomic_load_n(&fts5AsyncObserver, __ATOMIC_ACQUIRE);
    if( xObserver ) xObserver(fts5AsyncObserverArg, bFull, nTask, iLast+1);
  }
  return nTask;
}

void *fts5AsyncExec(void *pArg){
  Fts5AsyncBackend *p = (Fts5AsyncBackend*)pArg;
  sqlite3 *pDb = p->pFtsDb;
  Fts5AsyncPos pos;
  char zFullTable[FTS5_TABLE_NAME_MAX+1];
  char *zErr = 0;
  int nTry;
  int rc;

  zFullTable[0] = 0;
  if( pDb==0 ){
    for(nTry=0; nTry<10; nTry++){
      if( fts5AsyncOpenFtsDb(p, &pDb)==SQLITE_OK ) break;
      sqlite3_sleep(200);
    }
    if( pDb==0 ){
      sqlite3_log(FTS5_LOG(1), "fts5AsyncExec open ftsdb %s error", p->zFtsFile);
      p->rcWorker = SQLITE_CANTOPEN;
      fts5AsyncSetState(p, FTS5_WORKER_STOPPED);
      return 0;
    }
    p->pFtsDb = pDb;
  }

  rc = p->zKey ? sqlite3_key(pDb, p->zKey, p->nKey) : SQLITE_OK;
  if( rc!=SQLITE_OK ){
    sqlite3_log(FTS5_LOG(rc), "fts5AsyncExec exec key on db2 err");
    goto worker_stop;
  }
  rc = fts5AsyncExecSql(pDb, "PRAGMA journal_mode=WAL;", &zErr);
  if( rc!=SQLITE_OK ){
    sqlite3_log(FTS5_LOG(rc), "fts5AsyncExec pragma wal failed, cause of %s", zErr);
    goto worker_stop;
  }
  rc = fts5AsyncReadPos(pDb, &pos);
  if( rc!=SQLITE_OK ){
    sqlite3_log(FTS5_LOG(rc), "fts5AsyncExec getPos failed, cause of %s", sqlite3_errmsg(pDb));
    goto worker_stop;
  }

  rc = fts5AsyncAttach(p, pDb);
  for(nTry=0; rc!=SQLITE_OK && nTry<10; nTry++){
    fts5AsyncPause(p, __atomic_load_n(&fts5AsyncPauseMs, __ATOMIC_RELAXED));
    if( fts5AsyncRefs(p)==0 ) break;
    rc = fts5AsyncAttach(p, pDb);
  }
  if( rc!=SQLITE_OK ){
    if( fts5AsyncRefs(p)!=0 ){
      sqlite3_log(FTS5_LOG(rc), "fts5AsyncExec attach mainDB \"%s\" failed, cause of %s",
                  p->zMainFile, sqlite3_errmsg(pDb));
      goto worker_stop;
    }
    rc = SQLITE_OK;               /* released while retrying: end normally */
  }

  fts5AsyncSetState(p, FTS5_WORKER_RUNNING);
  fts5AsyncPause(p, 100);
  while( fts5AsyncRefs(p)!=0 ){
    /* The stored position can have been lowered by a clearing call. */
    fts5AsyncReadPos(pDb, &pos);
    fts5AsyncRunBatch(p, pDb, 0, &pos, zFullTable);
    fts5AsyncRunBatch(p, pDb, 1, &pos, zFullTable);
    fts5AsyncPause(p, __atomic_load_n(&fts5AsyncPauseMs, __ATOMIC_RELAXED));
  }

worker_stop:
  sqlite3_free(zErr);
  p->rcWorker = rc;
  sqlite3_close_v2(pDb);
  p->pFtsDb = 0;
  fts5AsyncSetState(p, FTS5_WORKER_STOPPED);
  return 0;
}

/* ---- Clearing ------------------------------------------------------------- */

char *constructQuery_fts5Clear(const char *zPrefix, const char **azName, int nName){
  StrAccum acc;
  int i;
  sqlite3StrAccumInit(&acc, 0, 0, 0, SQLITE_MAX_LENGTH);
  sqlite3XPrintf(&acc, "%s", zPrefix);
  for(i=0; i<nName; i++){
    sqlite3XPrintf(&acc, "tblName='%q' or ", azName[i] ? azName[i] : "");
  }
  if( acc.accError ){
    sqlite3StrAccumReset(&acc);
    return 0;
  }
  if( nName>0 ) acc.nChar -= 4;         /* the last " or " */
  sqlite3StrAccumAppend(&acc, ";", 1);
  return sqlite3StrAccumFinish(&acc);
}

int deleteTableFTS5Info(sqlite3 *db, sqlite3 *pFtsDb, const char **azSrc,
                        const char **azFts, int n){
  static const char *const azPrefix[3] = {
    "delete from sql_tbl_delta_v1 where ",
    "delete from sql_tbl_full_v1 where ",
    "delete from full_sync_info_v1 where ",
  };
  i64 aMax[2] = {0, 0};
  char *zErr = 0;
  char *zSql = 0;
  int rc = SQLITE_OK;
  int i;

  if( azSrc==0 || azFts==0 || n<=0 ) return SQLITE_OK;
  for(i=0; i<3; i++){
    zSql = constructQuery_fts5Clear(azPrefix[i], i==0 ? azFts : azSrc, n);
    if( zSql==0 ){
      sqlite3_log(SQLITE_NOMEM, "deleteTableFTS5Info malloc sql memory failed(size=%d)", n);
      return SQLITE_NOMEM;
    }
    rc = fts5AsyncExecSql(db, zSql, &zErr);
    if( rc!=SQLITE_OK ) goto clear_failed;
    sqlite3_free(zSql);
    zSql = 0;
  }

  for(i=0; i<2; i++){
    static const char *const azMax[2] = {
      "select max(rowid) from sql_tbl_delta_v1;",
      "select max(rowid) from sql_tbl_full_v1;",
    };
    int bRow = 0;
    rc = fts5AsyncQueryInts(db, azMax[i], 1, &aMax[i], &bRow, 0);
    if( rc!=SQLITE_OK ){
      zSql = sqlite3_mprintf("%s", azMax[i]);
      zErr = sqlite3_mprintf("%s", sqlite3_errmsg(db));
      goto clear_failed;
    }
  }

  if( pFtsDb ){
    i64 aPos[2] = {1, 1};       /* full, delta */
    int bRow = 0;
    rc = fts5AsyncQueryInts(pFtsDb,
        "select nextFullSyncRowID, nextDeltaSyncRowID from sql_tbl_pos_v1 where rowid=1;",
        2, aPos, &bRow, 0);
    if( rc!=SQLITE_OK ){
      zSql = sqlite3_mprintf("select nextFullSyncRowID, nextDeltaSyncRowID from sql_tbl_pos_v1");
      zErr = sqlite3_mprintf("%s", sqlite3_errmsg(pFtsDb));
      goto clear_failed;
    }
    /* Row ids of the task tables are reused: a position beyond the last
    ** remaining task would skip the tasks queued next. */
    if( aPos[0]>aMax[1]+1 ) aPos[0] = aMax[1]+1;
    if( aPos[1]>aMax[0]+1 ) aPos[1] = aMax[0]+1;
    zSql = sqlite3_mprintf(
        "replace into sql_tbl_pos_v1(rowid, nextFullSyncRowID, nextDeltaSyncRowID) values(1, %lld, %lld);",
        aPos[0], aPos[1]);
    if( zSql==0 ) return SQLITE_NOMEM;
    rc = fts5AsyncExecSql(pFtsDb, zSql, &zErr);
    if( rc!=SQLITE_OK ) goto clear_failed;
    sqlite3_free(zSql);
  }
  return SQLITE_OK;

clear_failed:
  sqlite3_log(rc, "rebuild failed when deleteTableFTS5Info exec %s, cause of %s", zSql, zErr);
  sqlite3_free(zSql);
  sqlite3_free(zErr);
  return rc;
}

int sqlite3_fts5_async_clear(sqlite3 *db, sqlite3 *pFtsDb, const char **azSrc,
                             const char **azFts, int n){
  return deleteTableFTS5Info(db, pFtsDb, azSrc, azFts, n);
}

int deleteFts5AsyncInfo(sqlite3 *db, sqlite3 *pFtsDb){
  static const char *const azDrop[] = {
    "drop table if exists sql_tbl_delta_v1;",
    "drop table if exists sql_tbl_full_v1;",
    "drop table if exists full_sync_info_v1;",
    "drop table if exists sql_tbl_pos_v1;",
  };
  int i;
  for(i=0; i<4; i++){
    sqlite3 *pDb = i<3 ? db : pFtsDb;
    char *zErr = 0;
    int rc;
    if( pDb==0 ) continue;
    rc = fts5AsyncExecSql(pDb, azDrop[i], &zErr);
    if( rc!=SQLITE_OK ){
      sqlite3_log(rc, "deleteFts5AsyncInfo error, when exec %s, cause of %s", azDrop[i], zErr);
      sqlite3_free(zErr);
      return rc;
    }
  }
  return SQLITE_OK;
}

int sqlite3_fts5_async_clear_all(sqlite3 *db, sqlite3 *pFtsDb){
  return deleteFts5AsyncInfo(db, pFtsDb);
}

int sqlite3_get_fts5Name(const char *zTable, char **pzOut){
  size_t n;
  if( pzOut==0 ) return SQLITE_MISUSE;
  *pzOut = 0;
  if( zTable==0 ) return SQLITE_MISUSE;
  n = strlen(zTable);
  *pzOut = (char*)malloc(n + 5);
  if( *pzOut==0 ) return SQLITE_NOMEM;
  memcpy(*pzOut, zTable, n);
  memcpy(*pzOut + n, "_fts", 5);
  return SQLITE_OK;
}
