/*
 * Checks the zip reader against the command-line tools: SetUp builds archives with zip in a fresh
 * temporary folder, and the tests take what unzip prints as the expected names and bytes. An entry
 * is read in a fixed order: move to it, open it, read until zero or a negative result, close it.
 * The tests follow that order over files and over bytes in memory, with and without a password,
 * and the last one makes calls outside it to see them refused.
 */
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "include/cef_stream.h"
#include "include/cef_zip_reader.h"
#include "include/wrapper/cef_byte_read_handler.h"

namespace {

// Archives made by the zip tool and read back by unzip, to compare the reader with.
class ZipReaderTest : public ::testing::Test {
 protected:
  // Makes three archives: plain.zip with everything including the empty folder, locked.zip
  // encrypted and compressed, and stored.zip with one entry encrypted but not compressed. Zipping
  // from inside src keeps that prefix out of the entry names.
  void SetUp() override {
    char pattern[] = "/tmp/cef_zip_XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    Write("src/Index.HTML", "<html>index</html>");
    Write("src/index.html", "lower case twin");
    // 200003 bytes take at least 258 reads of ReadAll's 777-byte buffer, and the different tail
    // makes a cut-off end visible.
    Write("src/Folder/Deep/app.js", std::string(200000, 'x') + "end");
    Write("src/Folder/empty.txt", "");
    ASSERT_EQ("", Run("mkdir -p src/EmptyDir && cd src && zip -q -r ../plain.zip . && zip -q -r -P s3cret "
                      "../locked.zip Index.HTML Folder && zip -q -0 -P s3cret ../stored.zip Folder/Deep/app.js"));
  }
  void TearDown() override { Run("rm -rf '" + dir_ + "'"); }

  // The folders are made first because ofstream does not create them. The stream is a temporary,
  // so the file is flushed and closed when the statement ends, before a later command reads it.
  // Names stand in single quotes for the shell and so must not contain one.
  void Write(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    Run("mkdir -p \"$(dirname '" + path + "')\"");
    std::ofstream(path, std::ios::binary) << content;
  }

  // Runs a shell command in the scratch folder; its standard output (standard error is dropped).
  std::string Run(const std::string& command) {
    std::string full = "cd '" + dir_ + "' && " + command + " 2>/dev/null";
    FILE* pipe = popen(full.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    // Appends by length, so zero bytes in an unpacked file survive. Reading to the end before
    // pclose keeps the command from being cut off while it still writes.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, n);
    pclose(pipe);
    return out;
  }

  // Reads the open entry in small, uneven pieces; the error count is kept apart.
  static std::string ReadAll(CefRefPtr<CefZipReader> zip, int* last = nullptr) {
    std::string content;
    char buffer[777];
    int n;
    while ((n = zip->ReadFile(buffer, sizeof buffer)) > 0)
      content.append(buffer, static_cast<size_t>(n));
    // Zero means the entry ended, a negative number that reading failed; the content alone cannot
    // tell these apart.
    if (last)
      *last = n;
    return content;
  }

  std::string dir_;
};

TEST_F(ZipReaderTest, WalksEntriesAsUnzipListsThemWithTheSameBytes) {
  CefRefPtr<CefZipReader> zip = CefZipReader::Create(CefStreamReader::CreateForFile(dir_ + "/plain.zip"));
  ASSERT_TRUE(zip);
  std::string names;
  for (bool more = zip->MoveToFirstFile(); more; more = zip->MoveToNextFile()) {
    std::string name = zip->GetFileName().ToString();
    names += name + "\n";
    SCOPED_TRACE(name);
    ASSERT_TRUE(zip->OpenFile(""));
    // Starts at 1, which ReadAll's loop can never leave behind, so a 0 afterwards really came from
    // ReadFile.
    int last = 1;
    std::string content = ReadAll(zip, &last);
    EXPECT_EQ(0, last);
    EXPECT_TRUE(zip->Eof());
    EXPECT_TRUE(zip->CloseFile());
    // The reader stays on the entry after CloseFile, so its size can still be asked.
    EXPECT_EQ(static_cast<int64_t>(content.size()), zip->GetFileSize());
    // Folder entries end in a slash. They are opened and read like the others; only the comparison
    // with unzip is left out.
    if (name.back() != '/') {
      EXPECT_EQ(Run("unzip -p plain.zip '" + name + "'"), content);
    }
  }
  // unzip prints one name per line in archive order, so this compares the number and order of
  // entries too.
  EXPECT_EQ(Run("unzip -Z1 plain.zip"), names);
  EXPECT_NE(std::string::npos, names.find("EmptyDir/"));
  EXPECT_FALSE(zip->MoveToNextFile());
}

TEST_F(ZipReaderTest, FindsNamesWithOrWithoutLetterCase) {
  // The reader over bytes in memory, as the packed web content is read.
  std::ifstream file(dir_ + "/plain.zip", std::ios::binary);
  // The read handler keeps a pointer and makes no copy, and with a null source nothing else holds
  // the buffer. The string must therefore outlive the reader, which its earlier declaration
  // ensures.
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  CefRefPtr<CefZipReader> zip = CefZipReader::Create(CefStreamReader::CreateForHandler(
      new CefByteReadHandler(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr)));
  ASSERT_TRUE(zip);

  // Without letter case, the first of the twins in archive order.
  std::string order = Run("unzip -Z1 plain.zip");
  // The archive order is whatever zip found on disk, so the expected twin is worked out from the
  // listing.
  std::string first_twin = order.find("Index.HTML") < order.find("index.html") ? "Index.HTML" : "index.html";
  struct Case {
    const char* wanted;
    bool case_sensitive;
    std::string found;  // empty: not found
  };
  // Names are matched as whole paths: "app.js" misses "Folder/Deep/app.js", and "Folder" misses
  // the folder's entry, which ends in a slash.
  const Case cases[] = {
      {"index.html", true, "index.html"},
      {"Index.HTML", true, "Index.HTML"},
      {"INDEX.html", true, ""},
      {"INDEX.html", false, first_twin},
      {"folder/deep/APP.JS", false, "Folder/Deep/app.js"},
      {"Folder/Deep/app.js", true, "Folder/Deep/app.js"},
      {"app.js", false, ""},
      {"Folder", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    bool found = zip->MoveToFile(c.wanted, c.case_sensitive);
    EXPECT_EQ(!c.found.empty(), found);
    if (found) {
      EXPECT_EQ(c.found, zip->GetFileName().ToString());
    }
  }
  ASSERT_TRUE(zip->MoveToFile("Folder/empty.txt", true));
  ASSERT_TRUE(zip->OpenFile(""));
  char byte;
  // An empty entry opens normally and reports its end on the very first read.
  EXPECT_EQ(0, zip->ReadFile(&byte, 1));
  EXPECT_TRUE(zip->Eof());
  EXPECT_EQ(0, zip->GetFileSize());
}

TEST_F(ZipReaderTest, PasswordProtectedEntries) {
  CefRefPtr<CefZipReader> zip = CefZipReader::Create(CefStreamReader::CreateForFile(dir_ + "/locked.zip"));
  ASSERT_TRUE(zip);
  ASSERT_TRUE(zip->MoveToFile("Folder/Deep/app.js", true));
  ASSERT_TRUE(zip->OpenFile("s3cret"));
  std::string content = ReadAll(zip);
  EXPECT_TRUE(zip->CloseFile());
  EXPECT_EQ(Run("unzip -P s3cret -p locked.zip Folder/Deep/app.js"), content);

  // Stored rather than deflated.
  CefRefPtr<CefZipReader> stored = CefZipReader::Create(CefStreamReader::CreateForFile(dir_ + "/stored.zip"));
  ASSERT_TRUE(stored);
  ASSERT_TRUE(stored->MoveToFirstFile());
  ASSERT_TRUE(stored->OpenFile("s3cret"));
  // Both archives were made from the same file, so the text read from the compressed entry serves
  // as the expected one.
  EXPECT_EQ(content, ReadAll(stored));
  EXPECT_TRUE(stored->Eof());
  EXPECT_TRUE(stored->CloseFile());

  // A wrong password or none never yields the content: opening, reading or the checksum at close fails.
  for (const char* wrong : {"", "wrong"}) {
    SCOPED_TRACE(wrong);
    ASSERT_TRUE(zip->MoveToFile("Index.HTML", true));
    // A refusal to open already counts as a pass. Zip's traditional encryption checks a password
    // against very little data, so a wrong one can get through by chance; the steps below then
    // have to catch it.
    if (!zip->OpenFile(wrong))
      continue;
    int last = 0;
    std::string read = ReadAll(zip, &last);
    bool closed_ok = zip->CloseFile();
    EXPECT_TRUE(last < 0 || !closed_ok) << "read " << read.size() << " bytes";
    EXPECT_NE("<html>index</html>", read);
  }
}

TEST_F(ZipReaderTest, RefusesWhatIsNotAnArchiveAndCallsOutOfTurn) {
  Write("not.zip", "PK but not really an archive");
  EXPECT_FALSE(CefZipReader::Create(CefStreamReader::CreateForFile(dir_ + "/not.zip")));
  EXPECT_FALSE(CefZipReader::Create(CefStreamReader::CreateForFile(dir_ + "/missing.zip")));
  EXPECT_FALSE(CefZipReader::Create(nullptr));

  CefRefPtr<CefZipReader> zip = CefZipReader::Create(CefStreamReader::CreateForFile(dir_ + "/plain.zip"));
  ASSERT_TRUE(zip);
  char buffer[8];
  // -1 keeps "no entry" apart from an empty entry, whose size is 0.
  EXPECT_EQ(-1, zip->GetFileSize());  // on no entry yet
  EXPECT_FALSE(zip->OpenFile(""));
  EXPECT_GT(0, zip->ReadFile(buffer, sizeof buffer));
  EXPECT_FALSE(zip->MoveToNextFile());
  ASSERT_TRUE(zip->MoveToFirstFile());
  EXPECT_FALSE(zip->CloseFile());  // nothing open
  // Close works once; after it, moving and closing again both fail.
  EXPECT_TRUE(zip->Close());
  EXPECT_FALSE(zip->MoveToFirstFile());
  EXPECT_FALSE(zip->Close());
}

}  // namespace
