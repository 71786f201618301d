// Pictures known by media id: a view asks with a media id and a size mode ("thumb", "origin") and gets the path
// of a local file, from the media id manager's record when it has one, otherwise once the manager has fetched
// it. The loader keeps no pictures of its own.
#ifndef VONMIR_UI_IMAGE_IMAGE_LOADER_H_
#define VONMIR_UI_IMAGE_IMAGE_LOADER_H_

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "utility/singleton.h"

namespace client_zell {

// Guards ImageLoader's record of requests in flight.
extern std::mutex request_lock_;

class ImageLoader : public utility::Singleton<ImageLoader> {
 public:
  using SuccessCallback = std::function<void(const std::string& path)>;
  using FailureCallback = std::function<void()>;

  // Plain lookups in memory, cheap enough for every paint of every row.
  bool hasImage(const std::string& media_id, const std::string& mode);
  std::string getImage(const std::string& media_id, const std::string& mode);
  void setImage(const std::string& media_id, const std::string& mode, const std::string& file);
  bool IsAleadyRequest(const std::string& media_id, const std::string& mode);

  // Answers through at most one callback, once. A recorded picture answers on the calling thread before the
  // call returns; a fetched one answers on a worker thread, so a caller that touches widgets posts to the UI
  // thread itself. A failure is posted to the UI thread. A request for a picture in flight joins that fetch.
  void loadImage(const std::string& media_id, const std::string& mode, SuccessCallback onSuccess,
                 FailureCallback onFailure);

 private:
  struct Waiter {
    SuccessCallback onSuccess;
    FailureCallback onFailure;
  };

  // The requests in flight by media id + mode, each with the callers waiting for it.
  std::vector<Waiter> TakeWaiters(const std::string& key);

  std::unordered_map<std::string, std::vector<Waiter>> request_record_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_IMAGE_IMAGE_LOADER_H_
