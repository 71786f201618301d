/*
 * Reads zip archives through minizip, with the archive's bytes coming from a CefStreamReader by
 * way of a table of callbacks. A ZipReader is moved to an entry, opens it, reads it and closes it;
 * moving on or closing the archive closes an open entry first. Plain entries are decompressed by
 * minizip, while encrypted ones are fetched raw and decrypted, inflated and checked by
 * EncryptedEntry. Both share one unzFile, which has one current entry at a time, so an entry must
 * be closed before the position changes.
 */
#include "include/cef_zip_reader.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// minizip reads the archive through these, over the runtime's stream.
voidpf StreamOpen(voidpf opaque, const void* /*filename*/, int /*mode*/) {
  // The reader passed as opaque doubles as the stream handle, so the other callbacks cast stream
  // back to CefStreamReader. The file name plays no part.
  return opaque;
}

uLong StreamRead(voidpf opaque, voidpf stream, void* buf, uLong size) {
  // With an item size of 1 the result is a byte count, as minizip expects. A failed read shows
  // only as a short count, since StreamError reports 0.
  return static_cast<uLong>(static_cast<CefStreamReader*>(stream)->Read(buf, 1, size));
}

uLong StreamWrite(voidpf, voidpf, const void*, uLong) {
  return 0;
}

ZPOS64_T StreamTell(voidpf opaque, voidpf stream) {
  int64_t offset = static_cast<CefStreamReader*>(stream)->Tell();
  return offset < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(offset);
}

// Translates minizip's origin and reduces the outcome to 0 or -1. The unsigned offset is turned
// back into a signed one for the stream.
long StreamSeek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin) {
  int whence;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      whence = SEEK_SET;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      whence = SEEK_CUR;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      whence = SEEK_END;
      break;
    default:
      return -1;
  }
  return static_cast<CefStreamReader*>(stream)->Seek(static_cast<int64_t>(offset), whence) == 0 ? 0 : -1;
}

int StreamClose(voidpf, voidpf) {
  // Nothing is closed here: the stream belongs to the ZipReader's reference, not to minizip.
  return 0;
}

int StreamError(voidpf, voidpf) {
  return 0;
}

// Traditional PKWARE encryption, read here because the system's minizip is built without it: the entry's raw
// bytes are decrypted, then inflated, and the CRC-32 is checked at the end.
class EncryptedEntry {
 public:
  // False for a wrong password (the check byte of the 12-byte header differs) or an unsupported method.
  bool Open(unzFile zip, const unz_file_info64& info, const std::string& password) {
    int method = 0, level = 0;
    // The last argument asks for raw mode: minizip hands over the stored bytes without decrypting
    // or inflating them.
    if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK)
      return false;
    zip_ = zip;
    if (method != 0 && method != Z_DEFLATED)
      return false;
    deflated_ = method == Z_DEFLATED;
    expected_crc_ = static_cast<uint32_t>(info.crc);
    remaining_raw_ = info.compressed_size;
    expected_size_ = info.uncompressed_size;
    // The password only seeds the keys. This must happen before the header is decrypted, and the
    // header before the data, because each decrypted byte changes the keys for the next.
    for (char c : password)
      UpdateKeys(static_cast<unsigned char>(c));
    unsigned char header[12];
    if (remaining_raw_ < sizeof header || unzReadCurrentFile(zip, header, sizeof header) != sizeof header)
      return false;
    // The compressed size includes the header: for 112 bytes, 100 bytes of data remain.
    remaining_raw_ -= sizeof header;
    Decrypt(header, sizeof header);
    // With a data descriptor (flag bit 3) the check byte is the high byte of the modification time.
    unsigned char check = (info.flag & 8) ? static_cast<unsigned char>((info.dosDate >> 8) & 0xFF)
                                          : static_cast<unsigned char>(expected_crc_ >> 24);
    // One byte is a weak test: about one wrong password in 256 passes it, and the checksum at the
    // end of Read then catches the mistake.
    if (header[11] != check)
      return false;
    // Negative window bits select raw deflate, because zip entries carry no zlib header or
    // trailer.
    if (deflated_ && inflateInit2(&stream_, -MAX_WBITS) != Z_OK)
      return false;
    // Set only once inflateInit2 has succeeded, so the destructor does not end a stream that was
    // never set up.
    inflating_ = deflated_;
    return true;
  }

  ~EncryptedEntry() {
    if (inflating_)
      inflateEnd(&stream_);
  }

  // Returns the bytes produced, 0 at the end and -1 on failure, and a failure is permanent. The
  // last piece is withheld if the size or checksum is wrong, but earlier pieces have already been
  // delivered, so callers should not rely on the data before the end is reached.
  int Read(void* buffer, size_t size) {
    if (failed_)
      return -1;
    if (size == 0 || done_)
      return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t produced = 0;
    // Inflate may take input without giving output yet. Returning 0 then would look like the end
    // of the entry, so the loop goes on until there are bytes, the end or an error.
    while (produced == 0 && !done_) {
      if (!deflated_) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(size, remaining_raw_));
        if (!ReadRaw(out, want))
          return Fail();
        produced = want;
        if (remaining_raw_ == 0)
          done_ = true;
        break;
      }
      // New input is fetched only when the old is used up, since next_in points into input_ and a
      // refill would overwrite unread bytes.
      if (stream_.avail_in == 0 && remaining_raw_ > 0) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof input_, remaining_raw_));
        if (!ReadRaw(input_, want))
          return Fail();
        stream_.next_in = input_;
        stream_.avail_in = static_cast<uInt>(want);
      }
      stream_.next_out = out;
      stream_.avail_out = static_cast<uInt>(std::min<size_t>(size, INT_MAX));
      int result = inflate(&stream_, Z_NO_FLUSH);
      produced = static_cast<size_t>(stream_.next_out - out);
      if (result == Z_STREAM_END)
        done_ = true;
      else if (result != Z_OK && !(result == Z_BUF_ERROR && produced > 0))
        return Fail();
      else if (produced == 0 && stream_.avail_in == 0 && remaining_raw_ == 0)
        return Fail();  // the data ended before the stream did
    }
    // The checksum covers the decrypted, inflated bytes, as the archive's CRC does.
    crc_ = crc32(crc_, out, static_cast<uInt>(produced));
    total_ += produced;
    if (done_ && (crc_ != expected_crc_ || total_ != expected_size_))
      return Fail();
    return static_cast<int>(produced);
  }

  bool Eof() const { return done_ || failed_; }
  uint64_t Tell() const { return total_; }
  // True when everything was read and matched its checksum.
  bool Intact() const { return done_ && !failed_; }

 private:
  // Fills out completely or fails, looping because minizip may return less than asked. Callers
  // limit size to remaining_raw_, so the subtraction below cannot wrap. Each raw byte must pass
  // through here once and in order to keep the keys in step.
  bool ReadRaw(unsigned char* out, size_t size) {
    size_t got = 0;
    while (got < size) {
      int n = unzReadCurrentFile(zip_, out + got, static_cast<unsigned>(std::min<size_t>(size - got, INT_MAX)));
      if (n <= 0)
        return false;
      got += static_cast<size_t>(n);
    }
    remaining_raw_ -= size;
    Decrypt(out, size);
    return true;
  }

  int Fail() {
    failed_ = true;
    return -1;
  }

  uint32_t Crc32Byte(uint32_t crc, unsigned char byte) const {
    return static_cast<uint32_t>(table_[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
  }
  // Takes the plain byte, not the encrypted one. The order matters: each key is computed from the
  // one just updated, and the 32-bit arithmetic is meant to wrap.
  void UpdateKeys(unsigned char plain) {
    keys_[0] = Crc32Byte(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = Crc32Byte(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
  }
  void Decrypt(unsigned char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      // Held to 16 bits, so the product below is at most 65535 * 65534 and fits in 32 bits.
      uint32_t temp = (keys_[2] | 2) & 0xFFFF;
      data[i] ^= static_cast<unsigned char>((temp * (temp ^ 1)) >> 8);
      // data[i] is already decrypted at this point, as UpdateKeys requires.
      UpdateKeys(data[i]);
    }
  }

  const z_crc_t* table_ = get_crc_table();
  uint32_t keys_[3] = {0x12345678u, 0x23456789u, 0x34567890u};
  unzFile zip_ = nullptr;
  bool deflated_ = false;
  bool inflating_ = false;
  bool done_ = false;
  bool failed_ = false;
  uint32_t expected_crc_ = 0;
  uint64_t expected_size_ = 0;
  uint64_t remaining_raw_ = 0;
  uint64_t total_ = 0;
  uLong crc_ = crc32(0, nullptr, 0);
  z_stream stream_ = {};
  unsigned char input_[16384];
};

class ZipReader : public CefZipReader {
 public:
  ZipReader(CefRefPtr<CefStreamReader> stream, unzFile zip) : stream_(stream), zip_(zip) {}
  // Runs before the members are destroyed, so stream_ is still alive if minizip uses it while
  // closing.
  ~ZipReader() override { Close(); }

  bool MoveToFirstFile() override {
    if (!zip_)
      return false;
    CloseFile();
    return Move(unzGoToFirstFile(zip_));
  }
  bool MoveToNextFile() override {
    // After a failed move there is no current entry, so iteration stops here until MoveToFirstFile
    // or MoveToFile finds one.
    if (!zip_ || !has_file_)
      return false;
    CloseFile();
    return Move(unzGoToNextFile(zip_));
  }
  bool MoveToFile(const CefString& fileName, bool caseSensitive) override {
    if (!zip_)
      return false;
    CloseFile();
    std::string name = fileName.ToString();
    // For minizip, 1 compares names with case and 2 without.
    return Move(unzLocateFile(zip_, name.c_str(), caseSensitive ? 1 : 2));
  }
  bool Close() override {
    if (!zip_)
      return false;
    CloseFile();
    unzClose(zip_);
    zip_ = nullptr;
    has_file_ = false;
    return true;
  }

  CefString GetFileName() override { return has_file_ ? CefString(name_) : CefString(); }
  int64_t GetFileSize() override { return has_file_ ? static_cast<int64_t>(info_.uncompressed_size) : -1; }
  CefTime GetFileLastModified() override {
    CefTime time;
    if (has_file_) {
      time.year = static_cast<int>(info_.tmu_date.tm_year);
      // minizip counts months from 0, CefTime from 1: December is 11 there and 12 here.
      time.month = static_cast<int>(info_.tmu_date.tm_mon) + 1;
      time.day_of_month = static_cast<int>(info_.tmu_date.tm_mday);
      time.hour = static_cast<int>(info_.tmu_date.tm_hour);
      time.minute = static_cast<int>(info_.tmu_date.tm_min);
      time.second = static_cast<int>(info_.tmu_date.tm_sec);
    }
    return time;
  }

  bool OpenFile(const CefString& password) override {
    if (!has_file_ || open_)
      return false;
    std::string secret = password.ToString();
    // Bit 0 of the flags marks an encrypted entry. For other entries the password is ignored.
    if (info_.flag & 1) {
      if (secret.empty())
        return false;
      encrypted_ = std::make_unique<EncryptedEntry>();
      open_ = true;  // so that CloseFile closes what minizip opened, also after a refusal
      if (!encrypted_->Open(zip_, info_, secret)) {
        CloseFile();
        return false;
      }
      return true;
    }
    open_ = unzOpenCurrentFile(zip_) == UNZ_OK;
    return open_;
  }
  // For an encrypted entry, true means it was read to the end and matched; closing it early gives
  // false. For a plain entry the result is minizip's, which reports a checksum mismatch only after
  // a full read.
  bool CloseFile() override {
    if (!open_)
      return false;
    open_ = false;
    if (encrypted_) {
      bool intact = encrypted_->Intact();
      encrypted_.reset();
      unzCloseCurrentFile(zip_);  // raw mode checks no CRC; the entry checked its own
      return intact;
    }
    return unzCloseCurrentFile(zip_) == UNZ_OK;
  }
  int ReadFile(void* buffer, size_t bufferSize) override {
    if (!open_ || !buffer)
      return -1;
    if (encrypted_)
      return encrypted_->Read(buffer, bufferSize);
    // The count is returned as an int, so one call asks for no more than INT_MAX bytes.
    unsigned size = bufferSize > INT_MAX ? INT_MAX : static_cast<unsigned>(bufferSize);
    return unzReadCurrentFile(zip_, buffer, size);
  }
  int64_t Tell() override {
    if (!open_)
      return -1;
    return encrypted_ ? static_cast<int64_t>(encrypted_->Tell()) : static_cast<int64_t>(unztell64(zip_));
  }
  bool Eof() override { return !open_ || (encrypted_ ? encrypted_->Eof() : unzeof(zip_) == 1); }

 private:
  bool Move(int result) {
    // Cleared first, so a failed move leaves no entry selected and the old name and size are no
    // longer reported.
    has_file_ = false;
    if (result != UNZ_OK)
      return false;
    char name[4096];
    if (unzGetCurrentFileInfo64(zip_, &info_, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      return false;
    name_ = name;
    has_file_ = true;
    return true;
  }

  // Keeps the reader alive: minizip holds only the raw pointer given as opaque.
  CefRefPtr<CefStreamReader> stream_;
  unzFile zip_;
  bool has_file_ = false;
  bool open_ = false;
  std::unique_ptr<EncryptedEntry> encrypted_;
  unz_file_info64 info_ = {};
  std::string name_;

  IMPLEMENT_REFCOUNTING(ZipReader);
};

}  // namespace

CefRefPtr<CefZipReader> CefZipReader::Create(CefRefPtr<CefStreamReader> stream) {
  if (!stream)
    return nullptr;
  zlib_filefunc64_def functions = {};
  functions.zopen64_file = StreamOpen;
  functions.zread_file = StreamRead;
  functions.zwrite_file = StreamWrite;
  functions.ztell64_file = StreamTell;
  functions.zseek64_file = StreamSeek;
  functions.zclose_file = StreamClose;
  functions.zerror_file = StreamError;
  functions.opaque = stream.get();
  // The path is empty because StreamOpen ignores it. Null means that minizip found no readable
  // archive in the stream.
  unzFile zip = unzOpen2_64("", &functions);
  if (!zip)
    return nullptr;
  return new ZipReader(stream, zip);
}
