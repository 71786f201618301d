// A cache of runtime images by id. The widget manager holds one; nothing asks it for images yet, so only the
// lookups are here.
#ifndef CEFCLIENT_BROWSER_IMAGE_CACHE_H_
#define CEFCLIENT_BROWSER_IMAGE_CACHE_H_

#include <map>
#include <string>
#include <vector>

#include "include/base/cef_ref_counted.h"
#include "include/cef_image.h"
#include "include/wrapper/cef_helpers.h"

namespace client {

class ImageCache : public cef_base::RefCountedThreadSafe<ImageCache, CefDeleteOnUIThread> {
 public:
  ImageCache();

  enum ImageType {
    TYPE_NONE,
    TYPE_PNG,
    TYPE_JPEG,
  };

  static ImageType GetImageType(const std::string& path);

  struct ImageRep {
    ImageRep(const std::string& path, float scale_factor);

    std::string path_;
    float scale_factor_;
  };
  typedef std::vector<ImageRep> ImageRepSet;

  struct ImageInfo {
    ImageInfo(const std::string& id, const ImageRepSet& reps, bool internal, bool force_reload);

    // An image that stays empty.
    static ImageInfo Empty();
    static ImageInfo Create1x(const std::string& id, const std::string& path_1x, bool internal);
    static ImageInfo Create2x(const std::string& id, const std::string& path_1x, const std::string& path_2x,
                              bool internal);
    // Internal images named id + ".1x.png" and id + ".2x.png".
    static ImageInfo Create2x(const std::string& id);

    std::string id_;
    ImageRepSet reps_;
    bool internal_;
    bool force_reload_;
  };

  // UI thread: the cached image, or null.
  CefRefPtr<CefImage> GetCachedImage(const std::string& image_id);

 private:
  friend class cef_base::RefCountedThreadSafe<ImageCache, CefDeleteOnUIThread>;
  friend struct CefDeleteOnThread<TID_UI>;
  ~ImageCache();

  typedef std::map<std::string, CefRefPtr<CefImage>> ImageMap;
  ImageMap image_map_;

  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;
};

}  // namespace client

#endif  // CEFCLIENT_BROWSER_IMAGE_CACHE_H_
