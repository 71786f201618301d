/*
** Page codec behind the engine's codec hook (SQLITE_HAS_CODEC).
**
** Every page of a keyed database, page 1 included, is stored as AES-128 in
** ECB mode over the whole page: no IV, no page-number tweak, no reserved
** bytes. WAL frames and journal records keep the engine's own headers and
** checksums; only their page images go through the codec. This is a stored
** format: files written under it must stay readable.
**
** This file is compiled inside the amalgamation's translation unit (see
** sqlite3_engine.c): it works on the pager's and B-tree's internals.
*/
#include "sqlite/codec/aes.h"
#include "sqlite/codec/codec_testing.h"

#include <openssl/evp.h>

/* Pass phrases are taken into a buffer of this size; short ones are
** completed with CODEC_KEY_FILL. Only the first 16 bytes become the key. */
#define CODEC_KEY_BUFFER 44
#define CODEC_KEY_FILL   0x00
#define CODEC_MAX_PAGE   65536

/* Operation codes the pager hands to the transform. */
#define CODEC_OP_READ_FIRST   0
#define CODEC_OP_READ_LAST    3
#define CODEC_OP_WRITE_DB     6
#define CODEC_OP_WRITE_JRNL   7

/* One key for whole pages in one direction. The CPU's AES instructions,
** through OpenSSL, do the work where a context could be set up; the
** table-driven cipher of aes.c otherwise. Both give the same bytes. */
typedef struct CodecPageKey CodecPageKey;
struct CodecPageKey {
  aes_encrypt_ctx enc;          /* the tables' schedules */
  aes_decrypt_ctx dec;
  EVP_CIPHER_CTX *pEvp;         /* none: the tables */
};

typedef struct CryptoCodec CryptoCodec;
struct CryptoCodec {
  int enabled;                  /* 0 makes the transform a pass-through */
  int writeFlag;                /* pages written to files are encrypted */
  int readFlag;                 /* pages read from files are decrypted */
  int pageSize;                 /* the pager's, reported through cryptoCodecSizeChange */
  CodecPageKey encKey;          /* writing */
  CodecPageKey decKey;          /* reading */

  /* While a key change runs, journal images keep the key the file had
  ** before, so that a rollback (or a hot journal after a crash) puts back
  ** pages the old key still reads. */
  int rekeying;
  int oldWriteFlag;
  CodecPageKey oldEncKey;

  unsigned char aPage[CODEC_MAX_PAGE];  /* encrypted copy of a page on its way out */
};

static void cryptoCodecPrepareKey(const void *pKey, int nKey,
                                  unsigned char aKey[AES_KEY_SIZE_128]){
  unsigned char aBuf[CODEC_KEY_BUFFER];
  int n = nKey<CODEC_KEY_BUFFER ? nKey : CODEC_KEY_BUFFER;
  memset(aBuf, CODEC_KEY_FILL, sizeof(aBuf));
  memcpy(aBuf, pKey, n);
  memcpy(aKey, aBuf, AES_KEY_SIZE_128);
}

static int codecUseTables = 0;

void sqlite3_codec_test_use_tables(int bTables){
  codecUseTables = bTables;
}

/* Both schedules of the tables, and an OpenSSL context for the direction
** the key serves (kept, and re-keyed, when there is one already). */
static void cryptoCodecSetKey(CodecPageKey *p, const unsigned char aKey[AES_KEY_SIZE_128], int bEncrypt){
  int ok = 0;
  aes_encrypt_key128(aKey, &p->enc);
  aes_decrypt_key128(aKey, &p->dec);
  if( !codecUseTables ){
    if( p->pEvp==0 ) p->pEvp = EVP_CIPHER_CTX_new();
    if( p->pEvp ){
      ok = bEncrypt ? EVP_EncryptInit_ex(p->pEvp, EVP_aes_128_ecb(), 0, aKey, 0)
                    : EVP_DecryptInit_ex(p->pEvp, EVP_aes_128_ecb(), 0, aKey, 0);
      ok = ok==1 && EVP_CIPHER_CTX_set_padding(p->pEvp, 0)==1;
    }
  }
  if( !ok ){
    EVP_CIPHER_CTX_free(p->pEvp);
    p->pEvp = 0;
  }
}

static void cryptoCodecCopyKey(CodecPageKey *pTo, const CodecPageKey *pFrom){
  pTo->enc = pFrom->enc;
  pTo->dec = pFrom->dec;
  if( pFrom->pEvp ){
    if( pTo->pEvp==0 ) pTo->pEvp = EVP_CIPHER_CTX_new();
    if( pTo->pEvp && EVP_CIPHER_CTX_copy(pTo->pEvp, pFrom->pEvp)==1 ) return;
  }
  EVP_CIPHER_CTX_free(pTo->pEvp);
  pTo->pEvp = 0;
}

static void cryptoCodecFreeKey(CodecPageKey *p){
  EVP_CIPHER_CTX_free(p->pEvp);
  p->pEvp = 0;
}

/* A page is a whole number of blocks; ECB needs no state between calls. */
static void cryptoCodecEncryptPage(const CodecPageKey *pKey, unsigned char *a, int n){
  int i;
  n -= n % AES_BLOCK_SIZE;
  if( pKey->pEvp ){
    int nOut = 0;
    EVP_EncryptUpdate(pKey->pEvp, a, &nOut, a, n);
    return;
  }
  for(i=0; i<n; i+=AES_BLOCK_SIZE){
    aes_encrypt(a+i, a+i, &pKey->enc);
  }
}

static void cryptoCodecDecryptPage(const CodecPageKey *pKey, unsigned char *a, int n){
  int i;
  n -= n % AES_BLOCK_SIZE;
  if( pKey->pEvp ){
    int nOut = 0;
    EVP_DecryptUpdate(pKey->pEvp, a, &nOut, a, n);
    return;
  }
  for(i=0; i<n; i+=AES_BLOCK_SIZE){
    aes_decrypt(a+i, a+i, &pKey->dec);
  }
}

void *cryptoCodec(void *pArg, void *pData, Pgno pgno, int op){
  CryptoCodec *pCodec = (CryptoCodec*)pArg;
  int pageSize;
  (void)pgno;
  if( pCodec==0 || !pCodec->enabled || op>CODEC_OP_WRITE_JRNL ) return pData;

  /* The pager's page size, not the B-tree's: rolling back a hot journal
  ** reads pages at the journal's size before the B-tree has read page 1. */
  pageSize = pCodec->pageSize;
  switch( op ){
    case CODEC_OP_READ_FIRST:
    case 2:
    case CODEC_OP_READ_LAST:
      if( pCodec->readFlag ){
        cryptoCodecDecryptPage(&pCodec->decKey, (unsigned char*)pData, pageSize);
      }
      return pData;
    case CODEC_OP_WRITE_DB:
    case CODEC_OP_WRITE_JRNL:
      memcpy(pCodec->aPage, pData, pageSize);
      if( op==CODEC_OP_WRITE_JRNL && pCodec->rekeying ){
        if( pCodec->oldWriteFlag ){
          cryptoCodecEncryptPage(&pCodec->oldEncKey, pCodec->aPage, pageSize);
        }
      }else if( pCodec->writeFlag ){
        cryptoCodecEncryptPage(&pCodec->encKey, pCodec->aPage, pageSize);
      }
      return pCodec->aPage;
    default:
      return pData;
  }
}

/* The pager reports its page size when the codec is installed and whenever
** the size changes. No reserved bytes are needed. */
void cryptoCodecSizeChange(void *pArg, int pageSize, int nReserve){
  CryptoCodec *pCodec = (CryptoCodec*)pArg;
  (void)nReserve;
  if( pCodec ){
    pCodec->pageSize = pageSize>CODEC_MAX_PAGE ? CODEC_MAX_PAGE : pageSize;
  }
}

void cryptoCodecFree(void *pArg){
  CryptoCodec *pCodec = (CryptoCodec*)pArg;
  if( pCodec ){
    cryptoCodecFreeKey(&pCodec->encKey);
    cryptoCodecFreeKey(&pCodec->decKey);
    cryptoCodecFreeKey(&pCodec->oldEncKey);
    sqlite3_free(pCodec);
  }
}

/* The record keeps no pointer to a connection or its B-tree handle: under
** shared cache the pager, and this record with it, outlives the connection
** that gave the key. */
static CryptoCodec *cryptoCodecCreate(void){
  CryptoCodec *pCodec = (CryptoCodec*)sqlite3_malloc64(sizeof(CryptoCodec));
  if( pCodec==0 ) return 0;
  memset(pCodec, 0, offsetof(CryptoCodec, aPage));
  pCodec->enabled = 1;
  return pCodec;
}

/* The pager frees a record it held before, and reports its page size to the
** new one; a pager without a file gets no transform. The shared B-tree's
** mutex keeps other connections of a shared cache out of the pager meanwhile. */
static void cryptoCodecInstall(Btree *pBt, CryptoCodec *pCodec){
  sqlite3BtreeEnter(pBt);
  sqlite3PagerSetCodec(sqlite3BtreePager(pBt), cryptoCodec, cryptoCodecSizeChange,
                       cryptoCodecFree, pCodec);
  sqlite3BtreeLeave(pBt);
}

static void cryptoCodecRemove(Btree *pBt){
  sqlite3BtreeEnter(pBt);
  sqlite3PagerSetCodec(sqlite3BtreePager(pBt), 0, 0, 0, 0);
  sqlite3BtreeLeave(pBt);
}

int sqlite3CodecAttach(sqlite3 *db, int nDb, const void *zKey, int nKey){
  CryptoCodec *pCodec;
  Btree *pBt;
  unsigned char aKey[AES_KEY_SIZE_128];

  if( zKey==0 || nKey<=0 ) return SQLITE_OK;
  if( nDb<0 || nDb>=db->nDb || (pBt = db->aDb[nDb].pBt)==0 ) return SQLITE_MISUSE_BKPT;
  pCodec = cryptoCodecCreate();
  if( pCodec==0 ) return SQLITE_NOMEM_BKPT;

  cryptoCodecPrepareKey(zKey, nKey, aKey);
  cryptoCodecSetKey(&pCodec->decKey, aKey, 0);
  pCodec->readFlag = 1;
  cryptoCodecSetKey(&pCodec->encKey, aKey, 1);
  pCodec->writeFlag = 1;
  cryptoCodecInstall(pBt, pCodec);
  return SQLITE_OK;
}

/* Never hands out a key: a database attached without a KEY clause stays
** plain. The length says only whether there is one: VACUUM changes the page
** size of a database without a key (0) and keeps it under a key, as the
** copy back into a keyed file cannot change it. */
void sqlite3CodecGetKey(sqlite3 *db, int nDb, void **zKey, int *nKey){
  CryptoCodec *pCodec = 0;
  if( nDb>=0 && nDb<db->nDb && db->aDb[nDb].pBt ){
    pCodec = (CryptoCodec*)sqlite3PagerGetCodec(sqlite3BtreePager(db->aDb[nDb].pBt));
  }
  *zKey = 0;
  *nKey = pCodec && pCodec->enabled ? AES_KEY_SIZE_128 : 0;
}

/* Key functions of the public interface: always on the main database, under the connection's mutex. */
static int cryptoCodecLocked(sqlite3 *db, int (*xWork)(sqlite3*, const void*, int),
                             const void *pKey, int nKey){
  int rc;
#ifdef SQLITE_ENABLE_API_ARMOR
  if( !sqlite3SafetyCheckOk(db) ) return SQLITE_MISUSE_BKPT;
#endif
  if( db==0 ) return SQLITE_MISUSE_BKPT;
  sqlite3_mutex_enter(db->mutex);
  rc = xWork(db, pKey, nKey);
  sqlite3_mutex_leave(db->mutex);
  return rc;
}

static int cryptoCodecAttachMain(sqlite3 *db, const void *pKey, int nKey){
  return sqlite3CodecAttach(db, 0, pKey, nKey);
}

int sqlite3_key_v2(sqlite3 *db, const char *zDbName, const void *pKey, int nKey){
  int rc;
  (void)zDbName;
  rc = cryptoCodecLocked(db, cryptoCodecAttachMain, pKey, nKey);
  /* The full-text tokenizer is registered once more with the key in place;
  ** its result does not change the key's. */
  if( rc==SQLITE_OK && pKey!=0 && nKey>0 ) (void)sqlite3_init_fts_mobile_tokenizer(db);
  return rc;
}

int sqlite3_key(sqlite3 *db, const void *pKey, int nKey){
  return sqlite3_key_v2(db, 0, pKey, nKey);
}

/* Marks every page of the main database writable inside one write
** transaction, so that the commit writes each page back through the codec.
** The lock-byte page is never part of the database and is skipped. */
static int cryptoCodecRewriteAllPages(Btree *pBt){
  Pager *pPager = sqlite3BtreePager(pBt);
  int rc;

  sqlite3BtreeEnter(pBt);
  rc = sqlite3BtreeBeginTrans(pBt, 1);
  if( rc==SQLITE_OK ){
    int nPage = 0;
    Pgno pgno;
    Pgno lockPage = (Pgno)(PENDING_BYTE / sqlite3BtreeGetPageSize(pBt)) + 1;
    sqlite3PagerPagecount(pPager, &nPage);
    for(pgno=1; rc==SQLITE_OK && pgno<=(Pgno)nPage; pgno++){
      DbPage *pPage = 0;
      if( pgno==lockPage ) continue;
      rc = sqlite3PagerGet(pPager, pgno, &pPage, 0);
      if( rc==SQLITE_OK ){
        rc = sqlite3PagerWrite(pPage);
        sqlite3PagerUnref(pPage);
      }
    }
    if( rc==SQLITE_OK ) rc = sqlite3BtreeCommit(pBt);
  }
  if( rc!=SQLITE_OK ){
    sqlite3BtreeRollback(pBt, SQLITE_ABORT_ROLLBACK, 0);
  }
  sqlite3BtreeLeave(pBt);
  return rc;
}

static int cryptoCodecRekey(sqlite3 *db, const void *pKey, int nKey){
  Btree *pBt = db->aDb[0].pBt;
  CryptoCodec *pCodec;
  int hasNewKey = pKey!=0 && nKey>0;
  unsigned char aKey[AES_KEY_SIZE_128];
  int rc;

  if( pBt==0 ) return SQLITE_MISUSE_BKPT;
  pCodec = (CryptoCodec*)sqlite3PagerGetCodec(sqlite3BtreePager(pBt));
  if( hasNewKey ) cryptoCodecPrepareKey(pKey, nKey, aKey);

  if( pCodec && pCodec->enabled ){
    /* Encrypted now: write with the new key (or plain), keep reading with the old one. */
    cryptoCodecCopyKey(&pCodec->oldEncKey, &pCodec->encKey);
    pCodec->oldWriteFlag = pCodec->writeFlag;
    if( hasNewKey ){
      cryptoCodecSetKey(&pCodec->encKey, aKey, 1);
      pCodec->writeFlag = 1;
    }else{
      pCodec->writeFlag = 0;
    }
  }else{
    if( !hasNewKey ) return SQLITE_OK;
    /* Plain now: read plain, write under the new key. */
    pCodec = cryptoCodecCreate();
    if( pCodec==0 ) return SQLITE_NOMEM_BKPT;
    cryptoCodecSetKey(&pCodec->encKey, aKey, 1);
    pCodec->writeFlag = 1;
    pCodec->readFlag = 0;
    pCodec->oldWriteFlag = 0;
    cryptoCodecInstall(pBt, pCodec);
  }

  pCodec->rekeying = 1;
  rc = cryptoCodecRewriteAllPages(pBt);
  pCodec->rekeying = 0;
  (void)sqlite3_init_fts_mobile_tokenizer(db);

  if( rc==SQLITE_OK ){
    if( hasNewKey ){
      cryptoCodecSetKey(&pCodec->decKey, aKey, 0);
      pCodec->readFlag = 1;
    }else{
      pCodec->enabled = 0;
      cryptoCodecRemove(pBt);
    }
    return SQLITE_OK;
  }

  /* Failed: the file is still under the key it had before. */
  if( pCodec->readFlag ){
    cryptoCodecCopyKey(&pCodec->encKey, &pCodec->oldEncKey);
    pCodec->writeFlag = 1;
  }else{
    pCodec->enabled = 0;
    cryptoCodecRemove(pBt);
  }
  return rc;
}

int sqlite3_rekey_v2(sqlite3 *db, const char *zDbName, const void *pKey, int nKey){
  (void)zDbName;
  return cryptoCodecLocked(db, cryptoCodecRekey, pKey, nKey);
}

int sqlite3_rekey(sqlite3 *db, const void *pKey, int nKey){
  return sqlite3_rekey_v2(db, 0, pKey, nKey);
}

/* The engine calls this for "PRAGMA activate_extensions='see-...'"; there is nothing to activate. */
void sqlite3_activate_see(const char *zPassPhrase){
  (void)zPassPhrase;
}
