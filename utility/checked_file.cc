/*
 * Keeps a file's bytes fixed from the moment of its check. OfHeld relies on the held copy and
 * records no digests, while Taken reads the file through once and records one digest a block.
 * Block then compares each later read with that record, and Held joins blocks that passed into one
 * copy. An object that is not taken marks failure throughout.
 */
#include "utility/checked_file.h"

#include <algorithm>
#include <utility>

#include <openssl/evp.h>

#include "utility/picture_reader.h"

namespace utility {

CheckedFile CheckedFile::OfHeld(PictureFile held) {
  CheckedFile checked;
  if (!held.opened())
    return checked;
  checked.size_ = held.size();
  checked.file_ = std::move(held);
  return checked;
}

CheckedFile CheckedFile::Taken(PictureFile file) {
  CheckedFile checked;
  if (!file.opened())
    return checked;
  const int64_t size = file.size();
  std::vector<Digest> digests;
  // Rounds up: 600000 bytes make 3 blocks, the last of 75712 bytes.
  digests.reserve(static_cast<size_t>((size + kBlock - 1) / kBlock));
  for (int64_t at = 0; at < size; at += kBlock) {
    const QByteArray block = file.Read(at, kBlock);
    Digest digest;
    // The members are filled only after the loop, so leaving here returns an object that is not
    // taken.
    if (block.size() != std::min(kBlock, size - at) || !DigestOf(block, &digest))
      return checked;
    digests.push_back(digest);
  }
  checked.size_ = size;
  checked.digests_ = std::move(digests);
  checked.file_ = std::move(file);
  return checked;
}

bool CheckedFile::Block(int64_t index, QByteArray* bytes) const {
  bytes->clear();
  if (!taken() || index < 0)
    return false;
  const int64_t at = index * kBlock;
  if (at >= size_)
    return true;
  *bytes = file_.Read(at, kBlock);
  if (bytes->size() != std::min(kBlock, size_ - at)) {
    bytes->clear();
    return false;
  }
  // No digests means a held file, whose bytes need no comparison.
  if (digests_.empty())
    return true;
  Digest digest;
  if (!DigestOf(*bytes, &digest) || digest != digests_[static_cast<size_t>(index)]) {
    bytes->clear();
    return false;
  }
  return true;
}

PictureFile CheckedFile::Held() const {
  // The size limit comes before the cast to int and the allocation below.
  if (!taken() || size_ > kLargestPictureFile)
    return PictureFile();
  QByteArray whole;
  whole.reserve(static_cast<int>(size_));
  QByteArray block;
  for (int64_t index = 0; index * kBlock < size_; ++index) {
    if (!Block(index, &block))
      return PictureFile();
    whole.append(block);
  }
  return PictureFile::OfBytes(whole);
}

bool CheckedFile::DigestOf(const QByteArray& bytes, Digest* digest) {
  unsigned int length = 0;
  return EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest->data(), &length, EVP_sha256(),
                    nullptr) == 1 &&
         length == digest->size();
}

}  // namespace utility
