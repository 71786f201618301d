/*
 * Stores one picture as a set of encoded PNG or JPEG files, each under the scale factor it was
 * drawn for. Adding reads only the pixel size from the file header and keeps the bytes as given.
 * Nothing is decoded or re-encoded, so a getter returns a representation only in the format it was
 * added in. Size queries divide pixels by scale, using the first stored entry. The mutex guards
 * the set, and the private lookup relies on its caller holding it.
 */
#include "include/cef_image.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The 8-byte signature is followed by the first chunk's 4-byte length and its type at offset 12.
// Width and height then sit at 16 and 20, big-endian, so 24 bytes are enough.
bool PngSize(const unsigned char* p, size_t size, int* width, int* height) {
  static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 24 || std::memcmp(p, kSignature, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0)
    return false;
  auto be32 = [p](size_t at) {
    return static_cast<int>((uint32_t(p[at]) << 24) | (uint32_t(p[at + 1]) << 16) | (uint32_t(p[at + 2]) << 8) |
                            uint32_t(p[at + 3]));
  };
  *width = be32(16);
  *height = be32(20);
  // A dimension with its top bit set turns negative in the cast to int, so this rejects it along
  // with zero.
  return *width > 0 && *height > 0;
}

// Walks the JPEG segments to the first start-of-frame marker.
bool JpegSize(const unsigned char* p, size_t size, int* width, int* height) {
  if (size < 4 || p[0] != 0xFF || p[1] != 0xD8)
    return false;
  size_t at = 2;
  while (at + 4 <= size) {
    if (p[at] != 0xFF)
      return false;
    unsigned char marker = p[at + 1];
    size_t length = (size_t(p[at + 2]) << 8) | p[at + 3];
    // C4, C8 and CC fall inside the range but do not mark frame headers, so they are stepped over
    // like other segments.
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // The loop condition only covers the marker and length. The width's last byte is at offset
      // 8, so nine bytes must be present.
      if (at + 9 > size)
        return false;
      *height = (p[at + 5] << 8) | p[at + 6];
      *width = (p[at + 7] << 8) | p[at + 8];
      return *width > 0 && *height > 0;
    }
    // The length includes its own two bytes, so a smaller value is malformed.
    if (length < 2)
      return false;
    // The two marker bytes are not part of the length. A segment at 2 with length 16 puts the next
    // marker at 20.
    at += 2 + length;
  }
  return false;
}

}  // namespace

CefRefPtr<CefImage> CefImage::CreateImage() {
  return new CefImage();
}

bool CefImage::IsEmpty() {
  std::lock_guard<std::mutex> lock(mutex_);
  return representations_.empty();
}

bool CefImage::Add(float scale_factor, bool png, const void* data, size_t size) {
  if (!data || scale_factor <= 0)
    return false;
  Representation rep;
  rep.png = png;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (!(png ? PngSize(bytes, size, &rep.width, &rep.height) : JpegSize(bytes, size, &rep.width, &rep.height)))
    return false;
  rep.bytes.assign(static_cast<const char*>(data), size);
  std::lock_guard<std::mutex> lock(mutex_);
  // Sizes must agree after dividing by scale: 200 pixels at 2.0 match 100 at 1.0. The check also
  // applies when replacing an entry at the same scale, so a picture of another size is refused
  // until the old ones are removed.
  if (!representations_.empty()) {
    const auto& first = *representations_.begin();
    if (std::lround(first.second.width / first.first) != std::lround(rep.width / scale_factor) ||
        std::lround(first.second.height / first.first) != std::lround(rep.height / scale_factor))
      return false;
  }
  representations_[scale_factor] = std::move(rep);
  return true;
}

bool CefImage::AddPNG(float scale_factor, const void* png_data, size_t png_data_size) {
  return Add(scale_factor, true, png_data, png_data_size);
}

bool CefImage::AddJPEG(float scale_factor, const void* jpeg_data, size_t jpeg_data_size) {
  return Add(scale_factor, false, jpeg_data, jpeg_data_size);
}

size_t CefImage::GetWidth() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (representations_.empty())
    return 0;
  const auto& first = *representations_.begin();
  return static_cast<size_t>(std::lround(first.second.width / first.first));
}

size_t CefImage::GetHeight() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (representations_.empty())
    return 0;
  const auto& first = *representations_.begin();
  return static_cast<size_t>(std::lround(first.second.height / first.first));
}

bool CefImage::HasRepresentation(float scale_factor) {
  std::lock_guard<std::mutex> lock(mutex_);
  return representations_.count(scale_factor) != 0;
}

bool CefImage::RemoveRepresentation(float scale_factor) {
  std::lock_guard<std::mutex> lock(mutex_);
  return representations_.erase(scale_factor) != 0;
}

// The strict comparison lets the earlier entry win a tie. The pointer refers into the stored set,
// so use it only while the lock is held.
const CefImage::Representation* CefImage::Closest(float scale_factor) const {
  const Representation* best = nullptr;
  float best_distance = 0;
  for (const auto& entry : representations_) {
    float distance = std::fabs(entry.first - scale_factor);
    if (!best || distance < best_distance) {
      best = &entry.second;
      best_distance = distance;
    }
  }
  return best;
}

CefRefPtr<CefBinaryValue> CefImage::GetAsPNG(float scale_factor, bool with_transparency, int& pixel_width,
                                             int& pixel_height) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Representation* rep = Closest(scale_factor);
  // The format is checked after the closest scale is chosen, so a JPEG there gives null even if a
  // PNG exists at another scale. The output sizes are then left unchanged.
  if (!rep || !rep->png)
    return nullptr;
  pixel_width = rep->width;
  pixel_height = rep->height;
  return CefBinaryValue::Create(rep->bytes.data(), rep->bytes.size());
}

CefRefPtr<CefBinaryValue> CefImage::GetAsJPEG(float scale_factor, int quality, int& pixel_width, int& pixel_height) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Representation* rep = Closest(scale_factor);
  if (!rep || rep->png)
    return nullptr;
  pixel_width = rep->width;
  pixel_height = rep->height;
  return CefBinaryValue::Create(rep->bytes.data(), rep->bytes.size());
}
