/*
 * Describes images by id and scale factor, tells an image's type from its file name, and looks up
 * cached images by id. The factories of ImageInfo fill in one representation for each scale factor
 * they are given a path for. The cache itself is a separate map from id to runtime image, read on
 * the UI thread.
 */
#include "cefclient/browser/image_cache.h"

#include <algorithm>
#include <cctype>

#include "cefclient/shared/browser/file_util.h"

namespace client {

namespace {

const char kEmptyId[] = "__empty";

}  // namespace

ImageCache::ImageCache() = default;

ImageCache::~ImageCache() = default;

ImageCache::ImageRep::ImageRep(const std::string& path, float scale_factor)
    : path_(path), scale_factor_(scale_factor) {}

ImageCache::ImageInfo::ImageInfo(const std::string& id, const ImageRepSet& reps, bool internal, bool force_reload)
    : id_(id), reps_(reps), internal_(internal), force_reload_(force_reload) {}

// static
ImageCache::ImageInfo ImageCache::ImageInfo::Empty() {
  // Has an id but no representations, so there is no file behind it.
  return ImageInfo(kEmptyId, ImageRepSet(), true, false);
}

// static
ImageCache::ImageInfo ImageCache::ImageInfo::Create1x(const std::string& id, const std::string& path_1x,
                                                      bool internal) {
  ImageRepSet reps;
  reps.push_back(ImageRep(path_1x, 1.0f));
  return ImageInfo(id, reps, internal, false);
}

// static
ImageCache::ImageInfo ImageCache::ImageInfo::Create2x(const std::string& id, const std::string& path_1x,
                                                      const std::string& path_2x, bool internal) {
  ImageRepSet reps;
  reps.push_back(ImageRep(path_1x, 1.0f));
  reps.push_back(ImageRep(path_2x, 2.0f));
  return ImageInfo(id, reps, internal, false);
}

// static
ImageCache::ImageInfo ImageCache::ImageInfo::Create2x(const std::string& id) {
  return Create2x(id, id + ".1x.png", id + ".2x.png", true);
}

// static
ImageCache::ImageType ImageCache::GetImageType(const std::string& path) {
  // Goes by the name alone, not the content: an extension of "JPG" is lower-cased and gives
  // TYPE_JPEG.
  std::string ext = file_util::GetFileExtension(path);
  if (ext.empty())
    return TYPE_NONE;
  // tolower is undefined for negative values other than EOF, hence the unsigned char parameter.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == "png")
    return TYPE_PNG;
  if (ext == "jpg" || ext == "jpeg")
    return TYPE_JPEG;
  return TYPE_NONE;
}

CefRefPtr<CefImage> ImageCache::GetCachedImage(const std::string& image_id) {
  CEF_REQUIRE_UI_THREAD();
  // Uses find because operator[] would add a null entry for an unknown id.
  ImageMap::const_iterator it = image_map_.find(image_id);
  if (it != image_map_.end())
    return it->second;
  return nullptr;
}

}  // namespace client
