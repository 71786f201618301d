/*
 * Archives made by the command-line zip are loaded into CefZipArchive2, and what it serves is
 * compared with unzip's output or with the text that was packed. Load builds an index of names,
 * GetFile inflates an entry when it is asked for and keeps the result, and the File's stream
 * reader hands out the bytes. Later tests change one byte of an archive on disk, or delete it
 * between requests, to see which answers come from memory and which from the file. The last test
 * drives ReadZipEntry alone with a scripted reader. Log lines are shared through the static
 * LogCapture::Take(), which empties what it returns, so tests call it before the steps whose lines
 * they check.
 */
#include "cefclient/cef_custom/cef_zip_archive2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cefclient/cef_custom/tests/test_support.h"
#include "include/cef_zip_reader.h"

namespace {

using cef_custom_test::LogCapture;
using cef_custom_test::ReadAll;
using cef_custom_test::Shell;
using cef_custom_test::WriteFile;

// An archive made with zip: mixed case, a case duplicate, a folder entry and an empty file.
class ZipArchiveTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = cef_custom_test::MakeScratchDir();
    WriteFile(dir_ + "/src/web_content/index.html", "<html>index</html>");
    // 70003 bytes whose last three differ from the rest, so a body cut short or put together
    // wrongly does not compare equal.
    WriteFile(dir_ + "/src/web_content/Pages/Chat.JS", std::string(70000, 'x') + "end");
    WriteFile(dir_ + "/src/web_content/dup.txt", "lower first");
    WriteFile(dir_ + "/src/web_content/DUP.txt", "upper second");
    WriteFile(dir_ + "/src/web_content/empty.txt", "");
    archive_ = dir_ + "/web_content.pak";
    // The order of the arguments is the order of the entries: dup.txt goes in before DUP.txt,
    // which makes it the first of the duplicates. Naming the folder Pages, with -r, adds the entry
    // "web_content/Pages/" as well as the file in it.
    Shell("cd '" + dir_ + "/src' && zip -q -r '" + archive_ + "' web_content/index.html web_content/Pages " +
          "web_content/dup.txt web_content/DUP.txt web_content/empty.txt");
  }
  void TearDown() override { Shell("rm -rf '" + dir_ + "'"); }

  // The names as unzip lists them, one a line, so that the count of entries does not rest on the
  // class under test.
  std::vector<std::string> EntryNames() {
    std::vector<std::string> names;
    std::istringstream lines(Shell("unzip -Z1 '" + archive_ + "'"));
    for (std::string line; std::getline(lines, line);)
      names.push_back(line);
    return names;
  }

  LogCapture logs_;
  std::string dir_;
  std::string archive_;
};

TEST_F(ZipArchiveTest, IndexesNonEmptyEntriesAndFindsThemWhateverTheirCase) {
  const std::vector<std::string> names = EntryNames();
  ASSERT_EQ(names.size(), 6u);  // folder entry, empty file and both duplicates included
  CefRefPtr<CefZipArchive2> archive = new CefZipArchive2();
  EXPECT_EQ(archive->Load(archive_, "", false), 3u);  // index, Chat.JS, the first of the duplicates
  EXPECT_EQ(archive->GetFileCount(), 3u);

  // `original` is both the expected outcome and the exact stored name: unzip matches case, so it
  // cannot be given the name the archive is asked for.
  const struct {
    std::string name;
    std::string original;  // empty: not indexed
  } kCases[] = {
      {"Web_Content/Index.HTML", "web_content/index.html"},
      {"web_content/pages/chat.js", "web_content/Pages/Chat.JS"},
      {"WEB_CONTENT/DUP.TXT", "web_content/dup.txt"},
      {"web_content/empty.txt", ""},
      {"web_content/pages/", ""},
      {"web_content/missing.html", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(archive->HasFile(c.name), !c.original.empty());
    CefRefPtr<CefZipArchive2::File> file = archive->GetFile(c.name);
    if (c.original.empty()) {
      EXPECT_FALSE(file);
      continue;
    }
    ASSERT_TRUE(file);
    const std::string expected = Shell("unzip -p '" + archive_ + "' '" + c.original + "'");
    EXPECT_EQ(ReadAll(file->GetStreamReader()), expected);
    EXPECT_EQ(file->GetDataSize(), expected.size());
  }
  const std::vector<std::string> lines = LogCapture::Take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "CefZipArchive2 find file failed web_content/missing.html"),
            lines.end());
}

TEST_F(ZipArchiveTest, LoadingAgainAddsOnlyNewNamesUnlessOverwriting) {
  CefRefPtr<CefZipArchive2> archive = new CefZipArchive2();
  ASSERT_EQ(archive->Load(archive_, "", false), 3u);
  // Holding this reference keeps the old File alive, so its address cannot be reused and the
  // pointer comparisons below mean what they say.
  CefRefPtr<CefZipArchive2::File> before = archive->GetFile("web_content/index.html");
  ASSERT_NE(before->GetDataSize(), 0u);

  EXPECT_EQ(archive->Load(archive_, "", false), 0u);
  EXPECT_EQ(archive->GetFile("web_content/index.html"), before);

  // Index, Chat.JS, dup.txt and DUP.txt each count as added, while the last two share one key: 4
  // loaded, 3 in the index.
  EXPECT_EQ(archive->Load(archive_, "", true), 4u);  // the duplicates replace in turn
  EXPECT_EQ(archive->GetFileCount(), 3u);
  CefRefPtr<CefZipArchive2::File> after = archive->GetFile("web_content/index.html");
  EXPECT_NE(after, before);

  EXPECT_TRUE(archive->RemoveFile("WEB_CONTENT/INDEX.HTML"));
  EXPECT_FALSE(archive->HasFile("web_content/index.html"));
  archive->Clear();
  EXPECT_EQ(archive->GetFileCount(), 0u);
  LogCapture::Take();
}

TEST_F(ZipArchiveTest, InflatesOnceAndKeepsServingAfterTheArchiveIsGone) {
  CefRefPtr<CefZipArchive2> archive = new CefZipArchive2();
  ASSERT_EQ(archive->Load(archive_, "", false), 3u);
  CefRefPtr<CefZipArchive2::File> first = archive->GetFile("web_content/index.html");
  ASSERT_TRUE(first);
  CefRefPtr<CefStreamReader> reader = first->GetStreamReader();
  EXPECT_EQ(archive->GetFile("web_content/INDEX.html"), first);

  // From here only memory can answer. index.html was inflated above and is still served; dup.txt
  // was never asked for, so its bytes would have to come from the deleted file, and GetFile gives
  // null without logging.
  unlink(archive_.c_str());
  LogCapture::Take();
  EXPECT_EQ(ReadAll(archive->GetFile("web_content/index.html")->GetStreamReader()), "<html>index</html>");
  EXPECT_FALSE(archive->GetFile("web_content/dup.txt"));
  EXPECT_TRUE(LogCapture::Take().empty());

  // The reader keeps the entry's bytes after the index lets them go.
  archive->Clear();
  // With the archive and the File both released, the reader taken earlier is the only thing left
  // that can keep the bytes alive.
  archive = nullptr;
  first = nullptr;
  EXPECT_EQ(ReadAll(reader), "<html>index</html>");
}

TEST_F(ZipArchiveTest, MissingOrForeignFileIndexesNothing) {
  WriteFile(dir_ + "/not_a_zip.pak", "plain text");
  for (const std::string& path : {dir_ + "/absent.pak", dir_ + "/not_a_zip.pak"}) {
    CefRefPtr<CefZipArchive2> archive = new CefZipArchive2();
    EXPECT_EQ(archive->Load(path, "", false), 0u);
    EXPECT_EQ(archive->GetFileCount(), 0u);
  }
  EXPECT_TRUE(LogCapture::Take().empty());
}

// An archive of one entry, "web_content/broken.txt", whose first stored byte can be changed in place.
class BrokenEntry {
 public:
  // `zip_level` decides what the changed byte means: "-0" stores the content as it is, "-9"
  // deflates it. The archive is read back once, and `bytes_` stays the undamaged copy.
  BrokenEntry(const std::string& dir, const char* zip_level) : path_(dir + "/broken.pak") {
    WriteFile(dir + "/broken/web_content/broken.txt", Content());
    Shell("cd '" + dir + "/broken' && zip -q " + zip_level + " '" + path_ + "' web_content/broken.txt");
    bytes_ = ReadAllOf(path_);
    // The local header is 30 bytes, then the name and the extra field; the entry's data follows.
    const auto at = [this](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(bytes_[i])); };
    // Both lengths are stored low byte first. The name has 22 characters, so the data starts at 30
    // + 22 = 52 plus the length of the extra field. This counts from the start of the file because
    // the only entry's header is there.
    offset_ = 30 + (at(26) | at(27) << 8) + (at(28) | at(29) << 8);
  }

  // The run of 200 equal letters lets "-9" shrink the entry; zip stores an entry that deflate
  // would not make smaller, and then no deflate stream would be there to break.
  static std::string Content() { return "entry content, " + std::string(200, 'c'); }
  const std::string& path() const { return path_; }
  // Each change starts from the undamaged copy, so changes never add up. The file keeps its length
  // and its directory, which is why Load still indexes the entry.
  void Put(char first) {
    std::string changed = bytes_;
    changed[offset_] = first;
    WriteFile(path_, changed);
  }
  void Restore() { WriteFile(path_, bytes_); }
  char original() const { return bytes_[offset_]; }

 private:
  static std::string ReadAllOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string path_;
  std::string bytes_;
  size_t offset_ = 0;
};

TEST_F(ZipArchiveTest, AnEntryThatFailsItsCheckIsNeverServedAndAHandedOutEntryNeverChanges) {
  // Stored, the first byte is 'e' (0x65), and flipping its lowest bit makes it 'd' (0x64).
  // Deflated, 0xff sets the three header bits of the first block: the last-block flag, then type
  // 3, which is reserved.
  const struct {
    const char* name;
    const char* zip_level;
    std::function<char(char)> change;
  } kCases[] = {
      // Stored bytes read in full, but they no longer match the entry's CRC.
      {"wrong CRC", "-0", [](char original) { return static_cast<char>(original ^ 1); }},
      // A deflate block of the reserved type: the read itself fails.
      {"broken deflate stream", "-9", [](char) { return static_cast<char>(0xff); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // zip updates an archive that already exists, so the previous case's file must go before this
    // case makes its own.
    Shell("rm -rf '" + dir_ + "/broken' '" + dir_ + "/broken.pak'");
    BrokenEntry broken(dir_, c.zip_level);
    broken.Put(c.change(broken.original()));
    CefRefPtr<CefZipArchive2> archive = new CefZipArchive2();
    // Indexing does not notice the damage; it shows only when the entry is inflated.
    ASSERT_EQ(archive->Load(broken.path(), "", false), 1u);
    LogCapture::Take();

    CefRefPtr<CefZipArchive2::File> failed = archive->GetFile("web_content/broken.txt");
    // A failed read still gives a File, of size 0, unlike the null given when the archive itself
    // is gone.
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->GetDataSize(), 0u);
    EXPECT_EQ(LogCapture::Take(), std::vector<std::string>{"CefZipArchive2 read file failed web_content/broken.txt"});

    // Mended on disk: the next request inflates a whole entry, and the one handed out before stays empty.
    broken.Restore();
    // A failure is not kept as the answer: this request reads the disk again and gives a new File.
    // Once that succeeds it is kept, so the request in another case below gets the same object.
    CefRefPtr<CefZipArchive2::File> whole = archive->GetFile("web_content/broken.txt");
    ASSERT_TRUE(whole);
    EXPECT_EQ(ReadAll(whole->GetStreamReader()), BrokenEntry::Content());
    EXPECT_EQ(failed->GetDataSize(), 0u);
    EXPECT_EQ(archive->GetFile("WEB_CONTENT/broken.txt"), whole);
  }
}

// Requests on several threads while the entry keeps failing: what one reads, another never refills or
// empties (ThreadSanitizer and AddressSanitizer builds see any overlap).
TEST_F(ZipArchiveTest, ConcurrentRequestsNeverChangeAnEntryAnotherIsReading) {
  BrokenEntry broken(dir_, "-9");
  // The damage is never mended, so all 4 x 25 requests meet an entry that cannot be inflated, and
  // any File with bytes in it counts as an error.
  broken.Put(static_cast<char>(0xff));
  CefRefPtr<CefZipArchive2> archive = new CefZipArchive2();
  ASSERT_EQ(archive->Load(broken.path(), "", false), 1u);
  std::vector<std::thread> threads;
  std::atomic<int> served{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&archive, &served] {
      for (int i = 0; i < 25; ++i) {
        CefRefPtr<CefZipArchive2::File> file = archive->GetFile("web_content/broken.txt");
        if (file && file->GetDataSize() != 0) {
          EXPECT_EQ(ReadAll(file->GetStreamReader()), BrokenEntry::Content());
          ++served;
        }
      }
    });
  }
  // The threads use `archive` and `served` by reference, so they must end before either is read
  // here or destroyed.
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(served, 0);
  LogCapture::Take();
}

// A reader that hands out a few bytes, then fails or ends.
class ShortReader : public CefZipReader {
 public:
  // `then` is what ReadFile returns once `give` bytes are out: 0 for the end of the entry, a
  // negative number for an error.
  ShortReader(int give, int then) : give_(give), then_(then) {}
  bool MoveToFirstFile() override { return false; }
  bool MoveToNextFile() override { return false; }
  bool MoveToFile(const CefString&, bool) override { return false; }
  bool Close() override { return true; }
  CefString GetFileName() override { return CefString(); }
  int64_t GetFileSize() override { return -1; }
  CefTime GetFileLastModified() override { return CefTime(); }
  bool OpenFile(const CefString&) override { return true; }
  bool CloseFile() override { return true; }
  // With `give` 4 and a buffer of 10, the first call writes 4 bytes and returns 4, and the next
  // writes nothing and returns `then`. A smaller buffer gets the bytes over several calls.
  int ReadFile(void* buffer, size_t size) override {
    if (given_ >= give_)
      return then_;
    const size_t n = std::min<size_t>(size, static_cast<size_t>(give_ - given_));
    std::memset(buffer, 'a', n);
    given_ += static_cast<int>(n);
    return static_cast<int>(n);
  }
  int64_t Tell() override { return given_; }
  bool Eof() override { return false; }

 private:
  const int give_;
  const int then_;
  int given_ = 0;
  IMPLEMENT_REFCOUNTING(ShortReader);
};

// A stand-in entry with the archive's own behaviour: sized by Initialize, empty at 0.
class PlainFile : public CefZipArchive2::File {
 public:
  // Replaces whatever was held, so Initialize(0) is what brings the size back to 0; pointers from
  // GetData() do not outlive the call.
  bool Initialize(uint64_t size) override {
    bytes_.assign(size, '\0');
    return true;
  }
  const unsigned char* GetData() const override { return bytes_.data(); }
  uint64_t GetDataSize() const override { return bytes_.size(); }
  CefRefPtr<CefStreamReader> GetStreamReader() const override { return nullptr; }

 private:
  std::basic_string<unsigned char> bytes_;
  IMPLEMENT_REFCOUNTING(PlainFile);
};

TEST(ZipEntryReadTest, AnEntryNotReadToItsSizeGoesBackToEmpty) {
  // Each row is read into a file of 10 bytes. After 4 bytes, an error and a plain end must both
  // give false and size 0, so a partial body is never left looking like an entry; 10 bytes give
  // true and keep the size.
  const struct {
    const char* name;
    int give;
    int then;
    bool complete;
  } kCases[] = {
      {"read error", 4, -1, false},
      {"early end", 4, 0, false},
      {"whole entry", 10, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CefRefPtr<ShortReader> reader = new ShortReader(c.give, c.then);
    CefRefPtr<PlainFile> file = new PlainFile();
    // The size must be set before the read, since it is what the bytes received are measured
    // against.
    file->Initialize(10);
    EXPECT_EQ(cef_custom::ReadZipEntry(reader.get(), file.get()), c.complete);
    EXPECT_EQ(file->GetDataSize(), c.complete ? 10u : 0u);
  }
}

}  // namespace
