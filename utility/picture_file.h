// A picture from outside opened once for every look at it: what the client decides of it and what the decoder or a
// page reads of it are the same bytes, whatever is put at its path meanwhile. Only a regular file is kept open; a
// FIFO or a device in a file's place is told at once, without waiting for a writer. Pasted bytes, and a file's
// bytes held before they are checked, come as a sealed memory file of their own: a file rewritten in place after
// the check changes nothing of them. Any thread.
#ifndef UTILITY_PICTURE_FILE_H_
#define UTILITY_PICTURE_FILE_H_

#include <cstdint>
#include <string>

#include <QByteArray>

namespace utility {

class PictureFile {
 public:
  enum class State {
    kOpened,
    kMissing,   // nothing to open, or not ours to read
    kNotAFile,  // a folder, a FIFO, a device, a socket
    kTooLarge,  // past what any picture from outside may weigh (kLargestPictureFile)
  };

  PictureFile() = default;
  ~PictureFile();
  PictureFile(PictureFile&& other) noexcept;
  PictureFile& operator=(PictureFile&& other) noexcept;
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  static PictureFile Open(const std::string& path);
  // The same for a file that may be larger than a picture (one a page reads, which may be no picture).
  static PictureFile Open(const std::string& path, int64_t largest);
  static PictureFile OfBytes(const QByteArray& bytes);
  // Its bytes as they are now, read once into a sealed memory file of their own (fewer when it shrank meanwhile,
  // never more than its size when opened): what is checked and served of the copy is one and the same. Not opened
  // when it cannot be read, and kTooLarge past what a picture may weigh (kLargestPictureFile).
  PictureFile Held() const;

  State state() const { return state_; }
  bool opened() const { return state_ == State::kOpened; }
  // Read with pread only: the descriptor's offset is shared with the decoder it is handed to.
  int fd() const { return fd_; }
  int64_t size() const { return size_; }
  // The bytes from `offset` on, at most `most`; empty past the end or on an error.
  QByteArray Read(int64_t offset, int64_t most) const;
  // Its content as a key: SHA-256 of its bytes, in hexadecimal; empty when they cannot be read.
  std::string ContentKey() const;

 private:
  // `fd`, a memory file of `size` bytes, sealed; not opened (and `fd` closed) when it cannot be.
  static PictureFile Sealed(int fd, int64_t size);

  State state_ = State::kMissing;
  int fd_ = -1;
  int64_t size_ = 0;
};

}  // namespace utility

#endif  // UTILITY_PICTURE_FILE_H_
