/*
 * Encrypts and decrypts data chunk by chunk, with Seal and Open working on one chunk at a time.
 * Both loops build a chunk's nonce and associated data from the stream header and a running index,
 * so they must count alike. The end of the data is recognised by a short Read. The file forms run
 * these loops on a FilePair, which owns both descriptors, and pass the result through Finish so
 * that a failure drops the output.
 */
#include "stream_cipher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "pylor/pylor.h"

namespace sorrin {
namespace internal {

namespace {

const char kMagic[4] = {'P', 'Y', 'F', 'S'};
const uint8_t kVersion = 1;
const uint8_t kChunkExponent = 16;
// Magic, version, exponent and nonce: 4 + 1 + 1 + 12 = 18 bytes.
const size_t kStreamHeaderSize = 4 + 1 + 1 + kNonceSize;
const size_t kMaxChunkExponent = 24;

// XORs the index, big-endian, into the last 8 nonce bytes, so chunks of one stream have different
// nonces. Index 258 (0x0102) changes byte 11 by 2 and byte 10 by 1.
Bytes ChunkNonce(const Bytes& base, uint64_t index) {
  Bytes nonce = base;
  for (int i = 0; i < 8; ++i)
    nonce[kNonceSize - 1 - i] ^= static_cast<char>((index >> (8 * i)) & 0xff);
  return nonce;
}

// Gives 18 + 8 + 1 = 27 bytes. The header ties a chunk to its stream and chunk size, the index to
// its place, and the last byte tells whether the data ends there.
Bytes ChunkAad(const Bytes& stream_header, uint64_t index, bool final) {
  Bytes aad = stream_header;
  for (int i = 7; i >= 0; --i)
    aad.push_back(static_cast<char>((index >> (8 * i)) & 0xff));
  aad.push_back(final ? 1 : 0);
  return aad;
}

class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  long Read(char* buf, size_t n) override {
    size_t done = 0;
    // A single read may return less than asked in the middle of a file. The stream loops would
    // take that for the end, so reading goes on until `n` bytes or the real end.
    while (done < n) {
      const ssize_t got = read(fd_, buf + done, n - done);
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0)
        return -1;
      if (got == 0)
        break;
      done += static_cast<size_t>(got);
    }
    return static_cast<long>(done);
  }

 private:
  int fd_;
};

class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool Write(const char* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      const ssize_t put = write(fd_, buf + done, n - done);
      if (put < 0 && errno == EINTR)
        continue;
      // Zero counts as failure too, otherwise the loop might spin without progress.
      if (put <= 0)
        return false;
      done += static_cast<size_t>(put);
    }
    return true;
  }

 private:
  int fd_;
};

// The two ends of a file operation, with the clean-up of a failed output.
class FilePair {
 public:
  ~FilePair() {
    if (in_fd_ >= 0)
      close(in_fd_);
    if (out_fd_ >= 0)
      close(out_fd_);
  }

  // On failure the descriptors opened so far stay with the object, and the destructor closes them.
  int Open(const std::string& in_path, int64_t in_offset, const std::string& out_path, int64_t out_offset) {
    // An embedded zero byte would end the path early at c_str() and open a different file.
    if (in_path.empty() || out_path.empty() || in_offset < 0 || out_offset < 0 ||
        in_path.find('\0') != std::string::npos || out_path.find('\0') != std::string::npos)
      return RESULT_ERROR_INVALID_INPUT_LENGTH;
    in_fd_ = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in_fd_ < 0)
      return RESULT_ERROR_FILE_IO;
    struct stat in_stat;
    if (fstat(in_fd_, &in_stat) != 0 || !S_ISREG(in_stat.st_mode) || in_stat.st_size < in_offset ||
        lseek(in_fd_, in_offset, SEEK_SET) != in_offset)
      return RESULT_ERROR_FILE_IO;
    // O_TRUNC is left out on purpose of order: the file must stay intact until it is known not to
    // be the source.
    out_fd_ = open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (out_fd_ < 0)
      return RESULT_ERROR_FILE_IO;
    struct stat out_stat;
    // Writing over the source would destroy it before it is read.
    if (fstat(out_fd_, &out_stat) != 0 || (out_stat.st_dev == in_stat.st_dev && out_stat.st_ino == in_stat.st_ino))
      return RESULT_ERROR_INVALID_INPUT_LENGTH;
    out_path_ = out_path;
    out_offset_ = out_offset;
    // Cuts a longer file and extends a shorter one: with offset 100, a 40-byte file gains 60 zero
    // bytes. Writing then starts at the offset.
    if (ftruncate(out_fd_, out_offset) != 0 || lseek(out_fd_, out_offset, SEEK_SET) != out_offset)
      return Fail(RESULT_ERROR_FILE_IO);
    return RESULT_SUCCESS;
  }

  // Takes the result of the whole operation and must be its last step; a failed sync turns success
  // into failure.
  int Finish(int rc) {
    if (rc != RESULT_SUCCESS)
      return Fail(rc);
    // EINVAL means the descriptor does not support syncing, which is no loss of data.
    if (fsync(out_fd_) != 0 && errno != EINVAL)
      return Fail(RESULT_ERROR_FILE_IO);
    return RESULT_SUCCESS;
  }

  int Fail(int rc) {
    if (out_fd_ >= 0) {
      // What was there before the offset is the caller's; everything after it is ours to drop.
      if (out_offset_ == 0)
        unlink(out_path_.c_str());
      else if (ftruncate(out_fd_, out_offset_) != 0)
        return rc;
    }
    return rc;
  }

  int in_fd() const { return in_fd_; }
  int out_fd() const { return out_fd_; }

 private:
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::string out_path_;
  int64_t out_offset_ = 0;
};

}  // namespace

long MemorySource::Read(char* buf, size_t n) {
  // `pos_` does not pass `len_`, so the subtraction cannot wrap; at the end Read returns 0.
  const size_t take = std::min(n, len_ - pos_);
  if (take)
    std::memcpy(buf, data_ + pos_, take);
  pos_ += take;
  return static_cast<long>(take);
}

int EncryptStream(const Bytes& work_key, ByteSource* source, ByteSink* sink) {
  const Bytes base_nonce = RandomBytes(kNonceSize);
  // Also catches a failed random source, which shows as an empty nonce.
  if (base_nonce.empty() || work_key.size() != kKeySize)
    return RESULT_ERROR_INTERNAL;
  Bytes header(kMagic, 4);
  header.push_back(static_cast<char>(kVersion));
  header.push_back(static_cast<char>(kChunkExponent));
  header += base_nonce;
  if (!sink->Write(header.data(), header.size()))
    return RESULT_ERROR_FILE_IO;

  const size_t chunk = size_t{1} << kChunkExponent;
  std::vector<char> plain(chunk);
  Bytes sealed;
  for (uint64_t index = 0;; ++index) {
    const long got = source->Read(plain.data(), chunk);
    if (got < 0)
      return RESULT_ERROR_FILE_IO;
    // 150000 bytes become chunks of 65536, 65536 and 18928, the last one final. Exactly 65536
    // bytes become one full chunk and an empty final one of just a tag.
    const bool final = static_cast<size_t>(got) < chunk;
    sealed.clear();
    if (!Seal(work_key, ChunkNonce(base_nonce, index), ChunkAad(header, index, final),
              reinterpret_cast<const unsigned char*>(plain.data()), static_cast<size_t>(got), &sealed))
      return RESULT_ERROR_INTERNAL;
    if (!sink->Write(sealed.data(), sealed.size()))
      return RESULT_ERROR_FILE_IO;
    if (final)
      break;
  }
  std::fill(plain.begin(), plain.end(), 0);
  return RESULT_SUCCESS;
}

// Chunks reach the sink as they are verified, so when a later one fails the sink already holds
// earlier ones. The output counts only if the result is success.
int DecryptStream(const Bytes& work_key, ByteSource* source, ByteSink* sink) {
  char raw_header[kStreamHeaderSize];
  const long got_header = source->Read(raw_header, kStreamHeaderSize);
  if (got_header < 0)
    return RESULT_ERROR_FILE_IO;
  // The exponent is read before anything is authenticated, and it sets the buffer size below. The
  // bounds 10 and 24 keep a chunk between 1 KiB and 16 MiB.
  if (static_cast<size_t>(got_header) != kStreamHeaderSize || std::memcmp(raw_header, kMagic, 4) != 0 ||
      static_cast<uint8_t>(raw_header[4]) != kVersion || static_cast<uint8_t>(raw_header[5]) < 10 ||
      static_cast<uint8_t>(raw_header[5]) > kMaxChunkExponent)
    return RESULT_ERROR_DECRYPT_FAILED;
  const Bytes header(raw_header, kStreamHeaderSize);
  const Bytes base_nonce(raw_header + 6, kNonceSize);
  const size_t sealed_chunk = (size_t{1} << static_cast<uint8_t>(raw_header[5])) + kTagSize;

  std::vector<char> sealed(sealed_chunk);
  Bytes plain;
  for (uint64_t index = 0;; ++index) {
    const long got = source->Read(sealed.data(), sealed_chunk);
    if (got < 0)
      return RESULT_ERROR_FILE_IO;
    // A file cut inside a chunk makes that chunk look final, which its associated data
    // contradicts. One cut between chunks leaves a read of 0 bytes, too short for a tag. Open
    // refuses both.
    const bool final = static_cast<size_t>(got) < sealed_chunk;
    plain.clear();
    if (!Open(work_key, ChunkNonce(base_nonce, index), ChunkAad(header, index, final),
              reinterpret_cast<const unsigned char*>(sealed.data()), static_cast<size_t>(got), &plain))
      return RESULT_ERROR_DECRYPT_FAILED;
    if (!sink->Write(plain.data(), plain.size()))
      return RESULT_ERROR_FILE_IO;
    Wipe(&plain);
    if (final)
      break;
  }
  return RESULT_SUCCESS;
}

int EncryptFile(const std::string& in_path, const std::string& out_path, int64_t out_offset, const Bytes& prefix,
                const Bytes& work_key) {
  FilePair files;
  int rc = files.Open(in_path, 0, out_path, out_offset);
  if (rc != RESULT_SUCCESS)
    return rc;
  FdSource source(files.in_fd());
  FdSink sink(files.out_fd());
  // Lands at `out_offset`, where Open left the file position; the stream header follows directly.
  if (!prefix.empty() && !sink.Write(prefix.data(), prefix.size()))
    return files.Finish(RESULT_ERROR_FILE_IO);
  return files.Finish(EncryptStream(work_key, &source, &sink));
}

int DecryptFile(const std::string& in_path, int64_t in_offset, const std::string& out_path,
                const std::function<int(ByteSource*, Bytes*)>& read_key) {
  FilePair files;
  int rc = files.Open(in_path, in_offset, out_path, 0);
  if (rc != RESULT_SUCCESS)
    return rc;
  FdSource source(files.in_fd());
  FdSink sink(files.out_fd());
  Bytes work_key;
  // Shares the source with DecryptStream, so it must consume exactly the bytes before the stream
  // header, no more and no fewer.
  rc = read_key(&source, &work_key);
  if (rc == RESULT_SUCCESS)
    rc = DecryptStream(work_key, &source, &sink);
  Wipe(&work_key);
  // Reached for a failed `read_key` too, so the output file created by then is removed.
  return files.Finish(rc);
}

}  // namespace internal
}  // namespace sorrin
