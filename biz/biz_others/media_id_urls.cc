// File names and download URLs of media identifiers: the media server keeps each rendition under a
// name whose suffix gives the size and the kind of rendition.
#include <cctype>

#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/media_id_ext.h"
#include "biz/biz_others/media_id_manager.h"

namespace biz {

namespace {

// Indexed by the numeric media type, so the position of an entry is its meaning: 0 gives "jpg" and
// 10 gives "docx". An entry inserted in the middle would rename the types after it.
const char* const kFileTypes[] = {
    "jpg",  "gif", "png", "bmp", "amr", "mp3", "mp4",        "wav",  "file", "doc", "docx",
    "xls",  "",    "ppt", "",    "zip", "",    "rar",        "psd",  "ai",   "txt", "avi",
    "rmvb", "rm",  "mpg", "wmv", "mkv", "vob", "qbsprivate", "webp", "opus", "ogg",
};

const char kBurnMarker[] = ".qbsprivate";
const char kModeThumb[] = "thumb";
const char kModeOrigin[] = "origin";
// Longest type text kept from a version-2 record; real ones are extensions like "docx".
const size_t kMaxAuthTypeLength = 16;

const char* ThumbSuffix(bool retina) {
  return retina ? "_120x120q90.jpg" : "_60x60q90.jpg";
}

const char* LongSuffix(bool auto_rotate) {
  return auto_rotate ? "_620x10000q90g.jpg" : "_620x10000q90.jpg";
}

const char* ScreenSuffix(bool auto_rotate) {
  return auto_rotate ? "_720x720g.jpg" : "_720x720.jpg";
}

bool IsImageType(int32_t type) {
  // The range test needs the types from IMAGE_JPG to IMAGE_BMP to be consecutive, with nothing but
  // images between them.
  return (type >= IMAGE_JPG && type <= IMAGE_BMP) || type == IMAGE_WEBP;
}

bool IsLongPicture(int32_t width, int32_t height) {
  // Integer division drops the fraction, so the ratio has to reach 3: 700 by 2099 gives 2 and is
  // not long, while 700 by 2100 gives 3 and is, if the height also meets the threshold. The width
  // test guards the division.
  return height >= LONG_IMAGE_HEIGHT_THRESHOLD && width != 0 && height / width > 2;
}

// The type text of a version-2 record comes from whoever sent the identifier and becomes part of a
// URL and of a local file name: only letters and digits stay.
std::string SafeTypeText(const std::string& type) {
  std::string safe;
  for (char c : type) {
    // The cast matters because isalnum is undefined for negative char values. Other characters are
    // dropped rather than refused, so "jp/g" becomes "jpg".
    if (isalnum(static_cast<unsigned char>(c)) && safe.size() < kMaxAuthTypeLength)
      safe.push_back(c);
  }
  return safe;
}

ImageMode ModeFromText(const std::string& mode) {
  if (mode == kModeThumb)
    return IMAGE_THUMB;
  if (mode == kModeOrigin)
    return IMAGE_ORIGIN;
  // Text that is neither of the two known modes, the empty text included, means the normal
  // rendition.
  return IMAGE_NORMAL;
}

const std::string& MediaServer() {
  return AppContext::Instance().server_information().GetMediaServer();
}

}  // namespace

std::string MediaIdManager::GetFileTypeStr(int32_t type) {
  if (type < 0 || static_cast<size_t>(type) >= sizeof(kFileTypes) / sizeof(kFileTypes[0]))
    return std::string();
  return kFileTypes[type];
}

// The name is the encoded identifier itself plus suffixes; it is decoded only to learn the type,
// the dimensions and the burn flag. A plain 800 by 600 jpg with identifier X gives
// "X_800_600.jpg_60x60q90.jpg" as a non-retina thumbnail. Text that is no media identifier gives
// an empty name, while one that cannot be decoded or has no usable type comes back unchanged.
std::string MediaIdManager::TransferToFileName(const std::string& data, ImageMode mode, bool isRetina, bool autoRotate,
                                               bool compression, int quality) {
  if (!IsMediaIdUrl(data))
    return std::string();
  const std::string name = FilterMediaIdDomain(data);
  std::string bytes;
  if (!Base64UrlDecode(name, &bytes))
    return data;
  const MediaId media_id = UnPacker(bytes.data(), bytes.size());
  const std::string type = GetFileTypeStr(media_id.media_id_type);
  if (type.size() < 2)
    return data;

  const char* id_text = name.c_str();
  const char* type_text = type.c_str();
  const int width = media_id.width;
  const int height = media_id.height;
  // Other files have a single rendition, so the mode and the dimensions play no part in their
  // names.
  if (!IsImageType(media_id.media_id_type)) {
    return media_id.burn ? base::StringPrintf("%s%s.%s", id_text, kBurnMarker, type_text)
                         : base::StringPrintf("%s.%s", id_text, type_text);
  }
  const bool gif = media_id.media_id_type == IMAGE_GIF;
  if (media_id.burn) {
    const std::string sized = base::StringPrintf("%s%s_%d_%d.%s", id_text, kBurnMarker, width, height, type_text);
    if (mode == IMAGE_ORIGIN)
      return sized;
    if (mode == IMAGE_THUMB)
      return sized + ThumbSuffix(isRetina);
    // The sized renditions are named as jpg, which cannot hold an animation, so a gif keeps its
    // own file outside thumbnail mode. A burn image takes the long suffix whatever its
    // proportions.
    return gif ? sized : sized + LongSuffix(autoRotate);
  }
  const std::string sized = base::StringPrintf("%s_%d_%d.%s", id_text, width, height, type_text);
  if (mode == IMAGE_ORIGIN) {
    // Needs both the flag and a positive quality: 800 by 600 at quality 80 adds "_800x600q80.jpg".
    if (quality > 0 && compression)
      return sized + base::StringPrintf("_%dx%dq%d.jpg", width, height, quality);
    return sized;
  }
  if (mode == IMAGE_THUMB)
    return sized + ThumbSuffix(isRetina);
  if (gif)
    return sized;
  if (IsLongPicture(width, height))
    return sized + LongSuffix(autoRotate);
  return sized + ScreenSuffix(autoRotate);
}

std::string MediaIdManager::TransferToHttpUrl(const std::string& data, ImageMode mode, bool isRetina, bool autoRotate,
                                              bool compression, int quality) {
  const std::string name = TransferToFileName(data, mode, isRetina, autoRotate, compression, quality);
  // Without this test, text that is no media identifier would yield the bare server address.
  if (name.empty())
    return std::string();
  return MediaServer() + name;
}

// The version-2 counterpart of TransferToFileName. The type is text from the unpacked record
// instead of a table index, and the name carries no dimensions, so a non-retina jpg thumbnail of
// identifier X is "X.jpg_60x60q90.jpg". Long and screen pictures are not told apart: the normal
// mode gives both the long suffix.
std::string MediaIdManager::TransferAuthMediaToFileName(const std::string& data, ImageMode mode, bool isRetina,
                                                        bool autoRotate) {
  if (!IsAuthMediaIdUrl(data))
    return std::string();
  const std::string name = FilterMediaIdDomain(data, MEDIAID_V2_PREFIX);
  std::string bytes;
  if (!Base64UrlDecode(name, &bytes))
    return data;
  mediaId::MediaIdExt record;
  if (!record.unpackb(&bytes))
    return std::string();
  const std::string type = SafeTypeText(record.type());

  const std::string plain = name + "." + type;
  const bool image = type == MEDIAID_IMAGE_JPG || type == MEDIAID_IMAGE_GIF || type == MEDIAID_IMAGE_BMP ||
                     type == MEDIAID_IMAGE_PNG || type == MEDIAID_IMAGE_WEBP;
  if (!image || mode == IMAGE_ORIGIN)
    return plain;
  if (mode == IMAGE_THUMB)
    return plain + ThumbSuffix(isRetina);
  return type == MEDIAID_IMAGE_GIF ? plain : plain + LongSuffix(autoRotate);
}

std::string MediaIdManager::AuthMediaIdTransferToHttpUrl(const std::string& data, ImageMode mode, bool isRetina,
                                                         bool autoRotate) {
  if (data.empty())
    return std::string();
  return MediaServer() + TransferAuthMediaToFileName(data, mode, isRetina, autoRotate);
}

std::string MediaIdManager::MediaIdToUrl(const std::string& media_id, const std::string& mode) {
  if (media_id.empty())
    return std::string();
  // A full web address already names its file, so it only gets the thumbnail suffix and skips the
  // identifier parsing. In other modes it goes on to the dispatch below.
  if (mode == kModeThumb && base::StartsWith(media_id, "http", base::CompareCase::INSENSITIVE_ASCII))
    return media_id + ThumbSuffix(false);
  const ImageMode image_mode = ModeFromText(mode);
  // The first character alone picks the record version. Indexing it is valid because the empty
  // text has already returned.
  if (media_id[0] == MEDIAID_V2_PREFIX[0])
    return AuthMediaIdTransferToHttpUrl(media_id, image_mode, false, false);
  // The quality of 100 has no effect here, as compression is off.
  return TransferToHttpUrl(media_id, image_mode, false, false, false, 100);
}

}  // namespace biz
