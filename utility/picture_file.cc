/*
 * Turns a path or a byte array into a move-only owner of one descriptor, with the size noted when
 * it was made. Open judges the descriptor it has just opened, while OfBytes and Held fill a memory
 * file and pass it to Sealed, which alone marks such a copy opened. Held and ContentKey walk the
 * bytes through Read, which stays within that noted size. A failure comes back as an object
 * without a descriptor, its state telling the reason.
 */
#include "utility/picture_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include <openssl/evp.h>

#include "utility/picture_reader.h"

namespace utility {

PictureFile::~PictureFile() {
  if (fd_ >= 0)
    close(fd_);
}

// The source is left with -1 and kMissing, so its destructor closes nothing and the descriptor has
// one owner.
PictureFile::PictureFile(PictureFile&& other) noexcept
    : state_(other.state_), fd_(std::exchange(other.fd_, -1)), size_(other.size_) {
  other.state_ = State::kMissing;
}

PictureFile& PictureFile::operator=(PictureFile&& other) noexcept {
  // Moving an object onto itself would otherwise close the very descriptor it is to keep.
  if (this != &other) {
    if (fd_ >= 0)
      close(fd_);
    state_ = std::exchange(other.state_, State::kMissing);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

PictureFile PictureFile::Open(const std::string& path) {
  return Open(path, kLargestPictureFile);
}

PictureFile PictureFile::Open(const std::string& path, int64_t largest) {
  PictureFile file;
  // The system call would stop at an embedded NUL and open the shorter name before it.
  if (path.empty() || path.find('\0') != std::string::npos)
    return file;
  // Without waiting: opening a FIFO for reading otherwise waits for a writer, and a device may act on its opening.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return file;
  struct stat info {};
  // Asked of the descriptor, not the path, so the answer holds for what was opened even if the
  // path is replaced.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    file.state_ = State::kNotAFile;
    return file;
  }
  if (info.st_size > largest) {
    close(fd);
    file.state_ = State::kTooLarge;
    return file;
  }
  file.fd_ = fd;
  file.size_ = info.st_size;
  file.state_ = State::kOpened;
  return file;
}

namespace {

// A write may take only part of the data, so it goes on from where the last one stopped; a write
// of zero bytes counts as failure, or the loop might never end.
bool WriteAll(int fd, const char* data, int64_t left) {
  while (left > 0) {
    const ssize_t wrote = write(fd, data, static_cast<size_t>(left));
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      return false;
    data += wrote;
    left -= wrote;
  }
  return true;
}

}  // namespace

// Takes over `fd`: closed here on failure, else owned by the result.
PictureFile PictureFile::Sealed(int fd, int64_t size) {
  PictureFile file;
  // What the decoder or a page is handed is what was written: nothing either does, nor anyone, changes the bytes.
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    close(fd);
    return file;
  }
  file.fd_ = fd;
  file.size_ = size;
  file.state_ = State::kOpened;
  return file;
}

PictureFile PictureFile::OfBytes(const QByteArray& bytes) {
  PictureFile file;
  if (bytes.size() > kLargestPictureFile) {
    file.state_ = State::kTooLarge;
    return file;
  }
  // Without MFD_ALLOW_SEALING the memory file would refuse the seals added later.
  const int fd = memfd_create("pasted-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0)
    return file;
  if (!WriteAll(fd, bytes.constData(), bytes.size())) {
    close(fd);
    return file;
  }
  return Sealed(fd, bytes.size());
}

PictureFile PictureFile::Held() const {
  PictureFile file;
  if (fd_ < 0) {
    file.state_ = state_;
    return file;
  }
  // Open can be given a larger limit, so an opened file may still be too large to copy.
  if (size_ > kLargestPictureFile) {
    file.state_ = State::kTooLarge;
    return file;
  }
  const int fd = memfd_create("held-file", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0)
    return file;
  constexpr int64_t kBlock = 256 * 1024;
  int64_t held = 0;
  while (held < size_) {
    // A file of 600 KiB cut to 300 KiB after opening gives 256 KiB, 44 KiB, then an empty block:
    // the copy is sealed at 300 KiB.
    const QByteArray block = Read(held, kBlock);
    if (block.isEmpty())
      break;
    if (!WriteAll(fd, block.constData(), block.size())) {
      close(fd);
      return file;
    }
    held += block.size();
  }
  return Sealed(fd, held);
}

QByteArray PictureFile::Read(int64_t offset, int64_t most) const {
  if (fd_ < 0 || offset < 0 || most <= 0 || offset >= size_)
    return QByteArray();
  // With a size of 100, an offset of 90 and `most` 64, ten bytes are asked for.
  QByteArray bytes(static_cast<int>(std::min<int64_t>(most, size_ - offset)), '\0');
  int64_t got = 0;
  while (got < bytes.size()) {
    const ssize_t read = pread(fd_, bytes.data() + got, static_cast<size_t>(bytes.size() - got), offset + got);
    if (read < 0 && errno == EINTR)
      continue;
    if (read <= 0)
      break;
    got += read;
  }
  bytes.truncate(static_cast<int>(got));
  return bytes;
}

std::string PictureFile::ContentKey() const {
  if (fd_ < 0)
    return std::string();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
    return std::string();
  constexpr int64_t kBlock = 256 * 1024;
  int64_t at = 0;
  while (at < size_) {
    const QByteArray block = Read(at, kBlock);
    // A file that shrank gets no key, rather than the key of its remaining part.
    if (block.isEmpty())
      return std::string();
    EVP_DigestUpdate(digest.get(), block.constData(), static_cast<size_t>(block.size()));
    at += block.size();
  }
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(digest.get(), sum, &length) != 1)
    return std::string();
  static const char kDigits[] = "0123456789abcdef";
  std::string key;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: 0xA7 becomes "a7", and the 32 bytes of the sum 64 characters.
    key += kDigits[sum[i] >> 4];
    key += kDigits[sum[i] & 0x0F];
  }
  return key;
}

}  // namespace utility
