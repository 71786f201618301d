/*
 * Finds an image's width and height from its file header with stb_image, without decoding the
 * pixels. Each failure returns the default ImageInfo, so callers test its flag before using the
 * size.
 */
#include "biz/biz_others/image_info.h"

#include <cstdio>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"

// Private to this unit, so other users of stb_image in the library cannot clash with it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace biz {

// These strings are built during static initialisation, so static initialisers in other units must
// not read them.
const std::string kImageMimeTypeJpg = "image/jpg";
const std::string kImageMimeTypeGif = "image/gif";
const std::string kImageMimeTypePng = "image/png";
const std::string kImageMimeTypeBmp = "image/bmp";
const std::string kImageMimeTypeJpeg = "image/jpeg";
const std::string kImageMimeTypeWebp = "image/webp";
const std::string kImageMimeTypeAmr = "audio/amr";
const std::string kImageMimeTypeMp3 = "audio/mp3";
const std::string kImageMimeTypeMp4 = "video/mp4";
const std::string kImageMimeTypeWav = "audio/wav";
const std::string kImageMimeTypeDoc = "office/doc";
const std::string kImageMimeTypeDocx = "office/docx";
const std::string kImageMimeTypeTxt = "normal/txt";
const std::string kImageMimeTypeFile = "file/file";

namespace {

// No header of a format stb_image knows fits in fewer bytes.
const int64_t kMinImageFileSize = 8;

}  // namespace

ImageInfo getImageInfo(std::string file_path) {
  ImageInfo info;
  int64_t size = 0;
  // A file whose size cannot be read counts as empty and leaves through the size check below,
  // without a log line.
  if (!base::GetFileSize(base::FilePath(file_path), &size))
    size = 0;
  if (size < kMinImageFileSize)
    return info;

  // The "e" asks glibc for close-on-exec, so a child process started meanwhile does not inherit
  // the file.
  FILE* file = fopen(file_path.c_str(), "rbe");
  if (!file) {
    LOG(ERROR) << "OpenImageFile Failed, " << file_path;
    return info;
  }
  int width = 0;
  int height = 0;
  int components = 0;
  // Returns zero for a format it does not recognise; the size is copied only on success.
  if (stbi_info_from_file(file, &width, &height, &components)) {
    info.is = true;
    info.width = width;
    info.height = height;
  }
  fclose(file);
  return info;
}

}  // namespace biz
