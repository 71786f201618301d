// Width and height of an image file, read from its header without decoding the picture.
#ifndef BIZ_BIZ_OTHERS_IMAGE_INFO_H_
#define BIZ_BIZ_OTHERS_IMAGE_INFO_H_

#include <cstdint>
#include <string>

namespace biz {

// Type texts of images and other media as the message records carry them.
extern const std::string kImageMimeTypeJpg;
extern const std::string kImageMimeTypeGif;
extern const std::string kImageMimeTypePng;
extern const std::string kImageMimeTypeBmp;
extern const std::string kImageMimeTypeJpeg;
extern const std::string kImageMimeTypeWebp;
extern const std::string kImageMimeTypeAmr;
extern const std::string kImageMimeTypeMp3;
extern const std::string kImageMimeTypeMp4;
extern const std::string kImageMimeTypeWav;
extern const std::string kImageMimeTypeDoc;
extern const std::string kImageMimeTypeDocx;
extern const std::string kImageMimeTypeTxt;
extern const std::string kImageMimeTypeFile;

struct ImageInfo {
  bool is = false;  // recognised as an image, size read
  int32_t width = 0;
  int32_t height = 0;
};

// `file_path` is UTF-8. Anything that is not a readable image of a known format gives a new record.
ImageInfo getImageInfo(std::string file_path);

}  // namespace biz

#endif  // BIZ_BIZ_OTHERS_IMAGE_INFO_H_
