/*
 * Lets one download serve everyone who asks for the same picture, by keeping the callers in a list
 * under the key media_id + mode. loadImage answers at once from the manager's record, or else puts
 * the caller in that list, and the caller who finds the list empty starts the download. When it
 * ends, its handler takes the whole list out through TakeWaiters and answers from that.
 * request_lock_ covers these lists alone; the file paths stay with the media id manager.
 */
#include "vonmir_ui/image/image_loader.h"

#include <utility>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/media_id_manager.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace client_zell {

std::mutex request_lock_;

namespace {

// Pictures shipped in the resources, known by pseudo ids so that painters treat them like any media. The record
// is emptied at sign-out, so they go back in when missing, not only once.
void SeedBuiltInPictures(ImageLoader* loader) {
  struct BuiltIn {
    const char* media_id;
    const char* mode;
    const char* file;
  };
  static const BuiltIn kBuiltIns[] = {
      {"#group_avatar", "origin", ":/images/logo.png"},
      {"#group_avatar", "thumb", ":/images/logo.png"},
      {"#atall_enable", "origin", ":/images/chat_atalluser_enable.png"},
      {"#atall_enable", "thumb", ":/images/chat_atalluser_enable.png"},
      {"#atall_disable", "origin", ":/images/chat_atalluser_disable.png"},
      {"#atall_disable", "thumb", ":/images/chat_atalluser_disable.png"},
  };
  // The last entry stands for the whole table: entries are recorded in order, so once it is
  // present the five before it have been recorded too.
  const BuiltIn& last = kBuiltIns[sizeof(kBuiltIns) / sizeof(kBuiltIns[0]) - 1];
  if (loader->hasImage(last.media_id, last.mode))
    return;
  for (const BuiltIn& built_in : kBuiltIns)
    loader->setImage(built_in.media_id, built_in.mode, built_in.file);
}

}  // namespace

bool ImageLoader::hasImage(const std::string& media_id, const std::string& mode) {
  return biz::MediaIdManager::Instance().HasMediaFile(media_id, mode);
}

std::string ImageLoader::getImage(const std::string& media_id, const std::string& mode) {
  return biz::MediaIdManager::Instance().GetMediaFile(media_id, mode);
}

void ImageLoader::setImage(const std::string& media_id, const std::string& mode, const std::string& file) {
  biz::MediaIdManager::Instance().SetMediaFile(media_id, mode, file);
}

bool ImageLoader::IsAleadyRequest(const std::string& media_id, const std::string& mode) {
  std::lock_guard<std::mutex> hold(request_lock_);
  return request_record_.count(media_id + mode) != 0;
}

// Moves the list out and erases its key under one hold of the lock, so no waiter is answered
// twice. The callbacks then run with the lock released: it is not recursive, and a callback may
// call loadImage again. An unknown key gives an empty list.
std::vector<ImageLoader::Waiter> ImageLoader::TakeWaiters(const std::string& key) {
  std::lock_guard<std::mutex> hold(request_lock_);
  std::vector<Waiter> waiters;
  auto found = request_record_.find(key);
  if (found != request_record_.end()) {
    waiters = std::move(found->second);
    request_record_.erase(found);
  }
  return waiters;
}

void ImageLoader::loadImage(const std::string& media_id, const std::string& mode, SuccessCallback onSuccess,
                            FailureCallback onFailure) {
  // Comes before the check for an empty id, so even a call that gets no answer fills the record.
  SeedBuiltInPictures(this);
  if (media_id.empty())
    return;

  if (hasImage(media_id, mode)) {
    if (onSuccess)
      onSuccess(getImage(media_id, mode));
    return;
  }

  const std::string key = media_id + mode;
  {
    // A key in flight gets the caller in line for that fetch: painters would otherwise start one per paint.
    std::lock_guard<std::mutex> hold(request_lock_);
    std::vector<Waiter>& waiters = request_record_[key];
    // A new key starts with an empty list, and waiters leave only together with their key, so an
    // empty list means no fetch is running. Of three calls in a row, the first finds 0 waiters and
    // goes on to download; the others find 1 and 2 and return.
    const bool in_flight = !waiters.empty();
    waiters.push_back(Waiter{std::move(onSuccess), std::move(onFailure)});
    if (in_flight)
      return;
  }

  // The loader is a process-lifetime singleton, so the handlers may hold its address.
  ImageLoader* loader = this;
  auto on_success = [loader, key](const std::string& path) {
    for (const Waiter& waiter : loader->TakeWaiters(key)) {
      if (waiter.onSuccess)
        waiter.onSuccess(path);
    }
  };
  auto on_failure = [loader, key, media_id, mode](const biz::ErrorResult& error) {
    LOG(ERROR) << "DownloadMedia failed, error=" << error.debugString() << ",media_id=" << media_id
               << ", mode=" << mode;
    for (Waiter& waiter : loader->TakeWaiters(key)) {
      // The posted task needs a callback of its own, as the list of waiters is gone once this
      // handler returns.
      FailureCallback onFailure = std::move(waiter.onFailure);
      CefPostTask(TID_UI, [onFailure] {
        if (onFailure)
          onFailure();
      });
    }
  };
  // Called with request_lock_ released, since both handlers take it again in TakeWaiters.
  biz::MediaIdManager::Instance().DownloadMedia(media_id, mode, on_success, on_failure);
}

}  // namespace client_zell
