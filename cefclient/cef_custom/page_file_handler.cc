#include "cefclient/cef_custom/page_file_handler.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include <QByteArray>
#include <QSize>
#include <QThreadPool>

#include "base/logging.h"
#include "cefclient/cef_custom/client_scheme_handler.h"
#include "include/cef_stream.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "utility/checked_file.h"
#include "utility/picture_decode_lanes.h"
#include "utility/picture_file.h"
#include "utility/picture_reader.h"
#include "utility/picture_walk.h"

namespace cef_custom {

namespace {

// The bytes of a file as the gate checked them: from the copy it held, or block by block as the pass over a larger
// one read them. A block that no longer is what was checked ends the answer, short, as changed.
class CheckedReader : public CefReadHandler {
 public:
  explicit CheckedReader(utility::CheckedFile file) : file_(std::move(file)) {}

  size_t Read(void* ptr, size_t size, size_t n) override {
    if (size == 0 || n == 0)
      return 0;
    const int64_t left = std::max<int64_t>(file_.size() - position_, 0);
    const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size * n), left));
    if (want < size * n)
      ended_ = true;
    auto* into = static_cast<char*>(ptr);
    size_t got = 0;
    while (got < want) {
      const int64_t at = position_ + static_cast<int64_t>(got);
      const int64_t index = at / utility::CheckedFile::kBlock;
      if (index != block_index_) {
        block_index_ = -1;
        if (!file_.Block(index, &block_) || block_.isEmpty()) {
          changed_ = true;
          ended_ = true;
          break;
        }
        block_index_ = index;
      }
      const int64_t within = at - index * utility::CheckedFile::kBlock;
      const size_t take = static_cast<size_t>(std::min<int64_t>(block_.size() - within, want - got));
      memcpy(into + got, block_.constData() + within, take);
      got += take;
    }
    const size_t items = got / size;
    position_ += static_cast<int64_t>(items * size);
    return items;
  }
  int Seek(int64_t offset, int whence) override {
    const int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : file_.size();
    if (from + offset < 0)
      return -1;
    position_ = from + offset;
    ended_ = false;
    return 0;
  }
  int64_t Tell() override { return position_; }
  int Eof() override { return ended_ ? 1 : 0; }
  bool MayBlock() override { return true; }

  bool changed() const { return changed_; }

 private:
  const utility::CheckedFile file_;
  int64_t position_ = 0;
  bool ended_ = false;
  bool changed_ = false;
  int64_t block_index_ = -1;
  QByteArray block_;  // the block at block_index_, as checked

  IMPLEMENT_REFCOUNTING(CheckedReader);
};

std::mutex& LargeFilesLock() {
  static std::mutex lock;
  return lock;
}

class PageFileHandler : public CefResourceHandler {
 public:
  PageFileHandler(utility::PictureFile opened, std::string file, std::string mime, std::string preview_folder)
      : opened_(std::move(opened)),
        file_(std::move(file)),
        mime_(std::move(mime)),
        preview_folder_(std::move(preview_folder)) {}

  // A request dropped while its picture waits in the lane is decided all the same: the runtime asks nothing of it
  // then, and its preview is kept for the next.
  bool Open(CefRefPtr<CefRequest>, bool& handle_request, CefRefPtr<CefCallback> callback) override {
    handle_request = true;
    utility::PictureFile opened = std::move(opened_);
    if (!opened.opened())
      return true;
    // Read off this thread: a file of up to a picture's weight read whole holds back no page load on this one.
    handle_request = false;
    CefRefPtr<PageFileHandler> self(this);
    auto file = std::make_shared<utility::PictureFile>(std::move(opened));
    auto take = [self, callback, file] {
      if (self->Take(std::move(*file), callback) && callback)
        callback->Continue();
    };
    if (file->size() <= utility::kLargestPictureFile) {
      CefPostTask(TID_FILE_BACKGROUND, cef_base::Closure(take));
      return true;
    }
    // The pass over a larger file takes seconds a GiB: every IM call goes through the file thread, so not there.
    std::lock_guard<std::mutex> handing_over(LargeFilesLock());
    LargePageFileThreads()->start([take] {
      // The lock its starter held, so that ThreadSanitizer sees the hand-over through Qt's pool.
      { std::lock_guard<std::mutex> handed_over(LargeFilesLock()); }
      take();
    });
    return true;
  }

  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length, CefString& redirect) override {
    if (served_) {
      served_->GetResponseHeaders(response, response_length, redirect);
      return;
    }
    response->SetStatus(404);
    response->SetError(ERR_FILE_NOT_FOUND);
    response_length = 0;
  }

  bool Read(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefResourceReadCallback> callback) override {
    bytes_read = 0;
    if (!served_)
      return false;
    if (served_->Read(data_out, bytes_to_read, bytes_read, callback))
      return true;
    if (reader_->changed()) {
      LOG(WARNING) << "page file cut off, changed since it was checked";
      bytes_read = ERR_ACCESS_DENIED;
    }
    return false;
  }

  void Cancel() override {}

 private:
  // On the file thread: true when the request may go on, false when its picture waits in the lane, which lets it
  // go on once decided.
  bool Take(utility::PictureFile opened, CefRefPtr<CefCallback> callback) {
    if (opened.size() > utility::kLargestPictureFile) {
      DecideLarge(std::move(opened));
      return true;
    }
    // The gate decides on these bytes, and the page gets them. A picture waits in the lane with their digests only:
    // its copy is held once it is being decided.
    utility::CheckedFile checked = utility::CheckedFile::Taken(std::move(opened));
    QByteArray lead;
    if (!checked.taken() || !checked.Block(0, &lead))
      return true;
    const QByteArray format = utility::PagePictureFormat(lead.left(utility::kPagePictureLead));
    if (format.isEmpty() && !Vector()) {
      utility::PictureFile held = checked.Held();
      if (held.opened())
        Serve(utility::CheckedFile::OfHeld(std::move(held)), mime_);
      return true;
    }
    if (Vector()) {
      LOG(WARNING) << "page picture not served, a vector picture";
      return true;
    }
    // Decided in the lane of the pictures screens show unasked: a decode holds back no other file a page reads, nor
    // anything the user opened.
    CefRefPtr<PageFileHandler> self(this);
    auto picture = std::make_shared<utility::CheckedFile>(std::move(checked));
    utility::StartPictureDecode(
        utility::DecodeLane::kBackground,
        [self, callback, picture] {
          utility::PictureFile held = picture->Held();
          *picture = utility::CheckedFile();
          if (held.opened())
            self->Decide(std::move(held));
          else
            LOG(WARNING) << "page picture not served, changed since it was checked";
          if (callback)
            callback->Continue();
        },
        file_);
    return false;
  }

  // A page's engine takes a vector picture by its type alone: the file's name may give it.
  bool Vector() const { return mime_ == "image/svg+xml" || GetMimeType(file_) == "image/svg+xml"; }

  void Serve(utility::CheckedFile checked, const std::string& mime) {
    reader_ = new CheckedReader(std::move(checked));
    served_ = new CefStreamResourceHandler(mime, CefStreamReader::CreateForHandler(reader_));
  }

  void Decide(utility::PictureFile picture) {
    utility::PagePictureFile shown =
        utility::PagePicture(std::move(picture), file_, QSize(kPagePreviewSide, kPagePreviewSide), preview_folder_);
    if (!shown.shown()) {
      LOG(WARNING) << "page picture not served, "
                   << (shown.kind == utility::PagePictureFile::Kind::kUnknown ? "sides unknown" : "refused");
      return;
    }
    Serve(utility::CheckedFile::OfHeld(std::move(shown.served)), "image/" + shown.format.toStdString());
  }

  // Past what a picture may weigh, no picture reaches a page: one whose checked start is a picture is not served.
  void DecideLarge(utility::PictureFile large) {
    utility::CheckedFile checked = utility::CheckedFile::Taken(std::move(large));
    QByteArray first;
    if (!checked.Block(0, &first)) {
      LOG(WARNING) << "page file not served, it did not read whole";
      return;
    }
    if (!utility::PagePictureFormat(first.left(utility::kPagePictureLead)).isEmpty() || Vector()) {
      LOG(WARNING) << "page picture not served, too large";
      return;
    }
    Serve(std::move(checked), mime_);
  }

  utility::PictureFile opened_;  // until the request opens
  const std::string file_;
  const std::string mime_;
  const std::string preview_folder_;
  // Set before the page is told to go on.
  CefRefPtr<CheckedReader> reader_;
  CefRefPtr<CefResourceHandler> served_;

  IMPLEMENT_REFCOUNTING(PageFileHandler);
};

}  // namespace

QThreadPool* LargePageFileThreads() {
  static QThreadPool* const pool = [] {
    auto* threads = new QThreadPool;
    threads->setMaxThreadCount(2);
    return threads;
  }();
  return pool;
}

CefRefPtr<CefResourceHandler> CreatePageFileHandler(utility::PictureFile opened, const std::string& path,
                                                    const std::string& mime, const std::string& preview_folder) {
  return new PageFileHandler(std::move(opened), path, mime, preview_folder);
}

}  // namespace cef_custom
