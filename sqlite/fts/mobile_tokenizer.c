/*
** The FTS5 tokenizer "mobile": text is split as by unicode61, except that
** every non-ASCII letter (each Chinese character) is a token of its own and
** the underscore joins ASCII tokens. Columns named in the tokenizer argument
** fields_explain get a kind:
**
**   name    Chinese characters also give their pinyin, every prefix of every
**           reading, and runs of such characters give their joined spellings
**           in full, by initials and mixed (zhangsan, zs, zhs, ...);
**   number  only the digits, as one token, with its suffixes of four digits
**           or more (phone numbers found by their last digits);
**   one     the whole field, lower-cased, as a single token;
**   none    no tokens.
**
** Queries are not given pinyin: a query's ASCII text is one token, so that
** "zs" or "zhangsan" meets the spellings indexed for a name.
**
** Also here: the SQL function "chinese_to_pinyin" and the pinyin lookups of
** the engine's exported interface. The pinyin data is the search table of
** utility/pinyin_search_table.c.
*/
#include <string.h>

#include "sqlite3.h"
#include "sqlite/fts/mobile_unicode.h"
#include "sqlite/fts/sqlite3_fts5_ext.h"
#include "utility/pinyin_search_table.h"

#define MOBILE_MAX_COLUMNS   2000
#define MOBILE_FOLD_SIZE     64     /* first size of the fold buffer */
#define MOBILE_NUMBER_MAX    64     /* longest number field that is indexed */
#define MOBILE_SUFFIX_MIN    4      /* shortest number suffix */
#define MOBILE_RUN_MAX       64     /* longest run of characters with spellings */
#define MOBILE_WINDOW_MAX    5      /* longest window of a spelling */
#define MOBILE_READING_MAX   16     /* longer readings are cut in spellings */
/* Mixed spellings (zhsan, zsan: some characters in full, others shortened)
** that one field may give. Their number grows as the product of the variants
** of a window's characters: 64 characters of several readings each made about
** 49 million tokens for one insert. Spellings in full and by initials of every
** window (names of two to five characters) are never cut; the cap reaches only
** fields whose mixed spellings are beyond any name's. */
#define MOBILE_MIXED_SPELLINGS 4096

typedef struct MobileTokenizer MobileTokenizer;
struct MobileTokenizer {
  unsigned char aTokenChar[128];  /* ASCII token characters */
  char *aFold;                    /* one token at a time */
  int nFold;
  int bRemoveDiacritic;
  int nException;
  int *aiException;               /* non-ASCII characters of the inverse class, sorted */
  unsigned char aName[MOBILE_MAX_COLUMNS];
  unsigned char aOne[MOBILE_MAX_COLUMNS];
  unsigned char aNone[MOBILE_MAX_COLUMNS];
  unsigned char aNumber[MOBILE_MAX_COLUMNS];
};

typedef int (*MobileTokenFn)(void*, int, const char*, int, int, int);

/* Digits, letters and the underscore. */
static const unsigned char aMobileAsciiTokenChar[128] = {
  0, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0, 0, 0, 0, 0, 0,   /* 0x00..0x0F */
  0, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0, 0, 0, 0, 0, 0,   /* 0x10..0x1F */
  0, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0, 0, 0, 0, 0, 0,   /* 0x20..0x2F */
  1, 1, 1, 1, 1, 1, 1, 1,   1, 1, 0, 0, 0, 0, 0, 0,   /* 0x30..0x3F */
  0, 1, 1, 1, 1, 1, 1, 1,   1, 1, 1, 1, 1, 1, 1, 1,   /* 0x40..0x4F */
  1, 1, 1, 1, 1, 1, 1, 1,   1, 1, 1, 0, 0, 0, 0, 1,   /* 0x50..0x5F */
  0, 1, 1, 1, 1, 1, 1, 1,   1, 1, 1, 1, 1, 1, 1, 1,   /* 0x60..0x6F */
  1, 1, 1, 1, 1, 1, 1, 1,   1, 1, 1, 0, 0, 0, 0, 0,   /* 0x70..0x7F */
};

/* UTF-8 read and written as the engine does: an invalid sequence reads as U+FFFD. */
static const unsigned char aMobileUtf8Trans1[] = {
  0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
  0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
  0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
  0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
  0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
  0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
  0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
  0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
};

/* Unsigned: a long run of continuation bytes shifts bits out of the top,
** which for a signed value would be undefined. What decodes beyond U+10FFFF
** is no character either. */
static int mobileReadUtf8(const unsigned char **pz, const unsigned char *zTerm){
  const unsigned char *z = *pz;
  unsigned int c = *(z++);
  if( c>=0xc0 ){
    c = aMobileUtf8Trans1[c-0xc0];
    while( z!=zTerm && (*z & 0xc0)==0x80 ){
      c = (c<<6) + (0x3f & *(z++));
    }
    if( c<0x80 || c>0x10FFFF || (c&0xFFFFF800)==0xD800 || (c&0xFFFFFFFE)==0xFFFE ) c = 0xFFFD;
  }
  *pz = z;
  return (int)c;
}

static int mobileWriteUtf8(char *zOut, int c){
  unsigned char *z = (unsigned char*)zOut;
  if( c<0x80 ){
    z[0] = (unsigned char)(c&0xFF);
    return 1;
  }
  if( c<0x800 ){
    z[0] = 0xC0 + (unsigned char)((c>>6)&0x1F);
    z[1] = 0x80 + (unsigned char)(c & 0x3F);
    return 2;
  }
  if( c<0x10000 ){
    z[0] = 0xE0 + (unsigned char)((c>>12)&0x0F);
    z[1] = 0x80 + (unsigned char)((c>>6) & 0x3F);
    z[2] = 0x80 + (unsigned char)(c & 0x3F);
    return 3;
  }
  z[0] = 0xF0 + (unsigned char)((c>>18) & 0x07);
  z[1] = 0x80 + (unsigned char)((c>>12) & 0x3F);
  z[2] = 0x80 + (unsigned char)((c>>6) & 0x3F);
  z[3] = 0x80 + (unsigned char)(c & 0x3F);
  return 4;
}

/* ---- Character classes, as unicode61 ---------------------------------------- */

int fts5UnicodeAddExceptions(MobileTokenizer *p, const char *z, int bTokenChars){
  int n = (int)strlen(z);
  int *aNew;
  int nNew;
  const unsigned char *zCsr = (const unsigned char*)z;
  const unsigned char *zTerm = zCsr + n;

  if( n==0 ) return SQLITE_OK;
  aNew = (int*)sqlite3_realloc(p->aiException, (n + p->nException)*(int)sizeof(int));
  if( aNew==0 ) return SQLITE_NOMEM;
  nNew = p->nException;
  while( zCsr<zTerm ){
    int iCode = mobileReadUtf8(&zCsr, zTerm);
    if( iCode<128 ){
      p->aTokenChar[iCode] = (unsigned char)bTokenChars;
    }else if( sqlite3Fts5UnicodeIsalnum(iCode)!=bTokenChars
           && sqlite3Fts5UnicodeIsdiacritic(iCode)==0 ){
      int i;
      for(i=0; i<nNew; i++){
        if( aNew[i]>iCode ) break;
      }
      memmove(&aNew[i+1], &aNew[i], (nNew-i)*sizeof(int));
      aNew[i] = iCode;
      nNew++;
    }
  }
  p->aiException = aNew;
  p->nException = nNew;
  return SQLITE_OK;
}

static int mobileIsException(const MobileTokenizer *p, int iCode){
  int iLo = 0;
  int iHi = p->nException - 1;
  while( iHi>=iLo ){
    int iTest = (iHi + iLo) / 2;
    if( iCode==p->aiException[iTest] ) return 1;
    if( iCode>p->aiException[iTest] ){
      iLo = iTest + 1;
    }else{
      iHi = iTest - 1;
    }
  }
  return 0;
}

int fts5UnicodeIsAlnum(MobileTokenizer *p, int iCode){
  return sqlite3Fts5UnicodeIsalnum(iCode) ^ mobileIsException(p, iCode);
}

/* The characters with readings, most of a Chinese text: in unicode61's
** tables each is a letter that folds to itself and has no diacritic, so they
** are spared the searches of the class and fold tables (the tokenizer's tests
** hold the two ways to the same answer for every one of them). */
#define MOBILE_IS_IDEOGRAPH(c) ((c)>=0x4E00 && (c)<=0x9FA5)

static int mobileIsTokenChar(MobileTokenizer *p, int iCode){
  if( MOBILE_IS_IDEOGRAPH(iCode) ) return !mobileIsException(p, iCode);
  return fts5UnicodeIsAlnum(p, iCode);
}

/* ---- Instances -------------------------------------------------------------- */

void fts5UnicodeDelete(Fts5Tokenizer *pTok){
  MobileTokenizer *p = (MobileTokenizer*)pTok;
  if( p ){
    sqlite3_free(p->aiException);
    sqlite3_free(p->aFold);
    sqlite3_free(p);
  }
}

/* fields_explain: one comma-separated item per column, in column order. */
static void mobileSetColumnKinds(MobileTokenizer *p, const char *z){
  int iCol;
  for(iCol=0; iCol<MOBILE_MAX_COLUMNS; iCol++){
    const char *zEnd = strchr(z, ',');
    if( strncmp(z, "name", 4)==0 ){
      p->aName[iCol] = 1;
    }else if( strncmp(z, "number", 6)==0 ){
      p->aNumber[iCol] = 1;
    }else if( strncmp(z, "one", 3)==0 ){
      p->aOne[iCol] = 1;
    }else if( strncmp(z, "none", 4)==0 ){
      p->aNone[iCol] = 1;
    }
    if( zEnd==0 ) break;
    z = zEnd + 1;
  }
}

int fts5UnicodeCreate(void *pCtx, const char **azArg, int nArg, Fts5Tokenizer **ppOut){
  MobileTokenizer *p;
  int rc = SQLITE_OK;
  int i;

  (void)pCtx;
  *ppOut = 0;
  if( nArg%2 ) return SQLITE_ERROR;
  p = (MobileTokenizer*)sqlite3_malloc(sizeof(MobileTokenizer));
  if( p==0 ) return SQLITE_NOMEM;
  memset(p, 0, sizeof(MobileTokenizer));
  memcpy(p->aTokenChar, aMobileAsciiTokenChar, sizeof(aMobileAsciiTokenChar));
  p->bRemoveDiacritic = 1;
  p->nFold = MOBILE_FOLD_SIZE;
  p->aFold = (char*)sqlite3_malloc(p->nFold);
  if( p->aFold==0 ) rc = SQLITE_NOMEM;

  for(i=0; rc==SQLITE_OK && i<nArg; i+=2){
    const char *zArg = azArg[i+1];
    if( 0==sqlite3_stricmp(azArg[i], "remove_diacritics") ){
      if( (zArg[0]!='0' && zArg[0]!='1') || zArg[1] ){
        rc = SQLITE_ERROR;
      }
      p->bRemoveDiacritic = (zArg[0]=='1');
    }else if( 0==sqlite3_stricmp(azArg[i], "tokenchars") ){
      rc = fts5UnicodeAddExceptions(p, zArg, 1);
    }else if( 0==sqlite3_stricmp(azArg[i], "separators") ){
      rc = fts5UnicodeAddExceptions(p, zArg, 0);
    }else if( 0==sqlite3_stricmp(azArg[i], "fields_explain") ){
      mobileSetColumnKinds(p, zArg);
    }else{
      rc = SQLITE_ERROR;
    }
  }
  if( rc!=SQLITE_OK ){
    fts5UnicodeDelete((Fts5Tokenizer*)p);
    return rc;
  }
  *ppOut = (Fts5Tokenizer*)p;
  return SQLITE_OK;
}

/* The fold buffer holds at least n bytes; it only grows. */
static int mobileFoldReserve(MobileTokenizer *p, int n){
  if( p->nFold<n ){
    int nNew = p->nFold;
    char *aNew;
    while( nNew<n ) nNew *= 2;
    aNew = (char*)sqlite3_realloc(p->aFold, nNew);
    if( aNew==0 ) return SQLITE_NOMEM;
    p->aFold = aNew;
    p->nFold = nNew;
  }
  return SQLITE_OK;
}

/* n ASCII bytes, A to Z lower-cased, as one token. */
static int mobileAsciiToken(MobileTokenizer *p, void *pCtx, const unsigned char *z, int n, int iStart,
                            MobileTokenFn xToken){
  int i;
  int rc = mobileFoldReserve(p, n);
  if( rc!=SQLITE_OK ) return rc;
  for(i=0; i<n; i++){
    p->aFold[i] = (char)((z[i]>='A' && z[i]<='Z') ? z[i] + 32 : z[i]);
  }
  return xToken(pCtx, 0, p->aFold, n, iStart, iStart + n);
}

/* A token character as a token of its own, folded (*piCode becomes the
** folded code point; one that folds to nothing gives an empty token). */
static int mobileCharToken(MobileTokenizer *p, void *pCtx, int *piCode, int iStart, int iEnd,
                           MobileTokenFn xToken){
  char aChar[4];
  int nChar = 0;
  if( !MOBILE_IS_IDEOGRAPH(*piCode) ) *piCode = sqlite3Fts5UnicodeFold(*piCode, p->bRemoveDiacritic);
  if( *piCode ) nChar = mobileWriteUtf8(aChar, *piCode);
  return xToken(pCtx, 0, aChar, nChar, iStart, iEnd);
}

/* ---- Column kinds ----------------------------------------------------------- */

static int mobileTokenizeNumber(MobileTokenizer *p, void *pCtx, const char *pText, int nText,
                                MobileTokenFn xToken){
  int nDigit = 0;
  int i;
  int rc;
  /* A fixed limit, not the fold buffer's present size: an insert and a later
  ** delete of the same row must give the same tokens. */
  if( nText>MOBILE_NUMBER_MAX ) return SQLITE_OK;
  for(i=0; i<nText; i++){
    if( pText[i]>='0' && pText[i]<='9' ) p->aFold[nDigit++] = pText[i];
  }
  rc = xToken(pCtx, 0, p->aFold, nDigit, 0, nDigit);
  for(i=1; rc==SQLITE_OK && nDigit-i>=MOBILE_SUFFIX_MIN; i++){
    rc = xToken(pCtx, FTS5_TOKEN_COLOCATED, &p->aFold[i], nDigit-i, i, nDigit);
  }
  return rc;
}

/* The field up to its first NUL: FTS5 keeps its terms NUL-terminated, and a
** term with a NUL inside corrupts the index. */
static int mobileTokenizeOne(MobileTokenizer *p, void *pCtx, const char *pText, int nText,
                             MobileTokenFn xToken){
  const char *zNul = nText>0 ? (const char*)memchr(pText, 0, nText) : 0;
  int rc;
  if( zNul ) nText = (int)(zNul - pText);
  rc = mobileFoldReserve(p, nText);
  if( rc==SQLITE_OK ){
    int i;
    for(i=0; i<nText; i++){
      char c = pText[i];
      p->aFold[i] = (c>='A' && c<='Z') ? (char)(c + 32) : c;
    }
    rc = xToken(pCtx, 0, p->aFold, nText, 0, nText);
  }
  return rc;
}

/* ---- Pinyin spellings ------------------------------------------------------- */

/* A run of consecutive characters that have readings. */
typedef struct MobileRun MobileRun;
struct MobileRun {
  int n;                                  /* characters in the run, also past the 64 kept */
  int nMixedLeft;                         /* mixed spellings the field may still give */
  const char *azReading[MOBILE_RUN_MAX];  /* readings text of each, "a#b" */
};

/* Every prefix of every reading, at the character's place. */
static int mobileReadingPrefixes(void *pCtx, const char *zReadings, int iStart, int iEnd,
                                 MobileTokenFn xToken){
  const char *z = zReadings;
  int rc = SQLITE_OK;
  while( rc==SQLITE_OK && *z ){
    int n = 0;
    int i;
    while( z[n] && z[n]!='#' ) n++;
    for(i=1; rc==SQLITE_OK && i<=n; i++){
      rc = xToken(pCtx, FTS5_TOKEN_COLOCATED, z, i, iStart, iEnd);
    }
    z += n;
    if( *z=='#' ) z++;
  }
  return rc;
}

/* Kinds of spelling that the variants chosen so far still make. */
#define MOBILE_SPELL_FULL     0x1   /* every character by its whole reading */
#define MOBILE_SPELL_INITIALS 0x2   /* every character by its first letter */

/* The spellings of the characters azReading[iChar..nChar-1] behind the nBuf
** bytes already in zBuf: for each reading, the whole reading, its first two
** letters when the second is "h", and its first letter. Mixed spellings
** (mKind 0) count against the field's cap, and none is begun past it. */
static int mobileSpell(void *pCtx, MobileRun *pRun, const char *const *azReading, int iChar,
                       int nChar, int mKind, char *zBuf, int nBuf, MobileTokenFn xToken){
  const char *z;
  int rc = SQLITE_OK;
  if( iChar==nChar ){
    if( mKind==0 ) pRun->nMixedLeft--;
    return xToken(pCtx, FTS5_TOKEN_COLOCATED, zBuf, nBuf, 0, 0);
  }
  /* Only now: a window that ends the run's last slot has no reading past it. */
  z = azReading[iChar];
  while( rc==SQLITE_OK && *z ){
    int aLen[3];
    int aKind[3];
    int nVariant = 0;
    int n = 0;
    int i;
    while( z[n] && z[n]!='#' ) n++;
    if( n>MOBILE_READING_MAX ) n = MOBILE_READING_MAX;
    aKind[nVariant] = MOBILE_SPELL_FULL;
    aLen[nVariant++] = n;
    if( n>1 && z[1]=='h' ){
      aKind[nVariant] = 0;
      aLen[nVariant++] = 2;
    }
    if( n>0 ){
      aKind[nVariant] = MOBILE_SPELL_INITIALS;
      aLen[nVariant++] = 1;
    }
    for(i=0; rc==SQLITE_OK && i<nVariant; i++){
      int mNext = mKind & aKind[i];
      if( mNext==0 && pRun->nMixedLeft<=0 ) continue;
      memcpy(&zBuf[nBuf], z, aLen[i]);
      rc = mobileSpell(pCtx, pRun, azReading, iChar+1, nChar, mNext, zBuf, nBuf + aLen[i], xToken);
    }
    while( *z && *z!='#' ) z++;
    if( *z=='#' ) z++;
  }
  return rc;
}

/* Ends the run: a run of 2 to 64 characters gives the spellings of each
** window of 2 to 5 consecutive characters. */
static int mobileEndRun(void *pCtx, MobileRun *pRun, MobileTokenFn xToken){
  int rc = SQLITE_OK;
  if( pRun->n>=2 && pRun->n<=MOBILE_RUN_MAX ){
    char zBuf[MOBILE_WINDOW_MAX*MOBILE_READING_MAX + 1];
    int nWin = pRun->n<MOBILE_WINDOW_MAX ? pRun->n : MOBILE_WINDOW_MAX;
    int w;
    for(w=2; rc==SQLITE_OK && w<=nWin; w++){
      int i;
      for(i=0; rc==SQLITE_OK && i+w<=pRun->n; i++){
        rc = mobileSpell(pCtx, pRun, &pRun->azReading[i], 0, w,
                         MOBILE_SPELL_FULL|MOBILE_SPELL_INITIALS, zBuf, 0, xToken);
      }
    }
  }
  pRun->n = 0;
  return rc;
}

/* ---- Splitting -------------------------------------------------------------- */

/* Documents in name and plain columns, and every reason but a query. */
static int mobileTokenizeGeneral(MobileTokenizer *p, void *pCtx, const char *pText, int nText,
                                 int bPinyin, MobileTokenFn xToken){
  const unsigned char *zStart = (const unsigned char*)pText;
  const unsigned char *zTerm = zStart + nText;
  const unsigned char *zCsr = zStart;
  MobileRun run;
  int rc = SQLITE_OK;

  run.n = 0;
  run.nMixedLeft = MOBILE_MIXED_SPELLINGS;
  while( rc==SQLITE_OK && zCsr<zTerm ){
    if( *zCsr & 0x80 ){
      int iStart = (int)(zCsr - zStart);
      int iCode = mobileReadUtf8(&zCsr, zTerm);
      if( !mobileIsTokenChar(p, iCode) ){
        rc = mobileEndRun(pCtx, &run, xToken);
        continue;
      }
      rc = mobileCharToken(p, pCtx, &iCode, iStart, (int)(zCsr - zStart), xToken);
      if( rc==SQLITE_OK && bPinyin ){
        const char *zReadings = iCode ? code_to_pinyin_multi(iCode) : 0;
        if( zReadings ){
          rc = mobileReadingPrefixes(pCtx, zReadings, iStart, (int)(zCsr - zStart), xToken);
          if( run.n<MOBILE_RUN_MAX ) run.azReading[run.n] = zReadings;
          run.n++;
        }
      }
    }else{
      rc = mobileEndRun(pCtx, &run, xToken);
      if( rc!=SQLITE_OK ) break;
      if( p->aTokenChar[*zCsr] ){
        int n = 0;
        while( zCsr+n<zTerm && !(zCsr[n] & 0x80) && p->aTokenChar[zCsr[n]] ) n++;
        rc = mobileAsciiToken(p, pCtx, zCsr, n, (int)(zCsr - zStart), xToken);
        zCsr += n;
      }else{
        zCsr++;
      }
    }
  }
  if( rc==SQLITE_OK ) rc = mobileEndRun(pCtx, &run, xToken);
  return rc;
}

/* Queries: each non-ASCII letter alone, and each stretch of ASCII (spaces
** included) as one token. */
static int mobileTokenizeQuery(MobileTokenizer *p, void *pCtx, const char *pText, int nText,
                               MobileTokenFn xToken){
  const unsigned char *zStart = (const unsigned char*)pText;
  const unsigned char *zTerm = zStart + nText;
  const unsigned char *zCsr = zStart;
  int rc = SQLITE_OK;

  while( rc==SQLITE_OK && zCsr<zTerm ){
    int iStart = (int)(zCsr - zStart);
    if( *zCsr & 0x80 ){
      int iCode = mobileReadUtf8(&zCsr, zTerm);
      if( mobileIsTokenChar(p, iCode) ){
        rc = mobileCharToken(p, pCtx, &iCode, iStart, (int)(zCsr - zStart), xToken);
      }
    }else{
      int n = 0;
      while( zCsr+n<zTerm && !(zCsr[n] & 0x80) ) n++;
      rc = mobileAsciiToken(p, pCtx, zCsr, n, iStart, xToken);
      zCsr += n;
    }
  }
  return rc;
}

int fts5UnicodeTokenize(Fts5Tokenizer *pTok, void *pCtx, int flags, const char *pText, int nText,
                        MobileTokenFn xToken){
  MobileTokenizer *p = (MobileTokenizer*)pTok;
  int rc;

  if( flags==FTS5_TOKENIZE_QUERY ){
    rc = mobileTokenizeQuery(p, pCtx, pText, nText, xToken);
  }else if( flags==FTS5_TOKENIZE_DOCUMENT ){
    /* A negative column is one whose tokens are being removed. */
    int iCol = sqlite3_fts5_document_column();
    if( iCol<0 ) iCol = -iCol - 1;
    if( iCol>=MOBILE_MAX_COLUMNS ){
      rc = mobileTokenizeGeneral(p, pCtx, pText, nText, 0, xToken);
    }else if( p->aNumber[iCol] ){
      rc = mobileTokenizeNumber(p, pCtx, pText, nText, xToken);
    }else if( p->aOne[iCol] ){
      rc = mobileTokenizeOne(p, pCtx, pText, nText, xToken);
    }else if( p->aNone[iCol] ){
      rc = SQLITE_OK;
    }else{
      rc = mobileTokenizeGeneral(p, pCtx, pText, nText, p->aName[iCol], xToken);
    }
  }else{
    rc = mobileTokenizeGeneral(p, pCtx, pText, nText, 0, xToken);
  }
  return rc==SQLITE_DONE ? SQLITE_OK : rc;
}

/* ---- Registration ----------------------------------------------------------- */

fts5_api *fts5_api_from_db(sqlite3 *db){
  fts5_api *pRet = 0;
  sqlite3_stmt *pStmt = 0;
  if( sqlite3_prepare_v2(db, "SELECT fts5()", -1, &pStmt, 0)==SQLITE_OK
   && sqlite3_step(pStmt)==SQLITE_ROW
   && sqlite3_column_type(pStmt, 0)==SQLITE_BLOB
   && sqlite3_column_bytes(pStmt, 0)==sizeof(pRet)
  ){
    memcpy(&pRet, sqlite3_column_blob(pStmt, 0), sizeof(pRet));
  }
  sqlite3_finalize(pStmt);
  return pRet;
}

int sqlite3Fts5TokenizerInitMobile(fts5_api *pApi){
  fts5_tokenizer tokenizer = {fts5UnicodeCreate, fts5UnicodeDelete, fts5UnicodeTokenize};
  return pApi->xCreateTokenizer(pApi, "mobile", (void*)pApi, &tokenizer, 0);
}

static void mobileChineseToPinyinFunc(sqlite3_context *pCtx, int nArg, sqlite3_value **apArg){
  const char *zText = (const char*)sqlite3_value_text(apArg[0]);
  const char *zReadings;
  (void)nArg;
  if( zText==0 || zText[0]==0 ){
    sqlite3_result_null(pCtx);
    return;
  }
  zReadings = chinese_to_pinyin_multi(zText);
  if( zReadings ){
    sqlite3_result_text(pCtx, zReadings, -1, SQLITE_STATIC);
  }else{
    sqlite3_result_null(pCtx);
  }
}

int sqlite3_init_fts_mobile_tokenizer(sqlite3 *db){
  fts5_api *pApi = fts5_api_from_db(db);
  int rc;
  if( pApi==0 ) return SQLITE_ERROR;
  rc = sqlite3Fts5TokenizerInitMobile(pApi);
  if( rc==SQLITE_OK ){
    rc = sqlite3_create_function(db, "chinese_to_pinyin", 1, SQLITE_UTF8, 0,
                                 mobileChineseToPinyinFunc, 0, 0);
  }
  return rc;
}

/* ---- Pinyin lookups --------------------------------------------------------- */

/* Characters whose reading as a family name is their second reading. */
static const int aMobileFamilyNames[] = {
  0x4E07, 0x4E50, 0x4EC7, 0x4F1A, 0x533A, 0x5361, 0x53E5, 0x53EC, 0x5401, 0x5458,
  0x555C, 0x5708, 0x5B93, 0x6298, 0x6734, 0x67CF, 0x67E5, 0x6D17, 0x7387, 0x79CD,
  0x79D8, 0x7B2E, 0x7C98, 0x7E41, 0x7FDF, 0x851A, 0x8584, 0x8983, 0x89E3, 0x8D32,
  0x8F67, 0x9022, 0x90C7, 0x90FD, 0x9561, 0x963F, 0x9697, 0x9889,
};

int utf8_to_code(const char *zText){
  const unsigned char *z = (const unsigned char*)zText;
  if( z==0 || z[0]<0xE0 || z[0]>0xEF || z[1]==0 || z[2]==0 ) return 0;
  return ((z[0] & 0x0F)<<12) | ((z[1] & 0x3F)<<6) | (z[2] & 0x3F);
}

char *chinese_to_pinyin_multi(const char *zText){
  return code_to_pinyin_multi(utf8_to_code(zText));
}

/* Copies reading number iReading (from 0) of zReadings; non-zero when it has
** at least two letters. */
static int mobileCopyReading(const char *zReadings, int iReading, char *zOut){
  const char *z = zReadings;
  int n = 0;
  while( iReading>0 && *z ){
    if( *z++=='#' ) iReading--;
  }
  if( iReading==0 ){
    while( z[n] && z[n]!='#' ) n++;
    memcpy(zOut, z, n);
  }
  zOut[n] = 0;
  return n>=2;
}

int chinese_to_pinyin_single(const char *zText, char *zOut){
  const char *zReadings = chinese_to_pinyin_multi(zText);
  if( zReadings==0 ) return 0;
  return mobileCopyReading(zReadings, 0, zOut);
}

int chinese_to_family_pinyin_single(const char *zText, char *zOut){
  int iCode = utf8_to_code(zText);
  int iLo = 0;
  int iHi = (int)(sizeof(aMobileFamilyNames)/sizeof(aMobileFamilyNames[0])) - 1;
  while( iHi>=iLo ){
    int iTest = (iHi + iLo) / 2;
    if( iCode==aMobileFamilyNames[iTest] ){
      const char *zReadings = code_to_pinyin_multi(iCode);
      if( zReadings==0 ) return 0;
      return mobileCopyReading(zReadings, 1, zOut);
    }
    if( iCode>aMobileFamilyNames[iTest] ){
      iLo = iTest + 1;
    }else{
      iHi = iTest - 1;
    }
  }
  return chinese_to_pinyin_single(zText, zOut);
}
