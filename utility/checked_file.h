// A file a page is served as its host checked it: the page gets the bytes the check read, or an answer cut off,
// never what was written into the file after the check. One of at most a picture's weight is held whole in a
// sealed memory file; a larger one is read once when it is taken, the SHA-256 of each block kept, and each block
// read again is served only when it hashes as it did. Any thread that may block; one reader at a time.
#ifndef UTILITY_CHECKED_FILE_H_
#define UTILITY_CHECKED_FILE_H_

#include <array>
#include <cstdint>
#include <vector>

#include <QByteArray>

#include "utility/picture_file.h"

namespace utility {

class CheckedFile {
 public:
  static constexpr int64_t kBlock = 256 * 1024;

  CheckedFile() = default;
  CheckedFile(CheckedFile&&) noexcept = default;
  CheckedFile& operator=(CheckedFile&&) noexcept = default;

  // `held`, a file held whole (PictureFile::Held, PictureFile::OfBytes): its bytes are what was checked.
  static CheckedFile OfHeld(PictureFile held);
  // `file` as it is now, read whole once; not taken when it cannot be.
  static CheckedFile Taken(PictureFile file);

  bool taken() const { return file_.opened(); }
  int64_t size() const { return size_; }
  // The block at `index` (kBlock bytes, the last fewer) as it was checked: false when it is no longer what was
  // checked, or cannot be read. Empty past the end.
  bool Block(int64_t index, QByteArray* bytes) const;
  // Its bytes as checked, now held whole in a sealed memory file (PictureFile::OfBytes); not opened when a block is
  // no longer what was checked. So a file waiting to be decided holds no copy until then.
  PictureFile Held() const;

 private:
  using Digest = std::array<unsigned char, 32>;
  static bool DigestOf(const QByteArray& bytes, Digest* digest);

  PictureFile file_;
  int64_t size_ = 0;
  std::vector<Digest> digests_;  // one a block; none for a held file
};

}  // namespace utility

#endif  // UTILITY_CHECKED_FILE_H_
