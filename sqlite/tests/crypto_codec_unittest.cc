// The page codec as a stored format: keyed files must be plain AES-128-ECB over whole pages, readable by
// OpenSSL and Debian's stock sqlite3 once decrypted, and key changes must keep every page readable.
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>

#include "gtest/gtest.h"
#include "sqlite/codec/aes.h"
#include "sqlite/codec/codec_testing.h"
#include "sqlite/tests/engine_test_util.h"

namespace {

using engine_test::FileExists;
using engine_test::Hex;
using engine_test::RawDb;
using engine_test::ReadFileBytes;
using engine_test::RunProgram;
using engine_test::ScratchDir;

// The explicit length keeps the zero byte that ends the magic in the file header; built from the
// bare literal, the string would stop after 15 characters.
const std::string kMagic("SQLite format 3\0", 16);
const std::string kKeyA = "0123456789abcdefGHIJ";  // 20 bytes: only the first 16 count
const std::string kKeyB = "another pass phrase, B";

// About 40 pages of rows; the summary is printed alike by this engine and by Debian's sqlite3.
const char kFill[] =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, data BLOB);"
    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<1200) "
    "INSERT INTO t SELECT i, 'row-' || i || '-' || hex(randomblob(40)), randomblob(i % 97) FROM c;"
    "INSERT INTO t VALUES(5000, 'it''s \"quoted\"', x'00ff00');";
// Random bytes enter the summary only through their lengths, so each database filled by kFill
// gives the same text. It begins with 1201 rows and the id sum 725600, which is 720600 for ids 1
// to 1200 plus 5000.
const char kSummary[] =
    "SELECT count(*), sum(id), sum(length(name)), sum(length(data)), "
    "(SELECT name FROM t WHERE id=5000), hex((SELECT data FROM t WHERE id=5000)) FROM t;";

std::string Summary(RawDb& db) {
  int rc = SQLITE_OK;
  std::string s = db.Query(kSummary, &rc);
  EXPECT_EQ(SQLITE_OK, rc) << sqlite3_errmsg(db.get());
  return s;
}

// Makes a keyed (or, with an empty key, plain) database and returns its summary.
std::string MakeDatabase(const std::string& path, const std::string& key, const char* journal_mode) {
  RawDb db(path, key.empty() ? nullptr : &key);
  EXPECT_EQ(SQLITE_OK, db.open_rc());
  // Set before the first table is made. WAL mode is recorded in the file header, so later
  // connections to the file find it without asking for it again.
  db.Query(std::string("PRAGMA journal_mode=") + journal_mode);
  EXPECT_EQ(SQLITE_OK, db.Exec(kFill)) << sqlite3_errmsg(db.get());
  return Summary(db);
}

// Runs the separate sqlite3 program, which creates the file when it does not exist yet. Two tests
// below get a database that way which this engine has not written.
std::string StockSqlite(const std::string& path, const std::string& sql) {
  auto r = RunProgram({"sqlite3", "-batch", path, sql});
  EXPECT_EQ(0, r.exit_code) << r.out;
  return r.out;
}

// SQLite puts off reading the file until a statement needs it, so a wrong key shows up at the
// first query and not at opening. Asking for the schema table forces page 1 to be read and
// decrypted.
int FirstReadResult(RawDb& db) {
  int rc = SQLITE_OK;
  db.Query("SELECT count(*) FROM sqlite_master", &rc);
  return rc;
}

TEST(CryptoCodecTest, KeyedFileDecryptsWithOpenSslIntoAStockDatabase) {
  ScratchDir dir;
  const std::string path = dir.File("keyed.db");
  std::string expected;
  {
    RawDb db(path, kKeyA);
    db.Query("PRAGMA journal_mode=WAL");
    ASSERT_EQ(SQLITE_OK, db.Exec(kFill));
    expected = Summary(db);
    // Moves the pages from the log into the database file, the only file that openssl is given
    // below.
    ASSERT_EQ(SQLITE_OK, db.Exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  const std::string bytes = ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 40u * 4096);
  EXPECT_NE(kMagic, bytes.substr(0, 16)) << "page 1 must be encrypted too";

  // AES-128 takes 16 key bytes, so the last four of kKeyA are cut off. One ECB run over the whole
  // file can work because pages are a multiple of 16 bytes and no page has a start value of its
  // own.
  auto r = RunProgram({"openssl", "enc", "-d", "-aes-128-ecb", "-nopad", "-K", Hex(kKeyA.substr(0, 16)), "-in", path,
                       "-out", dir.File("plain.db")});
  ASSERT_EQ(0, r.exit_code) << r.out;
  EXPECT_EQ(kMagic, ReadFileBytes(dir.File("plain.db")).substr(0, 16));
  EXPECT_EQ("ok\n" + expected, StockSqlite(dir.File("plain.db"), std::string("PRAGMA integrity_check;") + kSummary));
}

// The CPU's AES instructions and the table-driven cipher are one format: each reads what the other wrote,
// a key change included.
TEST(CryptoCodecTest, CpuAndTableCiphersReadEachOthersFiles) {
  for (int write_with_tables : {0, 1}) {
    SCOPED_TRACE(write_with_tables);
    ScratchDir dir;
    const std::string path = dir.File("x.db");
    sqlite3_codec_test_use_tables(write_with_tables);
    const std::string summary = MakeDatabase(path, kKeyA, "WAL");
    {
      RawDb db(path, kKeyA);
      ASSERT_EQ(SQLITE_OK, sqlite3_rekey(db.get(), kKeyB.data(), static_cast<int>(kKeyB.size())));
    }
    // The switch falls between two connections: the fill and the key change ran with one cipher,
    // and this read uses the other.
    sqlite3_codec_test_use_tables(!write_with_tables);
    RawDb db(path, kKeyB);
    EXPECT_EQ(summary, Summary(db));
  }
  // The setting takes no connection and outlasts this test, so it is put back for the tests that
  // follow.
  sqlite3_codec_test_use_tables(0);
}

TEST(CryptoCodecTest, StockDatabaseEncryptedWithOpenSslOpensUnderTheKey) {
  ScratchDir dir;
  const std::string plain = dir.File("stock.db");
  const std::string expected = StockSqlite(plain, std::string(kFill) + kSummary);
  ASSERT_FALSE(expected.empty());

  const std::string keyed = dir.File("keyed.db");
  auto r = RunProgram(
      {"openssl", "enc", "-e", "-aes-128-ecb", "-nopad", "-K", Hex(kKeyA.substr(0, 16)), "-in", plain, "-out", keyed});
  ASSERT_EQ(0, r.exit_code) << r.out;

  RawDb db(keyed, kKeyA);
  EXPECT_EQ("ok\n", db.Query("PRAGMA integrity_check"));
  EXPECT_EQ(expected, Summary(db));
}

// The engine guesses the page size from the raw header before the codec runs; on a keyed file that is
// ciphertext. Keys whose ciphertext happens to show another valid page size, or the right one with
// reserved bytes, must still open the file.
TEST(CryptoCodecTest, CipherHeaderThatLooksLikeAnotherPageSizeStillOpens) {
  ScratchDir dir;
  const std::string plain = dir.File("stock.db");
  const std::string expected = StockSqlite(plain, std::string(kFill) + kSummary);
  // Bytes 16 to 31 are the file's second AES block. ECB encrypts it independently of the rest, so
  // the search below can tell what the raw header of the keyed file will show by encrypting this
  // one block per key.
  const std::string block = ReadFileBytes(plain).substr(16, 16);  // page size, versions, reserve, ...

  struct Case {
    const char* name;
    // cipher[0] and cipher[1] are file bytes 16 and 17, the page size; cipher[4] is byte 20, the
    // space reserved at the end of each page.
    bool (*matches)(const unsigned char* cipher);
  };
  const Case cases[] = {
      {"another page size",
       [](const unsigned char* c) {
         // The header stores the size big-endian, with 1 standing for 65536. Shifting the low byte
         // by 16 covers both forms: 0x20 0x00 gives 8192, and 0x00 0x01 gives 65536.
         const unsigned size = (c[0] << 8) | (c[1] << 16);
         return size != 4096 && size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
       }},
      {"this page size with reserved bytes", [](const unsigned char* c) { return c[0] == 0x10 && c[1] == 0 && c[4]; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string key;
    // Seven of the 65536 values of the two size bytes satisfy the first case, about one key in
    // 9400. The second needs one exact value and a non-zero fifth byte, about one key in 65800, so
    // the limit leaves ample room.
    for (int i = 0; i < 4000000 && key.empty(); ++i) {
      char candidate[17];
      // Sixteen digits and the closing zero fill the buffer exactly; 7 becomes "0000000000000007".
      // The key is thus a full 16 bytes and needs no filling up.
      snprintf(candidate, sizeof(candidate), "%016d", i);
      aes_encrypt_ctx enc;
      aes_encrypt_key128(reinterpret_cast<const unsigned char*>(candidate), &enc);
      unsigned char cipher[16];
      aes_encrypt(reinterpret_cast<const unsigned char*>(block.data()), cipher, &enc);
      if (c.matches(cipher))
        key = candidate;
    }
    ASSERT_FALSE(key.empty());

    const std::string keyed = dir.File("keyed.db");
    auto r =
        RunProgram({"openssl", "enc", "-e", "-aes-128-ecb", "-nopad", "-K", Hex(key), "-in", plain, "-out", keyed});
    ASSERT_EQ(0, r.exit_code) << r.out;
    RawDb db(keyed, key);
    EXPECT_EQ("ok\n", db.Query("PRAGMA integrity_check"));
    EXPECT_EQ(expected, Summary(db));
  }
}

TEST(CryptoCodecTest, MissingOrWrongKeyFailsWithNotADatabase) {
  ScratchDir dir;
  const std::string path = dir.File("keyed.db");
  MakeDatabase(path, kKeyA, "WAL");

  struct Case {
    const char* name;
    bool keyed;
    std::string key;
  };
  // The 15-byte key is filled up to 16, so it differs from kKeyA in the last byte that counts, the
  // 'f', and that must be enough to fail.
  const Case cases[] = {
      {"no key", false, ""},
      {"another key", true, kKeyB},
      {"first 15 bytes only", true, kKeyA.substr(0, 15)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawDb db(path, c.keyed ? &c.key : nullptr);
    // A wrong key decrypts page 1 to bytes without the magic, which the engine reports as no
    // database; with no key it sees the ciphertext itself.
    EXPECT_EQ(SQLITE_NOTADB, FirstReadResult(db));
    EXPECT_STREQ("file is encrypted or is not a database", sqlite3_errmsg(db.get()));
  }
}

TEST(CryptoCodecTest, OnlyTheFirstSixteenBytesOfAPassPhraseCount) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string written_with;
    std::string opened_with;
  };
  const Case cases[] = {
      {"20 bytes, then their first 16", kKeyA, kKeyA.substr(0, 16)},
      {"16 bytes, then 16 and more", kKeyA.substr(0, 16), kKeyA + " and a tail past the buffer of 44 bytes"},
      {"5 bytes, then completed with the fill byte", "abcde", std::string("abcde") + std::string(11, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first two characters of the name keep the cases in separate files: "20.db", "16.db" and
    // "5 .db".
    const std::string path = dir.File(std::string(c.name).substr(0, 2) + ".db");
    const std::string expected = MakeDatabase(path, c.written_with, "WAL");
    RawDb db(path, c.opened_with);
    EXPECT_EQ(expected, Summary(db));
  }
}

TEST(CryptoCodecTest, EmptyOrNegativeKeyLengthLeavesTheDatabasePlain) {
  ScratchDir dir;
  for (int length : {0, -5}) {
    SCOPED_TRACE(length);
    const std::string path = dir.File("plain" + std::to_string(length) + ".db");
    {
      RawDb db(path);
      // The call answers SQLITE_OK although no key takes effect, so the test has to look at the
      // file's first bytes to see that it is plain.
      EXPECT_EQ(SQLITE_OK, sqlite3_key(db.get(), "some key", length));
      ASSERT_EQ(SQLITE_OK, db.Exec(kFill));
    }
    EXPECT_EQ(kMagic, ReadFileBytes(path).substr(0, 16));
  }
}

// ECB with no page tweak: equal plain blocks anywhere give equal cipher blocks.
TEST(CryptoCodecTest, EqualPlainBlocksGiveEqualCipherBlocks) {
  ScratchDir dir;
  const std::string path = dir.File("keyed.db");
  // Exactly one AES block long, so repeating it 1024 times gives a blob of 16 KiB whose aligned
  // blocks are all equal.
  const std::string pattern = "0123456789ABCDEF";
  {
    RawDb db(path, kKeyA);
    ASSERT_EQ(SQLITE_OK, db.Exec("CREATE TABLE b(v BLOB)"));
    sqlite3_stmt* stmt = nullptr;
    std::string blob;
    for (int i = 0; i < 1024; ++i)
      blob += pattern;
    sqlite3_prepare_v2(db.get(), "INSERT INTO b VALUES(?)", -1, &stmt, nullptr);
    sqlite3_bind_blob(stmt, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(SQLITE_DONE, sqlite3_step(stmt));
    sqlite3_finalize(stmt);
  }
  // Cell headers and overflow page headers shift the blob, so the pattern lies at some rotation.
  aes_encrypt_ctx enc;
  aes_encrypt_key128(reinterpret_cast<const unsigned char*>(kKeyA.data()), &enc);
  std::set<std::string> cipher_blocks;
  for (size_t shift = 0; shift < 16; ++shift) {
    unsigned char block[16];
    // Reading 16 bytes from the doubled pattern gives one rotation: shift 3 yields
    // "3456789ABCDEF012". The largest shift, 15, still ends inside the 32 bytes.
    aes_encrypt(reinterpret_cast<const unsigned char*>((pattern + pattern).data() + shift), block, &enc);
    cipher_blocks.insert(std::string(reinterpret_cast<char*>(block), 16));
  }
  const std::string bytes = ReadFileBytes(path);
  int hits = 0;
  // Pages start at multiples of 16, so these steps fall on the cipher's own blocks. An overflow
  // page of 4096 bytes begins with a 4-byte page number, which spoils its first block and leaves
  // 255 that can match.
  for (size_t i = 0; i + 16 <= bytes.size(); i += 16)
    hits += cipher_blocks.count(bytes.substr(i, 16));
  EXPECT_GT(hits, 1000);  // of the blob's 1024 blocks, a few straddle page boundaries
}

TEST(CryptoCodecTest, AttachWithoutKeyStaysPlainAndWithKeyIsEncrypted) {
  ScratchDir dir;
  {
    RawDb db(dir.File("main.db"), kKeyA);
    ASSERT_EQ(SQLITE_OK, db.Exec("CREATE TABLE m(x)"));
    // The key of the main database is not handed on: an attached file gets a key only from its own
    // KEY clause.
    ASSERT_EQ(SQLITE_OK, db.Exec("ATTACH '" + dir.File("plain.db") + "' AS p"));
    ASSERT_EQ(SQLITE_OK, db.Exec("ATTACH '" + dir.File("other.db") + "' AS o KEY '" + kKeyB + "'"));
    ASSERT_EQ(SQLITE_OK, db.Exec("CREATE TABLE p.t(x); INSERT INTO p.t VALUES('in the clear');"
                                 "CREATE TABLE o.t(x); INSERT INTO o.t VALUES('under key B');"));
  }
  EXPECT_NE(kMagic, ReadFileBytes(dir.File("main.db")).substr(0, 16));
  EXPECT_EQ("in the clear\n", StockSqlite(dir.File("plain.db"), "SELECT x FROM t"));
  EXPECT_NE(kMagic, ReadFileBytes(dir.File("other.db")).substr(0, 16));
  RawDb other(dir.File("other.db"), kKeyB);
  EXPECT_EQ("under key B\n", other.Query("SELECT x FROM t"));
}

TEST(CryptoCodecTest, WalFramesAndJournalPagesAreEncrypted) {
  ScratchDir dir;
  const std::string marker = "MARKER-IN-CLEAR-TEXT-4711";

  // WAL: frames stay in the log while the connection is open and nothing checkpoints.
  {
    const std::string path = dir.File("wal.db");
    RawDb db(path, kKeyA);
    ASSERT_EQ("wal\n", db.Query("PRAGMA journal_mode=WAL"));
    db.Exec("PRAGMA wal_autocheckpoint=0");
    ASSERT_EQ(SQLITE_OK, db.Exec("CREATE TABLE t(x); INSERT INTO t VALUES('" + marker + "')"));
    const std::string wal = ReadFileBytes(path + "-wal");
    // The log's header alone takes 32 bytes. Without this check the search for the marker would
    // also succeed on a log that holds no frames.
    ASSERT_GT(wal.size(), 32u);
    EXPECT_EQ(std::string::npos, wal.find(marker));

    // The page image of the frame for page 1 decrypts to the database header.
    auto be32 = [&](size_t at) {
      // Numbers in the log's headers are big-endian on every machine. The cast to uint8_t comes
      // first because a negative char would otherwise spread its sign over the upper bits.
      return (uint32_t(uint8_t(wal[at])) << 24) | (uint32_t(uint8_t(wal[at + 1])) << 16) |
             (uint32_t(uint8_t(wal[at + 2])) << 8) | uint32_t(uint8_t(wal[at + 3]));
    };
    // The log's own headers are not encrypted, only the page images, so the page size can be read
    // directly.
    const uint32_t page_size = be32(8);
    aes_decrypt_ctx dec;
    aes_decrypt_key128(reinterpret_cast<const unsigned char*>(kKeyA.data()), &dec);
    bool found_page1 = false;
    // A frame is a 24-byte header, which begins with the page number, followed by the page image.
    // With pages of 4096 bytes the frames start at 32, 4152 and so on.
    for (size_t frame = 32; frame + 24 + page_size <= wal.size(); frame += 24 + page_size) {
      if (be32(frame) != 1)
        continue;
      unsigned char head[16];
      aes_decrypt(reinterpret_cast<const unsigned char*>(wal.data() + frame + 24), head, &dec);
      EXPECT_EQ(kMagic, std::string(reinterpret_cast<char*>(head), 16));
      found_page1 = true;
    }
    // Guards against a loop that met no frame of page 1 and so compared nothing.
    EXPECT_TRUE(found_page1);
  }

  // Rollback journal: PERSIST keeps the journal's page images after the commit.
  {
    const std::string path = dir.File("journal.db");
    RawDb db(path, kKeyA);
    ASSERT_EQ("persist\n", db.Query("PRAGMA journal_mode=PERSIST"));
    ASSERT_EQ(SQLITE_OK, db.Exec("CREATE TABLE t(x); INSERT INTO t VALUES('" + marker + "')"));
    // A rollback journal keeps pages as they were before a change. The row with the marker
    // therefore gets into the journal through this update, not through the insert.
    ASSERT_EQ(SQLITE_OK, db.Exec("UPDATE t SET x='changed'"));
    const std::string journal = ReadFileBytes(path + "-journal");
    ASSERT_GT(journal.size(), 512u);
    EXPECT_EQ(std::string::npos, journal.find(marker));
    EXPECT_EQ(std::string::npos, ReadFileBytes(path).find("changed"));
  }
}

TEST(CryptoCodecTest, KeyGivenByPragmaHexKeyOrUriOpensTheSameFile) {
  ScratchDir dir;
  const std::string path = dir.File("keyed.db");
  const std::string expected = MakeDatabase(path, kKeyA, "DELETE");

  struct Case {
    const char* name;
    std::string uri;
    std::string pragma;
  };
  const Case cases[] = {
      {"pragma key", path, "PRAGMA key='" + kKeyA + "'"},
      {"pragma hexkey", path, "PRAGMA hexkey='" + Hex(kKeyA) + "'"},
      {"uri hexkey", "file:" + path + "?hexkey=" + Hex(kKeyA.substr(0, 16)), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawDb db(c.uri);
    ASSERT_EQ(SQLITE_OK, db.open_rc());
    if (!c.pragma.empty()) {
      EXPECT_EQ(SQLITE_OK, db.Exec(c.pragma));
    }
    EXPECT_EQ(expected, Summary(db));
  }
}

TEST(CryptoCodecTest, PragmaRekeyAndHexRekeyChangeTheKey) {
  ScratchDir dir;
  const std::string path = dir.File("keyed.db");
  const std::string expected = MakeDatabase(path, kKeyA, "WAL");
  // The hex form is decoded to these bytes before use, so the last connection can open the file
  // with the text itself.
  const std::string hex_key = "a key given in hex";
  {
    RawDb db(path, kKeyA);
    EXPECT_EQ(SQLITE_OK, db.Exec("PRAGMA rekey='" + kKeyB + "'"));
  }
  {
    RawDb db(path, kKeyB);
    EXPECT_EQ(expected, Summary(db));
    EXPECT_EQ(SQLITE_OK, db.Exec("PRAGMA hexrekey='" + Hex(hex_key) + "'"));
  }
  RawDb db(path, hex_key);
  EXPECT_EQ(expected, Summary(db));
}

// The parameter is the journal mode the database is filled in. A key change rewrites the pages
// through that journal, so both kinds are covered.
class RekeyTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RekeyTest, ChangesAddsOrRemovesTheKey) {
  const char* journal_mode = GetParam();
  struct Case {
    const char* name;
    std::string from;  // empty: plain
    std::string to;    // empty: remove the key
  };
  const Case cases[] = {
      {"A to B", kKeyA, kKeyB},
      {"A to none", kKeyA, ""},
      {"plain to A", "", kKeyA},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The length of the new key tells the two cases starting with A apart: the files are "A22.db",
    // "A0.db" and "p20.db".
    const std::string path = dir.File(std::string(c.name).substr(0, 1) + std::to_string(c.to.size()) + ".db");
    const std::string expected = MakeDatabase(path, c.from, journal_mode);
    {
      RawDb db(path, c.from.empty() ? nullptr : &c.from);
      ASSERT_EQ(SQLITE_OK,
                sqlite3_rekey(db.get(), c.to.empty() ? nullptr : c.to.data(), static_cast<int>(c.to.size())));
      // Read on the connection that changed the key: it must go on working under the new one
      // without being opened again.
      EXPECT_EQ(expected, Summary(db));
    }
    // Closing the last connection removes the log, so no page image under the former key is left
    // beside the file.
    EXPECT_FALSE(FileExists(path + "-wal"));

    if (c.to.empty()) {
      EXPECT_EQ(kMagic, ReadFileBytes(path).substr(0, 16));
      EXPECT_EQ("ok\n" + expected, StockSqlite(path, std::string("PRAGMA integrity_check;") + kSummary));
    } else {
      EXPECT_NE(kMagic, ReadFileBytes(path).substr(0, 16));
      RawDb db(path, c.to);
      EXPECT_EQ("ok\n", db.Query("PRAGMA integrity_check"));
      EXPECT_EQ(expected, Summary(db));
    }
    // For the case that began plain this opens without a key, which must fail just as the former
    // key does.
    RawDb old(path, c.from.empty() ? nullptr : &c.from);
    EXPECT_EQ(SQLITE_NOTADB, FirstReadResult(old));
  }
}

INSTANTIATE_TEST_SUITE_P(JournalModes, RekeyTest, ::testing::Values("WAL", "DELETE"));

TEST(CryptoCodecTest, RemovingTheKeyOfAPlainDatabaseChangesNothing) {
  ScratchDir dir;
  const std::string path = dir.File("plain.db");
  MakeDatabase(path, "", "DELETE");
  const std::string before = ReadFileBytes(path);
  {
    RawDb db(path);
    EXPECT_EQ(SQLITE_OK, sqlite3_rekey(db.get(), nullptr, 0));
  }
  // Even the change counter in the header, which a commit in this mode would raise, is the same,
  // so nothing was written at all.
  EXPECT_TRUE(before == ReadFileBytes(path));
}

TEST(CryptoCodecTest, KeyChangeRewritesEveryPage) {
  ScratchDir dir;
  const std::string path = dir.File("keyed.db");
  RawDb db(path, kKeyA);
  ASSERT_EQ("wal\n", db.Query("PRAGMA journal_mode=WAL"));
  db.Exec("PRAGMA wal_autocheckpoint=0");
  ASSERT_EQ(SQLITE_OK, db.Exec(kFill));
  // The three columns are busy, frames in the log and frames copied. Emptying the log here makes
  // the later count cover the key change alone.
  ASSERT_EQ("0|0|0\n", db.Query("PRAGMA wal_checkpoint(TRUNCATE)"));
  // The text ends with a newline, which is cut off where the number stands in the middle column:
  // 40 pages would give "0|40|40" and a newline.
  const std::string pages = db.Query("PRAGMA page_count");

  ASSERT_EQ(SQLITE_OK, sqlite3_rekey(db.get(), kKeyB.data(), static_cast<int>(kKeyB.size())));
  // One commit holding every page: the log has exactly page_count frames.
  EXPECT_EQ("0|" + pages.substr(0, pages.size() - 1) + "|" + pages, db.Query("PRAGMA wal_checkpoint"));
}

TEST(CryptoCodecTest, VacuumKeepsTheFileEncrypted) {
  ScratchDir dir;
  const std::string path = dir.File("keyed.db");
  MakeDatabase(path, kKeyA, "DELETE");
  {
    RawDb db(path, kKeyA);
    // VACUUM builds the new content in a temporary database and copies it back, so the pages must
    // pass through the codec again on their way into the file.
    ASSERT_EQ(SQLITE_OK, db.Exec("DELETE FROM t WHERE id % 2 = 0 AND id < 5000; VACUUM;"));
  }
  EXPECT_NE(kMagic, ReadFileBytes(path).substr(0, 16));
  RawDb db(path, kKeyA);
  EXPECT_EQ("ok\n", db.Query("PRAGMA integrity_check"));
  // Of the ids 1 to 1200 the 600 odd ones remain, and row 5000 is kept by the condition.
  EXPECT_EQ("601\n", db.Query("SELECT count(*) FROM t"));
}

// A VFS over the default one whose main-database writes fail once, after a set number succeeded.
class FailingWrites {
 public:
  // Does its work once per process. SQLite keeps the pointers to the VFS and its method table
  // after registration, which is why both are static members.
  static void Register() {
    static bool done = false;
    if (done)
      return;
    done = true;
    base_ = sqlite3_vfs_find(nullptr);
    // The copy takes over the default's other functions and its private data pointer, so deleting
    // files or checking for them goes straight to the default code.
    vfs_ = *base_;
    vfs_.zName = "vonmir_failing_writes";
    // SQLite allocates this many bytes for a file: room for File, followed by whatever the default
    // VFS needs for its own.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
    vfs_.xOpen = Open;
    methods_ = sqlite3_io_methods{};
    methods_.iVersion = 1;  // no shared memory: rollback journal only
    // The methods pass the call on to the wrapped file's own table; xWrite is the one that may
    // answer by itself.
    methods_.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
    methods_.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
      return Real(f)->pMethods->xRead(Real(f), p, n, o);
    };
    methods_.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
      // fetch_sub returns the count before lowering it. After Arm(10) ten writes see 10 down to 1,
      // and the eleventh sees 0 and fails. From then on the count is negative, so the writes of
      // the rollback get through. Testing main_db first keeps journal writes out of the count.
      if (reinterpret_cast<File*>(f)->main_db && writes_left_.fetch_sub(1) == 0)
        return SQLITE_IOERR_WRITE;
      return Real(f)->pMethods->xWrite(Real(f), p, n, o);
    };
    methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return Real(f)->pMethods->xTruncate(Real(f), s); };
    methods_.xSync = [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); };
    methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return Real(f)->pMethods->xFileSize(Real(f), s); };
    methods_.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
    methods_.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
    methods_.xCheckReservedLock = [](sqlite3_file* f, int* r) {
      return Real(f)->pMethods->xCheckReservedLock(Real(f), r);
    };
    methods_.xFileControl = [](sqlite3_file* f, int op, void* a) {
      return Real(f)->pMethods->xFileControl(Real(f), op, a);
    };
    methods_.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
    methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
      return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
    };
    // The zero leaves the default VFS in place, so a connection gets this one only by naming it.
    sqlite3_vfs_register(&vfs_, 0);
  }
  // The write after `succeeding` more main-database writes fails; a negative count never fails.
  static void Arm(int succeeding) { writes_left_ = succeeding; }

 private:
  struct File {
    // Must stay the first member, since SQLite handles a File through a pointer to sqlite3_file.
    sqlite3_file base;
    bool main_db;
  };
  // The wrapped file lies directly behind File in the same allocation, so adding one to the File
  // pointer reaches it.
  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<File*>(f) + 1); }
  static int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out_flags) {
    auto* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    file->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    int rc = base_->xOpen(base_, name, Real(f), flags, out_flags);
    // SQLite calls xClose whenever pMethods is set, even after a failed open. Following the
    // wrapped file's own pointer means it is closed exactly when it asks to be.
    if (Real(f)->pMethods)
      file->base.pMethods = &methods_;
    return rc;
  }
  static inline sqlite3_vfs* base_ = nullptr;
  static inline sqlite3_vfs vfs_{};
  static inline sqlite3_io_methods methods_{};
  static inline std::atomic<int> writes_left_{-1};
};

// A key change that fails half-way through writing the file must leave every page under the old key:
// the rollback puts back the journal's page images, so those must be under the old key too.
TEST(CryptoCodecTest, FailedKeyChangeInRollbackModeKeepsTheOldKey) {
  FailingWrites::Register();
  ScratchDir dir;
  const std::string path = dir.File("keyed.db");
  const std::string expected = MakeDatabase(path, kKeyA, "DELETE");
  {
    RawDb db(path, &kKeyA, "vonmir_failing_writes");
    ASSERT_EQ(SQLITE_OK, db.open_rc());
    // The failing VFS offers no shared memory, and the case at hand is the rollback journal, so
    // the mode is confirmed first.
    ASSERT_EQ("delete\n", db.Query("PRAGMA journal_mode"));
    // The file has about 40 pages, so stopping after ten writes leaves pages under both keys for
    // the rollback to repair.
    FailingWrites::Arm(10);
    // The mask reduces an extended code to its primary one: SQLITE_IOERR_WRITE is 778, and 778 &
    // 0xff is 10, SQLITE_IOERR.
    EXPECT_EQ(SQLITE_IOERR, sqlite3_rekey(db.get(), kKeyB.data(), static_cast<int>(kKeyB.size())) & 0xff);
    FailingWrites::Arm(-1);
    // Pages and codec must both be back at the old key: this connection reads on without being
    // given a key again.
    EXPECT_EQ(expected, Summary(db));
  }
  RawDb db(path, kKeyA);
  EXPECT_EQ("ok\n", db.Query("PRAGMA integrity_check"));
  EXPECT_EQ(expected, Summary(db));
  // With the file opened afresh, the new key must not fit page 1, even though the change had begun
  // writing.
  RawDb other(path, kKeyB);
  EXPECT_EQ(SQLITE_NOTADB, FirstReadResult(other));
}

TEST(EngineBuildTest, VersionAndCompileOptions) {
  EXPECT_STREQ("3.15.2", sqlite3_libversion());
  EXPECT_EQ(1, sqlite3_threadsafe());
  for (const char* option : {"HAS_CODEC", "ENABLE_FTS5", "TEMP_STORE=2", "THREADSAFE=1"}) {
    // SQLite accepts option names without their SQLITE_ prefix.
    EXPECT_EQ(1, sqlite3_compileoption_used(option)) << option;
  }
  RawDb db(":memory:");
  // Goes beyond the option's name and shows that the full-text module is registered and answers a
  // query.
  EXPECT_EQ(SQLITE_OK, db.Exec("CREATE VIRTUAL TABLE f USING fts5(body); INSERT INTO f VALUES('hello world');"));
  EXPECT_EQ("1\n", db.Query("SELECT count(*) FROM f WHERE f MATCH 'world'"));
}

}  // namespace
