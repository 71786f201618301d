// Media identifiers: the records carried by "@" (version 1) and "$" (version 2) identifier texts.
#ifndef BIZ_BIZ_OTHERS_MEDIA_ID_H_
#define BIZ_BIZ_OTHERS_MEDIA_ID_H_

#include <cstdint>

namespace biz {

// Names the prefixes that tell the two identifier versions apart, the image extensions and the
// numeric media types, and defines the plain record a version-1 identifier decodes into. Text that
// cannot be decoded gives a record still at its defaults, so DEFAULT_TYPE is the value to test
// for.
extern const char MEDIAID_V1_PREFIX[];  // "@"
extern const char MEDIAID_V2_PREFIX[];  // "$"
extern const char MEDIAID_IMAGE_JPG[];
extern const char MEDIAID_IMAGE_GIF[];
extern const char MEDIAID_IMAGE_PNG[];
extern const char MEDIAID_IMAGE_BMP[];
extern const char MEDIAID_IMAGE_WEBP[];

// These numbers are packed as they stand into identifier texts, so renumbering one makes existing
// identifiers decode to another type.
enum MediaIdType : int32_t {
  DEFAULT_TYPE = -1,
  IMAGE_JPG = 0,
  IMAGE_GIF = 1,
  IMAGE_PNG = 2,
  IMAGE_BMP = 3,
  AUDIO_AMR = 4,
  AUDIO_MP3 = 5,
  VIDEO_MP4 = 6,
  AUDIO_WAV = 7,
  NORMAL_FILE = 8,
  OFFICE_DOC = 9,
  OFFICE_DOCX = 10,
  OFFICE_XLS = 11,
  OFFICE_XLSX = 12,
  OFFICE_PPT = 13,
  OFFICE_PPTX = 14,
  NORMAL_ZIP = 15,
  NORMAL_PDF = 16,
  NORMAL_RAR = 17,
  NORMAL_PSD = 18,
  NORMAL_AI = 19,
  NORMAL_TXT = 20,
  VIDEO_AVI = 21,
  VIDEO_RMVB = 22,
  VIDEO_RM = 23,
  VIDEO_MPG = 24,
  VIDEO_WMV = 25,
  VIDEO_MKV = 26,
  VIDEO_VOB = 27,
  NORMAL_QBSPRIVATE = 28,
  IMAGE_WEBP = 29,
  AUDIO_OPUS = 30,
  AUDIO_OGG = 31,
};

// The decoded version-1 record.
struct MediaId {
  MediaIdType media_id_type = DEFAULT_TYPE;
  int64_t sequence = 0;
  // Packed only when true, as an additional item in front of the height.
  bool burn = false;
  int32_t height = 0;
  int32_t width = 0;
  int32_t angle = 0;
};

}  // namespace biz

#endif  // BIZ_BIZ_OTHERS_MEDIA_ID_H_
