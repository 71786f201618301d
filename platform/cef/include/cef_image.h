// An image with representations at several scale factors, built from PNG or JPEG bytes. The bytes are kept as
// given (not decoded); the size comes from the image headers.
#ifndef CEF_INCLUDE_CEF_IMAGE_H_
#define CEF_INCLUDE_CEF_IMAGE_H_

#include <map>
#include <mutex>
#include <string>

#include "include/cef_base.h"
#include "include/cef_values.h"

class CefImage : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefImage> CreateImage();

  bool IsEmpty();
  bool IsSame(CefRefPtr<CefImage> that) { return that.get() == this; }
  // False for bytes that are not a PNG (or JPEG), or whose size at scale 1 differs from representations before.
  bool AddPNG(float scale_factor, const void* png_data, size_t png_data_size);
  bool AddJPEG(float scale_factor, const void* jpeg_data, size_t jpeg_data_size);
  // The size at scale factor 1.
  size_t GetWidth();
  size_t GetHeight();
  bool HasRepresentation(float scale_factor);
  bool RemoveRepresentation(float scale_factor);
  // The stored bytes of the representation closest to `scale_factor`; null when the kind differs.
  CefRefPtr<CefBinaryValue> GetAsPNG(float scale_factor, bool with_transparency, int& pixel_width, int& pixel_height);
  CefRefPtr<CefBinaryValue> GetAsJPEG(float scale_factor, int quality, int& pixel_width, int& pixel_height);

 private:
  struct Representation {
    bool png = false;
    int width = 0, height = 0;
    std::string bytes;
  };

  CefImage() = default;
  bool Add(float scale_factor, bool png, const void* data, size_t size);
  const Representation* Closest(float scale_factor) const;

  std::mutex mutex_;
  std::map<float, Representation> representations_;

  IMPLEMENT_REFCOUNTING(CefImage);
};

#endif  // CEF_INCLUDE_CEF_IMAGE_H_
