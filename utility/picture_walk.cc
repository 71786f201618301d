/*
 * Names a picture's format from its leading bytes and, for PNG, JPEG, GIF and WebP, steps through
 * the container piece by piece without decoding pixels. WalkPicture picks the walker by what
 * PagePictureFormat answers, so each walker can start just past a signature already matched. A
 * walker reads its numbers through one Bytes and moves `at` from piece to piece. It returns at the
 * first thing that does not fit, with `whole` still false; `whole` is set in its last statement
 * alone, once `at` has landed exactly on the file's size.
 */
#include "utility/picture_walk.h"

#include <algorithm>
#include <cstring>

#include "utility/picture_file.h"

namespace utility {

namespace {

constexpr int64_t kBlock = 64 * 1024;

// The file read forward in blocks, a byte at a time; past its end every byte reads as -1.
class Bytes {
 public:
  explicit Bytes(const PictureFile& file) : file_(file), size_(file.size()) {}

  int64_t size() const { return size_; }
  // Comparing with size_ - count rather than adding to `at` keeps large values from overflowing. A
  // count above the file's size makes the right side negative, which no valid `at` meets.
  bool Has(int64_t at, int64_t count) const { return at >= 0 && count >= 0 && at <= size_ - count; }
  int U8(int64_t at) {
    if (!Has(at, 1))
      return -1;
    // A new block starts at the byte asked for, so a step back before start_ reads again too. At
    // first block_ is empty, which makes the first call load.
    if (at < start_ || at >= start_ + block_.size()) {
      start_ = at;
      block_ = file_.Read(at, kBlock);
      if (block_.isEmpty())
        return -1;
    }
    // Without the unsigned cast a 0xFF byte would come out as -1 where char is signed, and look
    // like the end of the file.
    return static_cast<uint8_t>(block_[static_cast<int>(at - start_)]);
  }
  // A number read across the end is -1 as a whole: its bytes are never shifted as -1.
  int64_t Be16(int64_t at) { return Has(at, 2) ? Joined(at, 2, true) : -1; }
  int64_t Be32(int64_t at) { return Has(at, 4) ? Joined(at, 4, true) : -1; }
  int64_t Le16(int64_t at) { return Has(at, 2) ? Joined(at, 2, false) : -1; }
  int64_t Le24(int64_t at) { return Has(at, 3) ? Joined(at, 3, false) : -1; }
  int64_t Le32(int64_t at) { return Has(at, 4) ? Joined(at, 4, false) : -1; }
  // A byte past the end would turn into the character 0xFF here, so the walkers check with Has
  // that the whole type field is there first.
  QByteArray Text(int64_t at, int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i)
      text += static_cast<char>(U8(at + i));
    return text;
  }
  // Where the first 0xFF at or after `at` is, or -1.
  int64_t NextFF(int64_t at) {
    while (Has(at, 1)) {
      // Called for its side effect as well: it loads the block that holds `at`, which the memchr
      // below then searches to its end.
      if (U8(at) < 0)
        return -1;
      const int64_t in_block = at - start_;
      const char* from = block_.constData() + in_block;
      if (const void* found = std::memchr(from, 0xFF, static_cast<size_t>(block_.size() - in_block)))
        return at + (static_cast<const char*>(found) - from);
      at = start_ + block_.size();
    }
    return -1;
  }

 private:
  // `count` bytes from `at`, all of them within the file; -1 when one cannot be read.
  int64_t Joined(int64_t at, int count, bool big_endian) {
    // The bytes 01 02 give 258 read big-endian and 513 little-endian. 64 bits hold four bytes
    // without a sign, so FF FF FF FF is 4294967295 and -1 stays free to mean failure.
    int64_t value = 0;
    for (int i = 0; i < count; ++i) {
      const int byte = U8(big_endian ? at + i : at + count - 1 - i);
      if (byte < 0)
        return -1;
      value = value << 8 | byte;
    }
    return value;
  }

  const PictureFile& file_;
  const int64_t size_;
  int64_t start_ = 0;
  QByteArray block_;
};

bool Letters(const QByteArray& type) {
  return std::all_of(type.begin(), type.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

WalkedPicture WalkPng(Bytes& bytes) {
  WalkedPicture walked;
  walked.format = "png";
  int64_t at = 8;
  int64_t metadata = 0;
  int64_t compressed = 0;
  int64_t animation_frames = -1;
  int64_t frame_controls = 0;
  bool header = false;
  bool data = false;
  bool ended = false;
  // Twelve bytes are the smallest chunk: length, type and checksum around an empty body.
  while (!ended && bytes.Has(at, 12)) {
    const int64_t length = bytes.Be32(at);
    const QByteArray type = bytes.Text(at + 4, 4);
    const int64_t body = at + 8;
    // The 4 added to the length is the checksum, which must be present but is not compared. The
    // last test makes IHDR come first: `header` is false at offset 8 and has to be true at every
    // later chunk.
    if (length > 0x7FFFFFFF || !bytes.Has(body, length + 4) || !Letters(type) || header != (at > 8))
      return walked;
    if (type == "IHDR") {
      if (header || length != 13)
        return walked;
      header = true;
      // Held to INT32_MAX, since a larger side would not fit QSize's int.
      walked.sides = QSize(static_cast<int>(std::min<int64_t>(bytes.Be32(body), INT32_MAX)),
                           static_cast<int>(std::min<int64_t>(bytes.Be32(body + 4), INT32_MAX)));
    } else if (type == "IDAT") {
      data = true;
    } else if (type == "IEND") {
      ended = true;
    } else if (type == "acTL") {
      // The animation's header counts once and ahead of the pixel data; -1 in animation_frames
      // means none was seen yet.
      if (data || length != 8 || animation_frames >= 0)
        return walked;
      animation_frames = bytes.Be32(body);
    } else if (type == "fcTL") {
      // A frame lies within the picture.
      if (length != 26 || bytes.Be32(body + 4) < 1 || bytes.Be32(body + 8) < 1 ||
          bytes.Be32(body + 12) + bytes.Be32(body + 4) > walked.sides.width() ||
          bytes.Be32(body + 16) + bytes.Be32(body + 8) > walked.sides.height())
        return walked;
      // Counted to be compared with acTL's number after the loop.
      ++frame_controls;
    }
    if (type == "zTXt")
      return walked;
    if (type == "iTXt") {
      // Its keyword, then whether the text is compressed.
      int64_t keyword = 0;
      // For the keyword "Title" the loop stops at 5, the null; the flag is then byte 6, so the
      // chunk needs a length of at least 7.
      while (keyword < std::min<int64_t>(length, 80) && bytes.U8(body + keyword) != 0)
        ++keyword;
      if (keyword + 1 >= length || bytes.U8(body + keyword + 1) != 0)
        return walked;
    }
    // A profile counts twice, against the small bound for compressed data here and against the
    // general one below.
    if (type == "iCCP")
      compressed += length;
    // Whatever is not pixel data counts, so IHDR's own 13 bytes are in the sum as well.
    if (type != "IDAT" && type != "fdAT")
      metadata += length;
    // IHDR at 8 has its body at 16 and a length of 13, which puts the next chunk at 33.
    at = body + length + 4;
  }
  walked.frames = animation_frames >= 0 ? static_cast<int>(std::min<int64_t>(animation_frames, INT32_MAX)) : 1;
  // An animation is as many frames as it says it is.
  const bool frames_told =
      animation_frames < 0 ? frame_controls == 0 : animation_frames >= 1 && animation_frames == frame_controls;
  // Comparing `at` with the size refuses bytes after IEND. Without an acTL a single fcTL is enough
  // to fail frames_told.
  walked.whole = ended && at == bytes.size() && data && frames_told && !walked.sides.isEmpty() &&
                 metadata <= kMostPictureMetadata && compressed <= kMostCompressedMetadata;
  return walked;
}

WalkedPicture WalkJpeg(Bytes& bytes) {
  WalkedPicture walked;
  walked.format = "jpeg";
  int64_t at = 2;
  int64_t segments = 0;
  int scans = 0;
  bool frame = false;
  bool ended = false;
  while (!ended && bytes.Has(at, 2)) {
    if (bytes.U8(at) != 0xFF)
      return walked;
    // Fill bytes before a marker.
    while (bytes.U8(at + 1) == 0xFF)
      ++at;
    const int marker = bytes.U8(at + 1);
    if (marker == 0xD9) {
      ended = true;
      at += 2;
      continue;
    }
    // The end of the file, a stuffed zero outside coded data, or a second start of image.
    if (marker < 0 || marker == 0x00 || marker == 0xD8)
      return walked;
    // Standing alone, without a length.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const int64_t length = bytes.Be16(at + 2);
    // The length counts its own two bytes, so it cannot be below 2, and it is measured from at +
    // 2.
    if (length < 2 || !bytes.Has(at + 2, length))
      return walked;
    // Tables and frame headers count towards the bound along with comments and profiles; a scan's
    // coded data does not.
    segments += length + 2;
    // The three codes left out lie in the same range but start no frame: they are Huffman tables,
    // a reserved code and arithmetic conditioning.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (frame || length < 8)
        return walked;
      frame = true;
      // Height is stored before width. Marker, length and sample precision take the first five
      // bytes.
      walked.sides = QSize(static_cast<int>(bytes.Be16(at + 7)), static_cast<int>(bytes.Be16(at + 5)));
    }
    at += 2 + length;
    if (marker == 0xDA) {
      if (!frame || ++scans > kMostJpegScans)
        return walked;
      // The scan's coded data runs to the next marker that is neither a stuffed zero nor a restart.
      for (;;) {
        at = bytes.NextFF(at);
        if (at < 0)
          return walked;
        const int next = bytes.U8(at + 1);
        // At the end of the file `next` is -1, which also breaks out; the outer loop then stops
        // with `ended` false.
        if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7) && next != 0xFF)
          break;
        // After FF FF the second byte may itself begin the marker, so only one is stepped over: in
        // FF FF D9 the next round finds FF D9.
        at += next == 0xFF ? 1 : 2;
      }
    }
  }
  walked.whole =
      ended && at == bytes.size() && scans > 0 && !walked.sides.isEmpty() && segments <= kMostPictureMetadata;
  return walked;
}

WalkedPicture WalkGif(Bytes& bytes) {
  WalkedPicture walked;
  walked.format = "gif";
  if (!bytes.Has(0, 13))
    return walked;
  const int screen_width = static_cast<int>(bytes.Le16(6));
  const int screen_height = static_cast<int>(bytes.Le16(8));
  walked.sides = QSize(screen_width, screen_height);
  const int flags = bytes.U8(10);
  // The low three bits give the colour table's size: 7 means 256 entries of 3 bytes, 768 in all,
  // so the blocks begin at 781.
  int64_t at = 13 + ((flags & 0x80) ? 3 * (int64_t{1} << ((flags & 7) + 1)) : 0);
  int64_t metadata = 0;
  int frames = 0;
  bool ended = false;
  // Sub-blocks to their terminator; their bytes, or -1 when the file ends first.
  auto blocks = [&bytes, &at]() -> int64_t {
    int64_t carried = 0;
    for (;;) {
      const int size = bytes.U8(at);
      // The count takes in the size byte itself, so a terminator of 0 must be in the file too.
      // `at` is captured by reference and ends just past that terminator.
      if (size < 0 || !bytes.Has(at, size + 1))
        return -1;
      ++at;
      if (size == 0)
        return carried;
      at += size;
      carried += size;
    }
  };
  while (!ended && bytes.Has(at, 1)) {
    const int introducer = bytes.U8(at);
    if (introducer == 0x3B) {
      ended = true;
      ++at;
    } else if (introducer == 0x21) {
      at += 2;
      const int64_t carried = blocks();
      if (carried < 0)
        return walked;
      // The 3 makes an extension count even when it carries nothing.
      metadata += carried + 3;
    } else if (introducer == 0x2C) {
      if (!bytes.Has(at, 10))
        return walked;
      const int64_t left = bytes.Le16(at + 1);
      const int64_t top = bytes.Le16(at + 3);
      const int64_t width = bytes.Le16(at + 5);
      const int64_t height = bytes.Le16(at + 7);
      const int local = bytes.U8(at + 9);
      // A frame lies within the screen.
      if (width < 1 || height < 1 || left + width > screen_width || top + height > screen_height)
        return walked;
      at += 10 + ((local & 0x80) ? 3 * (int64_t{1} << ((local & 7) + 1)) : 0);
      // Past the end this is -1, which the range check below turns away.
      const int code_size = bytes.U8(at);
      if (code_size < 2 || code_size > 8)
        return walked;
      ++at;
      if (blocks() < 0)
        return walked;
      ++frames;
    } else {
      return walked;
    }
  }
  walked.frames = std::max(frames, 1);
  walked.whole =
      ended && at == bytes.size() && frames > 0 && !walked.sides.isEmpty() && metadata <= kMostPictureMetadata;
  return walked;
}

WalkedPicture WalkWebp(Bytes& bytes) {
  WalkedPicture walked;
  walked.format = "webp";
  // The RIFF size leaves out the first eight bytes, so a file cut short or with something appended
  // fails at once.
  if (bytes.Le32(4) + 8 != bytes.size())
    return walked;
  int64_t at = 12;
  int64_t metadata = 0;
  int frames = 0;
  bool extended = false;
  bool image = false;
  while (bytes.Has(at, 8)) {
    const QByteArray type = bytes.Text(at, 4);
    const int64_t length = bytes.Le32(at + 4);
    const int64_t body = at + 8;
    if (!bytes.Has(body, length))
      return walked;
    // The extended header is taken only as the first chunk. Its canvas sides are stored less one
    // and, once read, are not replaced by those of an image chunk.
    if (type == "VP8X" && length >= 10 && at == 12) {
      extended = true;
      walked.sides = QSize(static_cast<int>(bytes.Le24(body + 4) + 1), static_cast<int>(bytes.Le24(body + 7) + 1));
    } else if (type == "VP8 " && length >= 10) {
      if (!extended)
        walked.sides =
            QSize(static_cast<int>(bytes.Le16(body + 6) & 0x3FFF), static_cast<int>(bytes.Le16(body + 8) & 0x3FFF));
      image = true;
    } else if (type == "VP8L" && length >= 5 && bytes.U8(body) == 0x2F) {
      // Width and height are 14 bits each, stored less one: a low field of 99 is a width of 100.
      const int64_t bits = bytes.Le32(body + 1);
      if (!extended)
        walked.sides = QSize(static_cast<int>(1 + (bits & 0x3FFF)), static_cast<int>(1 + ((bits >> 14) & 0x3FFF)));
      image = true;
    } else if (type == "ANMF" && length >= 16 && extended) {
      // A frame lies within the canvas.
      if (2 * bytes.Le24(body) + bytes.Le24(body + 6) + 1 > walked.sides.width() ||
          2 * bytes.Le24(body + 3) + bytes.Le24(body + 9) + 1 > walked.sides.height())
        return walked;
      // Offsets are stored halved and sides less one: an offset field of 10 and a width field of
      // 79 reach 20 + 80 = 100, which just fits a canvas 100 wide.
      ++frames;
      image = true;
    } else if (type != "ALPH" && type != "ANIM") {
      // An image chunk that failed its condition above, such as a VP8X in a later place, also ends
      // up here as metadata.
      metadata += length;
    }
    // Chunks are padded to an even length: a body at 20 with length 5 puts the next chunk at 26. A
    // missing pad byte leaves `at` past the size.
    at = body + length + (length & 1);
  }
  walked.frames = std::max(frames, 1);
  walked.whole = at == bytes.size() && image && !walked.sides.isEmpty() && metadata <= kMostPictureMetadata;
  return walked;
}

}  // namespace

QByteArray PagePictureFormat(const QByteArray& lead) {
  // Signatures holding zero bytes need their length given, or the text would end at the first
  // zero.
  const struct {
    const char* format;
    QByteArray signature;
  } kSignatures[] = {
      {"png", QByteArray("\x89PNG\r\n\x1a\n", 8)},
      {"jpeg", QByteArray("\xff\xd8\xff", 3)},
      {"gif", QByteArray("GIF87a")},
      {"gif", QByteArray("GIF89a")},
      {"bmp", QByteArray("BM")},
      {"ico", QByteArray("\0\0\1\0", 4)},
      {"cur", QByteArray("\0\0\2\0", 4)},
  };
  for (const auto& known : kSignatures) {
    if (lead.startsWith(known.signature))
      return known.format;
  }
  if (lead.startsWith("RIFF") && lead.mid(8, 4) == "WEBP")
    return "webp";
  // An ISO media file: its type box names its brands, the major one and then the compatible ones, as far as the
  // box runs. One whose box runs past what is read may name AVIF there, as the engine reads it.
  if (lead.mid(4, 4) == "ftyp") {
    // A match at offset 4 proves the first four bytes exist. The top byte is widened before its
    // shift, as 0x80 and above would not fit an int.
    const int64_t box = (int64_t{static_cast<uint8_t>(lead[0])} << 24) | (static_cast<uint8_t>(lead[1]) << 16) |
                        (static_cast<uint8_t>(lead[2]) << 8) | static_cast<uint8_t>(lead[3]);
    // A size of 0 means the box runs to the end of the file, and 1 that a 64-bit size follows.
    if (box == 0 || box == 1 || box > lead.size())
      return "avif";
    // A box of 24 bytes has its brands read at 8, 16 and 20.
    for (int at = 8; at + 4 <= box; at += 4) {
      if (at == 12)
        continue;  // the minor version
      const QByteArray brand = lead.mid(at, 4);
      if (brand == "avif" || brand == "avis")
        return "avif";
    }
  }
  return QByteArray();
}

WalkedPicture WalkPicture(const PictureFile& file) {
  WalkedPicture walked;
  if (!file.opened())
    return walked;
  walked.format = PagePictureFormat(file.Read(0, kPagePictureLead));
  Bytes bytes(file);
  if (walked.format == "png")
    return WalkPng(bytes);
  if (walked.format == "jpeg")
    return WalkJpeg(bytes);
  if (walked.format == "gif")
    return WalkGif(bytes);
  if (walked.format == "webp")
    return WalkWebp(bytes);
  // Formats without a walker keep their name, but `whole` stays false.
  return walked;
}

}  // namespace utility
